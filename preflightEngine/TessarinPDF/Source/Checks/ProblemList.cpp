#include "Checks/ProblemList.h"

#include "Checks/CheckIdentifiers.h"
#include "Settings/BCheckSettingList.h"

#include <algorithm>
#include <limits>

// What the list knows of one key: its setting and description, looked up on
// the key's first finding, and its records in list order.
struct ProblemList::KeyState {
    CheckSettingValues setting;
    ProblemDescription description;
    // Facts of the description, read once.
    int type = kDescriptionNone;
    int32_t minSeverity = 1;
    bool grouped = false; // has a group header text
    bool hasSingleText = false;
    std::vector<ProblemRecord*> records;
    // Records of the key by details hash, for AddDistinctProblem; covers the
    // first `indexed` records and is brought up to date on use.
    std::unordered_map<size_t, std::vector<ProblemRecord*>> byDetails;
    size_t indexed = 0;
};

ProblemList::ProblemList(BCheckSettingList& settings, bool initialRun)
    : mSettings(settings), mInitialRun(initialRun) {}

ProblemList::~ProblemList() = default;

ProblemList::KeyState& ProblemList::stateOf(const ustring& key) const {
    auto found = mKeys.find(key);
    if (found != mKeys.end())
        return *found->second;
    auto state = std::make_unique<KeyState>();
    state->setting = mSettings.getSetting(key);
    ++mSettingsResolved;
    state->description = mSettings.descriptions().find(key);
    state->type = state->description.type();
    state->minSeverity = state->description.minSeverity();
    state->grouped = state->description.hasMultiTextHeader();
    state->hasSingleText = state->description.hasSingleText();
    return *mKeys.emplace(key, std::move(state)).first->second;
}

void ProblemList::baseSeverityAndFix(const KeyState& state, const ustring& key,
                                     const ProblemDetails& details, bool multiPageKeepsFix,
                                     int32_t& outSeverity, int32_t& outFix) const {
    const CheckSettingValues& setting = state.setting;
    bool exists = !setting.empty();
    int32_t s = exists ? setting.severity : 1;
    int32_t f = 0;
    if (exists && setting.fix != 0 && !details.noFix) {
        // In the re-check of a fixed file a finding that the profile wants
        // fixed was not removed by the fix: a fault. The multi-page finding
        // keeps its fix value there and is no fault.
        if (mInitialRun || (multiPageKeepsFix && key == checkid::PDFMultiPage))
            f = setting.fix;
        else
            s = 4;
    }
    if (details.severity != 0)
        s = details.severity;
    outSeverity = s;
    outFix = f;
}

std::unique_ptr<ProblemRecord> ProblemList::makeRecord(const KeyState& state, const ustring& key,
                                                       const ProblemDetails& details,
                                                       int32_t severity, int32_t fix) const {
    auto record =
        std::make_unique<ProblemRecord>(key, details, state.setting.sources, state.description);
    record->mSeverity = severity != 0 ? severity : state.minSeverity;
    record->mFix = details.noFix ? 0 : fix;
    return record;
}

ProblemRecord* ProblemList::append(KeyState& state, std::unique_ptr<ProblemRecord> record) {
    ProblemRecord* added = record.get();
    mRecords.push_back(std::move(record));
    state.records.push_back(added);
    return added;
}

ProblemRecord* ProblemList::AddProblem(const ustring& key, const ProblemDetails& details,
                                       bool outsidePrintArea) {
    KeyState& state = stateOf(key);
    int32_t s = 0, f = 0;
    baseSeverityAndFix(state, key, details, true, s, f);
    // Below a warning a limit check has nothing to fix.
    if (s < 3 && f != 0 &&
        (state.type == kDescriptionLimitsLow || state.type == kDescriptionLimitsHigh))
        f = 0;
    if (outsidePrintArea) {
        const CheckSettingValues& area = stateOf(checkid::OutOfPrintArea).setting;
        if (!area.empty())
            s = std::min(s, area.severity);
    }
    if (s == 1 && f == 0)
        return nullptr;

    if (!state.grouped || details.alternateText != 0)
        return append(state, makeRecord(state, key, details, s, f));

    ProblemRecord* first = state.records.empty() ? nullptr : state.records.front();
    if (first == nullptr && !details.alwaysGroup && state.hasSingleText)
        return append(state, makeRecord(state, key, details, s, f));
    ProblemRecord* header = nullptr;
    if (first == nullptr || first->mRole == kProblemSingle) {
        // Open a group; a single record of the key becomes its first item.
        std::unique_ptr<ProblemRecord> made = makeRecord(state, key, details, s, f);
        made->mDetails.itemValue = ucomposed_string();
        made->mRole = kProblemGroupHeader;
        made->mFix = f;
        header = append(state, std::move(made));
        if (first != nullptr) {
            first->mRole = kProblemGroupItem;
            first->mDetails.headerValue = ucomposed_string();
            first->mHeader = header;
            header->mCount = 1;
        }
    } else {
        header = first->mRole == kProblemGroupHeader ? first : first->mHeader;
        if (header == nullptr)
            return append(state, makeRecord(state, key, details, s, f));
    }

    // The finding counts into its group and raises the header even when it
    // is dropped past the limit; a dropped finding makes no record.
    int32_t severity = s != 0 ? s : state.minSeverity;
    if (header->mCount < std::numeric_limits<int32_t>::max())
        ++header->mCount;
    header->mSeverity = std::max(header->mSeverity, severity);
    if (first != nullptr)
        header->mSeverity = std::max(header->mSeverity, first->mSeverity);
    if (header->mCount > kProblemGroupItemLimit + 1)
        return nullptr;
    std::unique_ptr<ProblemRecord> record = makeRecord(state, key, details, s, f);
    // The header shows the group's value; an item shows its own.
    record->mDetails.headerValue = ucomposed_string();
    record->mRole = kProblemGroupItem;
    record->mHeader = header;
    if (header->mCount == kProblemGroupItemLimit + 1) {
        record->mSeverity = 2;
        record->mRole = kProblemLimitMarker;
    }
    return append(state, std::move(record));
}

ProblemRecord* ProblemList::AddKey(const ustring& key) {
    return AddProblem(key, ProblemDetails());
}

ProblemRecord* ProblemList::AddKeyOnce(const ustring& key) {
    ProblemRecord* first = FindProblem(key, 0);
    return first != nullptr ? first : AddKey(key);
}

ProblemRecord* ProblemList::AddDistinctProblem(const ustring& key, const ProblemDetails& details,
                                               bool outsidePrintArea) {
    KeyState& state = stateOf(key);
    for (; state.indexed < state.records.size(); ++state.indexed) {
        ProblemRecord* record = state.records[state.indexed];
        state.byDetails[record->mDetails.hash()].push_back(record);
    }
    auto bucket = state.byDetails.find(details.hash());
    if (bucket != state.byDetails.end()) {
        for (ProblemRecord* record : bucket->second) {
            ++mRecordsVisited;
            if (record->mRole != kProblemGroupHeader && record->mDetails == details)
                return record;
        }
    }
    return AddProblem(key, details, outsidePrintArea);
}

ProblemRecord* ProblemList::AddOrRaiseProblem(const ustring& key, const ProblemDetails& details,
                                              bool outsidePrintArea) {
    ProblemRecord* r = FindProblem(key, details.severity);
    if (r == nullptr)
        return AddProblem(key, details, outsidePrintArea);
    if (!outsidePrintArea) {
        int32_t s = 0, f = 0;
        baseSeverityAndFix(stateOf(key), key, details, false, s, f);
        r->mSeverity = std::max(r->mSeverity, s);
    }
    return r;
}

ProblemRecord* ProblemList::FindProblem(const ustring& key, int32_t severity) const {
    auto found = mKeys.find(key);
    if (found == mKeys.end())
        return nullptr;
    const std::vector<ProblemRecord*>& records = found->second->records;
    if (severity == 0)
        return records.empty() ? nullptr : records.front();
    // Bounded by the key's records: at most 252 for a grouped key.
    for (ProblemRecord* record : records) {
        ++mRecordsVisited;
        if (record->mSeverity == severity && record->mRole != kProblemGroupHeader)
            return record;
    }
    return nullptr;
}

bool ProblemList::HasProblemAtLeast(int32_t severity) const {
    return std::any_of(mRecords.begin(), mRecords.end(), [severity](const auto& record) {
        return record->severity() >= severity && record->key() != checkid::NoWorries;
    });
}

bool ProblemList::HasFixesRequired() const {
    return std::any_of(mRecords.begin(), mRecords.end(),
                       [](const auto& record) { return record->key() == checkid::FixesRequired; });
}

bool ProblemList::HasFixableProblem() const {
    return std::any_of(mRecords.begin(), mRecords.end(), [](const auto& record) {
        return record->fix() != 0 && record->key() != checkid::PDFMultiPage;
    });
}
