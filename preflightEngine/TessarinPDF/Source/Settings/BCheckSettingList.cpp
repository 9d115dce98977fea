/*
 * Answers check settings by key for the profile a list is bound to, and derives the destination
 * colour and the printer-mark flag from that profile's destinations. Each lookup goes through
 * resolve(), which hands a SettingResolver the tables, the colour style and an index of the
 * destinations built on first use. The severity, limit and parameter helpers start from the
 * virtual getSetting() or getSettingFor(). Binding must come first: an unbound list answers with
 * empty records, and a new binding drops the index and the restrictions kept for the previous one.
 */
#include "Settings/BCheckSettingList.h"

#include "PreflightEngine.h"
#include "Settings/ProblemDescriptionTable.h"
#include "Settings/SettingResolver.h"
#include "Settings/StandardsHandler.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cmath>

BCheckSettingList::BCheckSettingList() = default;
BCheckSettingList::~BCheckSettingList() = default;

void BCheckSettingList::setTables(const ProblemDescriptionTable* descriptions,
                                  const StandardsHandler* standards) {
    mDescriptions = descriptions;
    mStandards = standards;
}

// A table given to setTables() wins. Otherwise the engine's is asked for on each call, and a
// static empty table serves when there is none, so a reference can be returned in either case.
const ProblemDescriptionTable& BCheckSettingList::descriptions() const {
    if (mDescriptions != nullptr)
        return *mDescriptions;
    static const ProblemDescriptionTable empty;
    const ProblemDescriptionTable* engine = GetEngineProblemDescriptions("pdf");
    return engine != nullptr ? *engine : empty;
}

const StandardsHandler& BCheckSettingList::standards() const {
    return mStandards != nullptr ? *mStandards : StandardsHandler::instance();
}

CheckSettingValues BCheckSettingList::resolve(const ustring& key, const ustring& identifier) {
    if (mProfile == nullptr) {
        // Asking an unbound list is a fault of the caller; the answer is the
        // empty record, never a read through a null profile.
        TS_LOG_ERROR("BCheckSettingList::getSetting")
            << "setting " << key << " asked of a list that is bound to no profile";
        return CheckSettingValues();
    }
    const DestinationIndex& index = destinationIndex();
    SettingResolver resolver(descriptions(), standards(), mStyle, index.printerMarks, mProfile,
                             &mRestrictions);
    if (identifier.empty())
        return resolver.resolve(key, identifier);
    // An identifier that no destination carries is passed as an empty list of positions, which
    // keeps it distinct from the call above that gives no positions at all.
    static const std::vector<uint64_t> kNone;
    auto found = index.positions.find(identifier);
    return resolver.resolve(key, identifier,
                            found != index.positions.end() ? &found->second : &kNone);
}

CheckSettingValues BCheckSettingList::getSetting(const ustring& key) {
    return resolve(key, ustring());
}

// Goes straight to resolve(), so a cached list neither looks in its cache nor fills it for a
// single destination.
CheckSettingValues BCheckSettingList::getSettingFor(const ustring& key, const ustring& identifier) {
    return resolve(key, identifier);
}

bool BCheckSettingList::printerMarksRequested() const {
    return destinationIndex().printerMarks;
}

const BCheckSettingList::DestinationIndex& BCheckSettingList::destinationIndex() const {
    DestinationIndex& index = mDestinationIndex;
    // Without a bound record the index is not marked as built, so a call made before binding does
    // not fix an empty index in place.
    if (index.built || mProfile == nullptr || !mProfile->hasRecord())
        return index;
    index.built = true;
    bool marksDecided = false;
    const uint64_t n = mProfile->destinationCount();
    for (uint64_t i = 0; i < n; ++i) {
        std::shared_ptr<umessage> destination = mProfile->destination(i);
        if (!destination)
            continue;
        // Destinations may share an identifier; their positions then collect in ascending order.
        index.positions[destination->string_value("identifier")].push_back(i);
        double offset = 0;
        // The first non-zero offset decides and later ones are ignored: offsets 0, -3, 5 leave
        // printerMarks false, while 0, 5, -3 set it.
        if (!marksDecided && destination->get_double("printerMarkOffset", 0, offset) &&
            offset != 0) {
            index.printerMarks = offset > 0;
            marksDecided = true;
        }
    }
    return index;
}

bool ICCProfileRecord::empty() const {
    return description.empty() && path.empty() &&
           std::all_of(profileID.begin(), profileID.end(), [](uint8_t b) { return b == 0; });
}

ACheckSettingList::ACheckSettingList() : mDestinationColour(std::make_shared<BColour>()) {}
ACheckSettingList::~ACheckSettingList() = default;

// The binding has to come first, because the destination colour is read through mProfile.
void ACheckSettingList::attach(const WTicketT& profile) {
    attachForQuery(profile);
    setUpICCProfiles();
    setUpDestinationColour();
}

// Only the address of the profile is stored, so it must outlive the binding. The restrictions are
// keyed by record address and the index holds positions within one profile, so both are emptied
// before another profile takes over.
void ACheckSettingList::attachForQuery(const WTicketT& profile) {
    mRestrictions.clear();
    mDestinationIndex = DestinationIndex();
    mProfile = &profile;
    mStyle = profile.colourStyle();
}

void ACheckSettingList::detach() {
    mRestrictions.clear();
    mDestinationIndex = DestinationIndex();
    mProfile = nullptr;
    mStyle.clear();
}

int ACheckSettingList::getSeverity(const ustring& key) {
    CheckSettingValues r = getSetting(key);
    return r.empty() ? 0 : r.severity;
}

// A key that resolves to nothing counts as level 1, ignore, and leaves outLimit alone; classify()
// itself would give 0 for an empty record.
int ACheckSettingList::classifyValue(const ustring& key, double value, double* outLimit) {
    CheckSettingValues r = getSetting(key);
    return r.empty() ? 1 : r.classify(descriptions(), value, mUnits, outLimit);
}

int ACheckSettingList::classifyValueFor(const ustring& key, const ustring& identifier, double value,
                                        double* outLimit) {
    CheckSettingValues r = getSettingFor(key, identifier);
    return r.empty() ? 1 : r.classify(descriptions(), value, mUnits, outLimit);
}

CheckSettingValues ACheckSettingList::getParameter(const ustring& key, ustring& outText) {
    CheckSettingValues r = getSetting(key);
    if (!r.empty() && r.hasParameter(0))
        outText = r.parameters[0];
    return r;
}

CheckSettingValues ACheckSettingList::getNoteAndWarnLimits(const ustring& key, double& outNote,
                                                           double& outWarn) {
    CheckSettingValues r = getSetting(key);
    if (!r.empty()) {
        if (r.hasLimit(CheckSettingValues::kNote))
            outNote = r.limits[CheckSettingValues::kNote];
        if (r.hasLimit(CheckSettingValues::kWarn))
            outWarn = r.limits[CheckSettingValues::kWarn];
    }
    return r;
}

CheckSettingValues ACheckSettingList::isSwitchOn(const ustring& key, bool& outFlag) {
    CheckSettingValues r = getSetting(key);
    // The note limit serves as the switch: it is on when that limit is set and not 0. The flag is
    // written even for an empty setting, unlike the outputs of the two methods above.
    outFlag = !r.empty() && r.hasLimit(CheckSettingValues::kNote) &&
              !(r.limits[CheckSettingValues::kNote] == 0);
    return r;
}

// Each named destination replaces the colour found before it until one is not a process plate,
// which ends the search. When all are process plates the last one stands, and without a named
// colour the fresh default stays.
void ACheckSettingList::setUpDestinationColour() {
    mDestinationColour = std::make_shared<BColour>();
    if (mProfile == nullptr)
        return;
    uint64_t n = mProfile->destinationCount();
    for (uint64_t i = 0; i < n; ++i) {
        std::shared_ptr<umessage> destination = mProfile->destination(i);
        ustring name;
        if (!destination || !destination->get_string("colourName", 0, name) || name.empty())
            continue;
        int plate = -1;
        for (int p = 0; p < 3; ++p)
            if (name == kSpotFromProcessNames[p])
                plate = p;
        auto colour = std::make_shared<BColour>();
        if (plate >= 0) {
            // The colour stands for its plate at full ink.
            colour->MakeSpotFromProcess(plate);
            colour->components[uint32_t(plate)] = kFullInk;
        } else {
            colour->name = name;
            InkValueVector components = InkValueVector::Zeros(4);
            for (uint32_t c = 0; c < 4; ++c) {
                int percent = 0;
                destination->get_int("colourMakeup", c, percent);
                // Percentages from the ticket are clamped before they are
                // scaled, so a hostile value cannot overflow the component.
                percent = std::clamp(percent, 0, 100);
                // A share of 40 percent becomes 400000; a ticket value of 250 is clamped to 100
                // and becomes 1000000.
                components[c] = static_cast<InkValue>(percent * 10000.0f);
            }
            colour->components = components;
        }
        mDestinationColour = colour;
        if (!BColour::IsSpotFromProcess(*mDestinationColour))
            return;
    }
}

ACheckSettingListCached::ACheckSettingListCached(const WEffectiveProfileT& profile,
                                                 const ACheckSettingList& engineList)
    : mOwnProfile(profile) {
    // Units, tables and folder are taken over before attach(), so that whatever it resolves
    // already uses them. The tables are kept as pointers and must outlive this list.
    setUnits(engineList.units());
    setTables(&engineList.descriptions(), &engineList.standards());
    setCustomICCProfilesFolder(engineList.customICCProfilesFolder());
    if (mOwnProfile.hasRecord())
        attach(mOwnProfile);
}

// Unbinds while mOwnProfile, which mProfile points to, still exists.
ACheckSettingListCached::~ACheckSettingListCached() {
    if (isBound())
        detach();
}

CheckSettingValues ACheckSettingListCached::getSetting(const ustring& key) {
    auto found = mCache.find(key);
    if (found != mCache.end())
        return found->second;
    // An unbound answer is returned without being stored, so it cannot hide the real setting once
    // the list is bound. Empty records resolved while bound are cached like others.
    if (!isBound())
        return CheckSettingValues();
    CheckSettingValues r = BCheckSettingList::getSetting(key);
    mCache[key] = r;
    return r;
}
