/*
 * Reads the shipped check-settings profiles and the GWG profile groups into memory and answers
 * look-ups on them. load() fills the tables first, then works out which other loaded profiles each
 * one names, so the folders must be read before the restrictions. Profiles sit in a vector sorted
 * by key, folder word plus normalised name, which findStandard() searches by halves; an insertion
 * that broke the order would make entries unfindable. Names from settings pass through
 * normalizeName() so that they meet the same keys.
 */
#include "Settings/StandardsHandler.h"

#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cmath>

namespace {

// Each word is the folder name, the first part of the keys and the standards_type value. The
// look-ups below spell these prefixes out, so a change here must be made there too.
constexpr const char* kStandardFolders[] = {"PDFLevel", "PDFX", "Standards", "Style"};

struct StyleKey {
    const char* style;
    const char* key;
};

// The keys must be written in normalised form, because findStandard() compares them exactly as
// given.
constexpr StyleKey kStyleKeys[] = {
    {"mono", "Style/Mono"},           {"spot_as_process", "Style/SpotAsProcess"},
    {"process", "Style/Process"},     {"spot", "Style/Spot"},
    {"multispot", "Style/MultiSpot"}, {"hifi", "Style/HiFi"},
};

// The name of a setting entry's first parameter, normalised; empty when the
// profile has no entry or the entry no parameter.
ustring parameterName(const WCheckProfile& profile, const char* key, bool& present) {
    WCheckSetting setting;
    present = profile.findSetting(key, setting);
    ustring name;
    if (present && setting.entry()->contains("P", umessage_details::type_string, 0))
        setting.entry()->get_string("P", 0, name);
    return StandardsHandler::normalizeName(name);
}

} // namespace

bool IsPlainProfileName(const ustring& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name.view())
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return name.find("..") == ustring::npos;
}

StandardsHandler& StandardsHandler::instance() {
    static StandardsHandler handler;
    return handler;
}

// "PDF/X-1a:2001" becomes "PDFX-1a2001"; the hyphen stays. As slashes are dropped, a name cannot
// add a folder part to a key. Different spellings such as "A B" and "A_B" meet in "AB".
ustring StandardsHandler::normalizeName(const ustring& text) {
    ustring out;
    out.reserve(text.size());
    for (char c : text.view())
        if (c != '/' && c != ':' && c != '.' && c != ' ' && c != '_')
            out.push_back(c);
    return out;
}

void StandardsHandler::load() {
    load([](const ustring& relative) { return find_localised_resource(relative); });
}

void StandardsHandler::load(const ResourceLocator& locate) {
    // The restrictions table is keyed by the addresses of records in mStandards, so the two must
    // be cleared together.
    mStandards.clear();
    mGWGProfiles.clear();
    mLoadedRestrictions.clear();
    loadGWGGroups(locate);
    for (const char* folder : kStandardFolders)
        loadFolder(locate, folder);
    // Restrictions in key order: a restriction copied from an entry with a
    // smaller key already carries that entry's own restrictions.
    for (auto& [key, record] : mStandards) {
        // PDFLevel keys sort before PDFX keys, and those before Standards keys. A standard that
        // names a PDF/X profile thus copies it with its PDF level already attached.
        RestrictionSet set;
        getStandardRestrictions(WCheckProfile(std::make_shared<const umessage>(*record)), set);
        for (const auto& found : {set.standard, set.pdfx, set.pdfLevel})
            if (found)
                record->append_message_copy("restrictions", *found);
    }
    // What each loaded record names, so that resolution never looks a
    // shipped profile's restrictions up again.
    for (const auto& [key, record] : mStandards) {
        // The key is the address of the shared record that findStandard() hands out, so a copy of
        // that record is not recognised by loadedRestrictions().
        RestrictionSet set;
        getStandardRestrictions(WCheckProfile(record), set);
        mLoadedRestrictions[record.get()] = set;
    }
}

// A loaded record that names nothing yields a set of three null pointers, not null, so the caller
// can tell that no further look-up is needed.
const RestrictionSet* StandardsHandler::loadedRestrictions(const umessage* record) const {
    auto found = mLoadedRestrictions.find(record);
    return found == mLoadedRestrictions.end() ? nullptr : &found->second;
}

void StandardsHandler::loadGWGGroups(const ResourceLocator& locate) {
    UFileSpecCore file = locate("Required/Settings/Standards/GWGICCProfiles.json");
    bool isFile = file.is_valid() && file.is_file();
    TS_LOG_INFO("StandardsHandler::load") << "file opened:" << (isFile ? "true" : "false");
    umessage groups;
    if (!isFile || !groups.read_file(file))
        return;
    for (const umessage::entry& group : groups) {
        // The group is created before an ID is found, so one whose files are all missing still
        // counts as known and isGWGProfile() then refuses each ID. Group names that normalise
        // alike share one set.
        std::set<ProfileID>& ids = mGWGProfiles[normalizeName(group.first)];
        ustring name;
        for (uint64_t i = 0; groups.get_string(group.first, i, name); ++i) {
            // A group names profile files of one folder, nothing else.
            UFileSpecCore profile;
            if (IsPlainProfileName(name))
                profile = locate("Required/Profiles/CMYK/" + name);
            ProfileID id{};
            if (profile.is_valid() && profile.is_file() &&
                UICCUtils::GetProfileFileID(profile.native_path(), id))
                ids.insert(id);
            else
                TS_LOG_INFO("StandardsHandler::load") << "missing gwg profile: " << name;
        }
    }
}

void StandardsHandler::loadFolder(const ResourceLocator& locate, const char* folderWord) {
    ustring word(folderWord);
    UFileSpecCore folder = locate("Required/Settings/" + word);
    bool isFolder = folder.is_valid() && folder.is_directory();
    TS_LOG_DEBUG("StandardsHandler::load") << "file path:" << word;
    TS_LOG_DEBUG("StandardsHandler::load") << "foldr open:" << (isFolder ? "true" : "false");
    if (!isFolder) {
        TS_LOG_ERROR("StandardsHandler::load") << "missing standard folder: " << word;
        return;
    }
    // Entries in name order, so that of two files whose names normalise to
    // one key the same one wins on every system.
    std::vector<UFileSpecCore> entries = folder.children();
    std::sort(entries.begin(), entries.end(), [](const UFileSpecCore& a, const UFileSpecCore& b) {
        return a.path_ref() < b.path_ref();
    });
    for (const UFileSpecCore& entry : entries) {
        ustring extension = entry.extension();
        if (extension.size() != 3 || extension.lower() != "mvs" || !entry.is_file())
            continue;
        ustring key = word + "/" + normalizeName(entry.name(false));
        TS_LOG_INFO("StandardsHandler::load") << "Filename:" << key;
        auto record = std::make_shared<umessage>();
        if (!record->read_file(entry)) {
            TS_LOG_ERROR("StandardsHandler::load") << "cannot parse standard: " << key;
            continue;
        }
        // A value from the file is removed first, so the field holds the folder word alone.
        record->erase("standards_type");
        record->add_string("standards_type", word);
        // Inserting at the lower bound keeps the vector sorted. A repeated key replaces the
        // earlier record, so the last file in name order wins: of "A B.mvs" and "A_B.mvs", both
        // with key "AB" in their folder, the second stays.
        auto at =
            std::lower_bound(mStandards.begin(), mStandards.end(), key,
                             [](const auto& pair, const ustring& k) { return pair.first < k; });
        if (at != mStandards.end() && at->first == key)
            at->second = record;
        else
            mStandards.insert(at, {key, record});
    }
}

std::shared_ptr<const umessage> StandardsHandler::findStandard(const ustring& key) const {
    auto at = std::lower_bound(mStandards.begin(), mStandards.end(), key,
                               [](const auto& pair, const ustring& k) { return pair.first < k; });
    if (at == mStandards.end() || at->first != key)
        return nullptr;
    return at->second;
}

// The three look-ups are independent: a name that is not found is logged and the next is still
// tried. Pass a fresh set, since old pointers are not cleared.
void StandardsHandler::getStandardRestrictions(const WCheckProfile& profile,
                                               RestrictionSet& out) const {
    bool present = false;
    ustring name = parameterName(profile, "Setting_Standard", present);
    if (present && !name.empty()) {
        if (auto found = findStandard("Standards/" + name))
            out.standard = found;
        else
            TS_LOG_ERROR("StandardsHandler::getStandardRestrictions")
                << "standard not found: " << name;
    }
    name = parameterName(profile, "Setting_PDFXVersion", present);
    if (present && !name.empty()) {
        if (auto found = findStandard("PDFX/" + name))
            out.pdfx = found;
        else
            TS_LOG_ERROR("StandardsHandler::getStandardRestrictions")
                << "standard not found: " << name;
    }
    WCheckSetting tooHigh;
    if (!profile.findSetting("PDFVersionTooHigh", tooHigh))
        return;
    int severity = tooHigh.severity();
    if (severity < kSeverityNote || severity > kSeverityFault)
        return;
    static const char* const kLevelFields[] = {"note", "warn", "fault"};
    // The limit is read from the field of the entry's own severity; the range check above keeps
    // the index within the table. A missing field gives 0, which names no level.
    double x = tooHigh.entry()->double_or(kLevelFields[severity - kSeverityNote], 0, 0.0);
    if (x == 0 || !std::isfinite(x))
        return;
    // The version times ten, rounded in double: a limit far out of range
    // names no level instead of overflowing.
    double scaled = std::trunc(x * 10 + 0.5);
    if (scaled < 0 || scaled > 1000) {
        TS_LOG_ERROR("StandardsHandler::getStandardRestrictions")
            << "standard not found: PDF" << ustring::from_double(scaled, 0);
        return;
    }
    // The value is already whole and at most 1000, so the cast loses nothing. A limit of 1.7 gives
    // 17.5 before truncation, then 17 and the key "PDFLevel/PDF17".
    int n = static_cast<int>(scaled);
    if (auto found = findStandard(ustring("PDFLevel/PDF") + ustring::from_double(n, 0)))
        out.pdfLevel = found;
    else
        TS_LOG_ERROR("StandardsHandler::getStandardRestrictions")
            << "standard not found: PDF" << ustring::from_double(n, 0);
}

WCheckProfile StandardsHandler::getStyleRestrictions(const ustring& style) const {
    if (style.empty())
        return WCheckProfile();
    for (const StyleKey& entry : kStyleKeys)
        if (style == entry.style) {
            if (auto found = findStandard(entry.key))
                return WCheckProfile(found);
            // A known style whose profile was not loaded ends in the same error line as an unknown
            // style.
            break;
        }
    TS_LOG_ERROR("StandardsHandler::getStyleRestrictions")
        << "standard not found for style: " << style;
    return WCheckProfile();
}

WCheckProfile StandardsHandler::getStandard(const ustring& folder, const ustring& name) const {
    return WCheckProfile(findStandard(folder + "/" + normalizeName(name)));
}

bool StandardsHandler::isGWGProfile(const ustring& group, const ProfileID& id) const {
    auto found = mGWGProfiles.find(normalizeName(group));
    // An unknown group sets no limits, which is also the case for each group when the group file
    // could not be read.
    if (found == mGWGProfiles.end())
        return true;
    return found->second.count(id) != 0;
}
