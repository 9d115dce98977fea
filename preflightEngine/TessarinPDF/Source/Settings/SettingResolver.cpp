/*
 * Works out the effective setting of one check by laying profiles over each other. resolve()
 * starts from the job's profile or the description's default, folds in the destinations and the
 * colour style, then applies fixed rules and the minimum severity. readFromProfile() reads one
 * profile and calls itself for the restriction that profile names; combine() picks the merge rule
 * by description type. In a merge, A is what has been gathered so far and B the newcomer, so
 * swapping them changes ties and sources.
 */
#include "Settings/SettingResolver.h"

#include "utils/log/Logger.h"

#include <algorithm>

namespace {

bool isOneOf(const ustring& key, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (key == name)
            return true;
    return false;
}

CheckSettingValues fixedRecord(const ustring& key, int severity, int fix) {
    CheckSettingValues record;
    record.name = key;
    record.severity = severity;
    record.fix = fix;
    return record;
}

// Moves B's limits one level milder: note takes warn, warn takes fault, and
// the fault limit is no longer set.
void moveLimitsMilder(CheckSettingValues& r) {
    using C = CheckSettingValues;
    // Each slot must be copied before it is overwritten, so the order runs from note to fault.
    // Limits of 10, 20 and 30 for note, warn and fault become 20, 30 and not set. The kIgnore slot
    // is left alone.
    r.limits[C::kNote] = r.limits[C::kWarn];
    r.limitNotSet[C::kNote] = r.limitNotSet[C::kWarn];
    r.limits[C::kWarn] = r.limits[C::kFault];
    r.limitNotSet[C::kWarn] = r.limitNotSet[C::kFault];
    r.limits[C::kFault] = 0;
    r.limitNotSet[C::kFault] = true;
}

// B's value when set, else A's when set; true when B's was taken.
template <class T>
bool takeBElseA(T& out, bool& outNotSet, const T& a, bool aNotSet, const T& b, bool bNotSet) {
    if (!bNotSet) {
        out = b;
        outNotSet = false;
        return true;
    }
    if (!aNotSet) {
        out = a;
        outNotSet = false;
    }
    return false;
}

// The parameters and the parameter value, B's where set; true when B gave
// any of them.
bool takeParameters(CheckSettingValues& r, const CheckSettingValues& a,
                    const CheckSettingValues& b) {
    bool fromB = false;
    // The |= form calls takeBElseA for each slot; a short-circuiting || would stop copying
    // parameters as soon as B had given one.
    for (int i = 0; i < 4; ++i)
        fromB |= takeBElseA(r.parameters[i], r.parameterNotSet[i], a.parameters[i],
                            a.parameterNotSet[i], b.parameters[i], b.parameterNotSet[i]);
    fromB |= takeBElseA(r.parameterValue, r.parameterValueNotSet, a.parameterValue,
                        a.parameterValueNotSet, b.parameterValue, b.parameterValueNotSet);
    return fromB;
}

// B's sources followed (for a restriction) by A's when B contributed, else
// A's.
void takeSources(CheckSettingValues& r, const CheckSettingValues& a, const CheckSettingValues& b,
                 bool bContributes, bool restriction) {
    if (bContributes) {
        r.assignSources(b);
        if (restriction)
            r.appendSources(a);
    } else {
        r.assignSources(a);
    }
}

// Merges by severity: the higher one wins and brings its sources, and a tie keeps A's. A fix can
// then soften the result, and the limits are merged last because softening may shift B's limits
// first.
CheckSettingValues combineBoolean(const CheckSettingValues& a, const CheckSettingValues& b,
                                  bool restriction, bool limits, bool low) {
    using C = CheckSettingValues;
    CheckSettingValues r;
    r.name = a.name;
    CheckSettingValues bl = b; // B's limits, moved as the rule says
    if (a.severity < b.severity) {
        r.severity = b.severity;
        r.assignSources(b);
        if (restriction)
            r.appendSources(a);
    } else {
        r.severity = a.severity;
        r.assignSources(a);
    }
    // A fix on A's side caps the result at a warning: A as a note with fix 1 and B as an unfixed
    // fault give a warning with fix 1. B's limits move down one level to match.
    if (a.fix != 0) {
        r.fix = a.fix;
        if (r.severity == kSeverityFault) {
            r.severity = kSeverityWarn;
            if (limits)
                moveLimitsMilder(bl);
        }
    }
    // B's fix counts only while the result is not a fault, so an unfixed fault from A stays
    // unfixed. If both sides have a fix, B's value replaces A's. The test on the fault limit
    // prevents a second shift, since the step above has cleared that limit.
    if (b.fix != 0 && r.severity != kSeverityFault) {
        r.fix = b.fix;
        if (limits && !bl.limitNotSet[C::kFault])
            moveLimitsMilder(bl);
    }
    takeParameters(r, a, b);
    if (!limits)
        return r;
    for (int i : {C::kNote, C::kWarn, C::kFault}) {
        bool haveA = !a.limitNotSet[i];
        bool haveB = !bl.limitNotSet[i];
        if (haveA && haveB) {
            // With 300 from A and 250 from B, low limits keep 300 and high limits keep 250.
            double va = a.limits[i], vb = bl.limits[i];
            // The stricter of the two; equal values give B's.
            bool takeA = low ? va > vb : va < vb;
            r.limits[i] = takeA ? va : vb;
            r.limitNotSet[i] = false;
        } else if (haveA || haveB) {
            r.limits[i] = haveA ? a.limits[i] : bl.limits[i];
            r.limitNotSet[i] = false;
        }
    }
    return r;
}

// B's value replaces A's slot by slot wherever B has one. Severity and fix are copied from neither
// side, so the result has those of a fresh record.
CheckSettingValues combineParameter(const CheckSettingValues& a, const CheckSettingValues& b,
                                    bool restriction) {
    CheckSettingValues r;
    r.name = a.name;
    bool bContributes = takeParameters(r, a, b);
    for (int i = 0; i < 4; ++i)
        bContributes |= takeBElseA(r.limits[i], r.limitNotSet[i], a.limits[i], a.limitNotSet[i],
                                   b.limits[i], b.limitNotSet[i]);
    takeSources(r, a, b, bContributes, restriction);
    return r;
}

CheckSettingValues combineLowParameter(const CheckSettingValues& a, const CheckSettingValues& b,
                                       bool restriction) {
    CheckSettingValues r;
    r.name = a.name;
    bool bContributes = false;
    for (int i = 0; i < 4; ++i) {
        bool haveA = !a.limitNotSet[i];
        bool haveB = !b.limitNotSet[i];
        if (haveA && haveB) {
            // The smaller limit wins and a tie counts as B's: 5 from A and 3 from B give 3, and
            // B's sources are then named.
            bool takeB = b.limits[i] <= a.limits[i];
            r.limits[i] = takeB ? b.limits[i] : a.limits[i];
            bContributes = bContributes || takeB;
            r.limitNotSet[i] = false;
        } else if (haveB) {
            r.limits[i] = b.limits[i];
            r.limitNotSet[i] = false;
            bContributes = true;
        } else if (haveA) {
            r.limits[i] = a.limits[i];
            r.limitNotSet[i] = false;
        }
    }
    takeSources(r, a, b, bContributes, restriction);
    return r;
}

} // namespace

// The tables, the ticket and the cache are not copied, so they must outlive the resolver. The
// ticket and the cache may be null.
SettingResolver::SettingResolver(const ProblemDescriptionTable& descriptions,
                                 const StandardsHandler& standards, const ustring& style,
                                 bool printerMarksRequested, const WTicketT* profile,
                                 RestrictionCache* cache)
    : mDescriptions(descriptions), mStandards(standards), mStyle(style),
      mPrinterMarksRequested(printerMarksRequested), mProfile(profile), mCache(cache) {}

// Tries what the handler worked out at load, then the cache, then a fresh look-up. The result may
// refer to mScratch, which the next uncached call overwrites, so copy what is needed before
// reading another profile.
const RestrictionSet& SettingResolver::restrictionsOf(const WCheckProfile& profile) {
    if (const RestrictionSet* loaded = mStandards.loadedRestrictions(profile.profile()))
        return *loaded;
    if (mCache != nullptr && profile.profile() != nullptr) {
        auto found = mCache->find(profile.profile());
        if (found != mCache->end())
            return found->second;
        RestrictionSet& set = (*mCache)[profile.profile()];
        mStandards.getStandardRestrictions(profile, set);
        return set;
    }
    // getStandardRestrictions() leaves a pointer alone when it finds nothing, so without this
    // reset the previous profile's restrictions would show through.
    mScratch = RestrictionSet();
    mStandards.getStandardRestrictions(profile, mScratch);
    return mScratch;
}

CheckSettingValues SettingResolver::combine(const ProblemDescription& description,
                                            const CheckSettingValues& a,
                                            const CheckSettingValues& b, bool restriction) {
    if (b.empty())
        return a;
    if (a.empty())
        return b;
    switch (description.type()) {
    case kDescriptionBoolean:
        return combineBoolean(a, b, restriction, false, false);
    case kDescriptionLimitsLow:
        return combineBoolean(a, b, restriction, true, true);
    case kDescriptionLimitsHigh:
        return combineBoolean(a, b, restriction, true, false);
    case kDescriptionParameter:
    case kDescriptionStringParameter:
        return combineParameter(a, b, restriction);
    case kDescriptionCombiningParameterLow:
        return combineLowParameter(a, b, restriction);
    default:
        return CheckSettingValues();
    }
}

// Falls back to the profile's "all" entry, for boolean and limit types alone. The fromWildcard
// mark lets readFromProfile() keep such a general entry out of a restriction merge.
CheckSettingValues SettingResolver::readWildcard(const ustring& key,
                                                 const ProblemDescription& description,
                                                 const WCheckProfile& profile) const {
    int type = description.type();
    if (type != kDescriptionBoolean && type != kDescriptionLimitsLow &&
        type != kDescriptionLimitsHigh)
        return CheckSettingValues();
    WCheckSetting all;
    if (!profile.findSetting("all", all))
        return CheckSettingValues();
    CheckSettingValues record(key, all);
    record.fromWildcard = true;
    return record;
}

// Tells whether the job has the fix on for the check that governs a kind of restriction. It tries
// the job's own entry, its "all" entry, then the default, without following restrictions. The
// answer is kept for the resolver's life; -1 means not asked yet.
bool SettingResolver::governingFix(const ustring& governingKey) {
    int32_t* cache = governingKey == "DoesNotMatchStandard"         ? &mStandardFix
                     : governingKey == "PDFXVersionKeyDoesNotMatch" ? &mPdfxFix
                                                                    : &mPdfVersionFix;
    if (*cache >= 0)
        return *cache != 0;
    bool on = false;
    const umessage* record = mProfile ? mProfile->record() : nullptr;
    if (record != nullptr && record->has_field("mvs")) {
        WCheckProfile job = CheckProfileOf(*mProfile);
        ProblemDescription description = mDescriptions.find(governingKey);
        CheckSettingValues r(governingKey, job.getSetting(governingKey));
        if (r.empty())
            r = readWildcard(governingKey, description, job);
        if (r.empty() && description.defaults())
            r = CheckSettingValues(governingKey, WCheckSetting(description.defaults()));
        on = !r.empty() && r.fix != 0;
    }
    *cache = on ? 1 : 0;
    return on;
}

CheckSettingValues SettingResolver::readFromProfile(const ustring& key,
                                                    const ProblemDescription& description,
                                                    const WCheckProfile& profile,
                                                    bool restrictionFlag,
                                                    const SettingSource& origin) {
    CheckSettingValues r(key, profile.getSetting(key));
    r.setSource(origin);
    const RestrictionSet& set = restrictionsOf(profile);
    // The copied pointer keeps the record alive during the nested call, which may reset the
    // mScratch that set refers to.
    std::shared_ptr<const umessage> restriction;
    const char* governing = nullptr;
    int32_t kind = kSourceNone;
    // One restriction is followed, in this order of rank. A profile that names both a standard and
    // a PDF/X version has the standard read and the PDF/X record passed over.
    if (set.standard) {
        restriction = set.standard;
        governing = "DoesNotMatchStandard";
        kind = kSourceStandard;
    } else if (set.pdfx) {
        restriction = set.pdfx;
        governing = "PDFXVersionKeyDoesNotMatch";
        kind = kSourcePDFXLevel;
    } else if (set.pdfLevel) {
        restriction = set.pdfLevel;
        governing = "PDFVersionTooHigh";
        kind = kSourcePDFLevel;
    }
    if (restriction) {
        // A standard that names itself, or a chain that comes back to a
        // profile being read, would never end: it is read once. A chain
        // deeper than the bound is cut where it crosses it.
        const bool cycle = std::find(mInProgress.begin(), mInProgress.end(), restriction.get()) !=
                               mInProgress.end() ||
                           restriction.get() == profile.profile();
        // The profile that the chain starts from is not on the list, so the size counts
        // restriction levels: eight are read and a ninth is cut.
        const bool tooDeep = static_cast<int>(mInProgress.size()) >= kMaxRestrictionDepth;
        if (cycle) {
            if (!mCycleReported)
                TS_LOG_ERROR("SettingResolver::readFromProfile")
                    << "restriction profile " << restriction->what()
                    << " names a profile that is being read; the chain stops there";
            mCycleReported = true;
        } else if (tooDeep) {
            if (!mDepthReported)
                TS_LOG_ERROR("SettingResolver::readFromProfile")
                    << "restriction profile " << restriction->what() << " lies more than "
                    << kMaxRestrictionDepth << " restriction levels deep; the chain stops there";
            mDepthReported = true;
        } else {
            bool flag = governingFix(governing);
            SettingSource inner{kind, restriction->what()};
            mInProgress.push_back(restriction.get());
            CheckSettingValues s =
                readFromProfile(key, description, WCheckProfile(restriction), flag, inner);
            mInProgress.pop_back();
            // A restriction's "all" entry stays out of the merge, so it does not reach checks that
            // the restriction leaves unnamed.
            if (!s.fromWildcard)
                r = combine(description, r, s, true);
        }
    }
    // Runs after the merge above, so the governing fix also covers what came from nested
    // restrictions. A fix already set is kept.
    if (restrictionFlag && !r.empty() && r.fix == 0 && !r.fromWildcard && description.fixable()) {
        r.fix = 1;
        if (r.severity == kSeverityFault) {
            r.severity = kSeverityWarn;
            int type = description.type();
            if (type == kDescriptionLimitsLow || type == kDescriptionLimitsHigh) {
                using C = CheckSettingValues;
                // The note limit is saved before moveLimitsMilder() overwrites it. Limits of 200,
                // 300 and 400 for note, warn and fault end as 200 for ignore, 300 for note and 400
                // for warn.
                r.limits[C::kIgnore] = r.limits[C::kNote];
                r.limitNotSet[C::kIgnore] = r.limitNotSet[C::kNote];
                moveLimitsMilder(r);
            }
        }
    }
    // The "all" entry comes last, so a restriction that names the check outranks it. The source is
    // set again because r is replaced.
    if (r.empty()) {
        r = readWildcard(key, description, profile);
        if (!r.empty())
            r.setSource(origin);
    }
    return r;
}

CheckSettingValues SettingResolver::resolve(const ustring& key, const ustring& identifier,
                                            const std::vector<uint64_t>* inPositions) {
    ProblemDescription description = mDescriptions.find(key);
    if (description.empty())
        return CheckSettingValues();
    CheckSettingValues d;
    uint64_t n = 0;
    const umessage* record = mProfile ? mProfile->record() : nullptr;
    if (record != nullptr) {
        if (record->has_field("mvs")) {
            d = readFromProfile(key, description, CheckProfileOf(*mProfile), false,
                                {kSourceJobProfile, ustring()});
            if (d.empty() && description.defaults()) {
                d = CheckSettingValues(key, WCheckSetting(description.defaults()));
                d.setSource({kSourceJobProfile, ustring()});
            }
        }
        // This counts the ticket's destinations whether or not they match the identifier; the
        // fixed rules below depend on it.
        n = mProfile->destinationCount();
        const bool onlyListed = !identifier.empty() && inPositions != nullptr;
        const uint64_t visits = onlyListed ? inPositions->size() : n;
        for (uint64_t v = 0; v < visits; ++v) {
            const uint64_t i = onlyListed ? (*inPositions)[v] : v;
            std::shared_ptr<umessage> destination = mProfile->destination(i);
            if (!destination)
                continue;
            if (!identifier.empty() && identifier != destination->string_value("identifier"))
                continue;
            std::shared_ptr<umessage> mvs;
            destination->get_message_ptr("mvs", 0, mvs);
            ustring text = destination->string_or("publisher", 1, ustring()) + " - " +
                           destination->string_or("publication", 1, ustring());
            CheckSettingValues a = readFromProfile(key, description, WCheckProfile(mvs), false,
                                                   {kSourceDestination, text});
            // For these two keys the last destination with a setting replaces the earlier result
            // instead of being merged with it.
            if (isOneOf(key, {"ImageNotJPEGEncoded", "ImageJPEGEncoded"})) {
                if (!a.empty())
                    d = a;
            } else {
                d = combine(description, d, a, false);
            }
        }
    }
    // The merge functions take the name from their first argument, so d needs its key before the
    // steps below.
    if (d.empty()) {
        d.name = key;
        d.severity = kSeverityIgnore;
    }
    WCheckProfile styleProfile = mStandards.getStyleRestrictions(mStyle);
    if (!styleProfile.empty()) {
        CheckSettingValues b =
            readFromProfile(key, description, styleProfile, false, {kSourceStyle, ustring()});
        d = combine(description, d, b, true);
    }
    if (n > 0) {
        // For a boolean check the first rule gives a fault, or a warning when d already has a fix.
        // The second asks for a note with fix 1, which leaves an unfixed fault in d as it is.
        if (isOneOf(key, {"IncorrectBleedBox", "MissingBleedBox", "IncorrectTrimBox",
                          "MissingTrimBox", "MediaTooSmall", "ArtBoxDetected"}))
            d = combine(description, d, fixedRecord(key, kSeverityFault, 0), false);
        else if (isOneOf(key, {"PrinterMarksNotSet", "MediaSmallerThanRequired"}) &&
                 mPrinterMarksRequested)
            d = combine(description, d, fixedRecord(key, kSeverityNote, 1), false);
        else if (isOneOf(key, {"BleedBoxDetected", "TrimBoxDetected"}))
            d.fix = 0;
    }
    if (description.alwaysFix() != 0 && d.fix == 0 && d.severity != kSeverityFault)
        d.fix = 1;
    // The minimum comes last so that no earlier step can leave the check below it.
    if (d.severity < description.minSeverity())
        d.severity = description.minSeverity();
    return d;
}
