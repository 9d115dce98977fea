/*
 * Builds a sorted, searchable table from the record of problem descriptions and reads single
 * fields out of each description on request. The constructor fills two vectors ordered by key, one
 * of descriptions and one of declared conflicts, and find searches the first by halving. What find
 * returns is a small view that points into a record held by the table. The severity functions turn
 * the severity words into ranks that can be compared.
 */
#include "Settings/ProblemDescriptionTable.h"

#include <algorithm>
#include <cstdio>

namespace {

struct TypeWord {
    const char* word;
    int type;
};

constexpr TypeWord kTypeWords[] = {
    {"boolean", kDescriptionBoolean},
    {"limitsLow", kDescriptionLimitsLow},
    {"limitsHigh", kDescriptionLimitsHigh},
    {"parameter", kDescriptionParameter},
    {"stringParameter", kDescriptionStringParameter},
    {"combiningParameterLow", kDescriptionCombiningParameterLow},
};

// Gives the first position whose key is not less than the one sought, which may be the end or a
// different key, so each caller compares the key before using the entry. The vector must be sorted
// by key.
template <class Pair> auto lowerBoundByKey(std::vector<Pair>& pairs, const ustring& key) {
    return std::lower_bound(pairs.begin(), pairs.end(), key,
                            [](const Pair& pair, const ustring& k) { return pair.first < k; });
}

template <class Pair> auto lowerBoundByKey(const std::vector<Pair>& pairs, const ustring& key) {
    return std::lower_bound(pairs.begin(), pairs.end(), key,
                            [](const Pair& pair, const ustring& k) { return pair.first < k; });
}

} // namespace

int SeverityRank(const ustring& word) {
    static const char* const kWords[] = {"ignore", "note", "warn", "fault"};
    for (int i = 0; i < 4; ++i)
        if (word == kWords[i])
            return i + 1;
    return 0;
}

// "warn" against "note" gives 3 - 2 = 1. An unknown word has rank 0 and so compares below
// "ignore".
int CompareSeverities(const ustring& a, const ustring& b) {
    return SeverityRank(a) - SeverityRank(b);
}

// The type word is translated once, here. The pointer is not owned, so the description must
// outlive the view.
ProblemDescription::ProblemDescription(const umessage* description) : mDescription(description) {
    if (mDescription == nullptr)
        return;
    ustring word;
    if (!mDescription->get_string("type", 0, word))
        return;
    // A word that is not in the table leaves the type at kDescriptionNone.
    for (const TypeWord& entry : kTypeWords)
        if (word == entry.word) {
            mType = entry.type;
            break;
        }
}

int ProblemDescription::minSeverity() const {
    if (mDescription == nullptr)
        return 1;
    ustring word;
    if (!mDescription->get_string("min_sev", 0, word))
        return 1;
    int rank = SeverityRank(word);
    // An unknown word has rank 0 and is raised to 1, which keeps the result within 1 to 4.
    return rank == 0 ? 1 : rank;
}

std::shared_ptr<const umessage> ProblemDescription::defaults() const {
    std::shared_ptr<umessage> record;
    if (mDescription == nullptr || !mDescription->get_message_ptr("defaults", 0, record))
        return nullptr;
    return record;
}

ustring ProblemDescription::text(const char* field, bool countIsOne) const {
    ustring out;
    if (mDescription == nullptr)
        return out;
    std::shared_ptr<umessage> singular;
    // The singular text is used only when the record, the field and a non-empty value are all
    // there; otherwise the plain field answers.
    if (countIsOne && mDescription->get_message_ptr("singular", 0, singular) && singular &&
        singular->get_string(field, 0, out) && !out.empty())
        return out;
    out.clear();
    mDescription->get_string(field, 0, out);
    return out;
}

bool ProblemDescription::hasString(const char* field) const {
    return mDescription != nullptr &&
           mDescription->contains(field, umessage_details::type_string, 0);
}

bool ProblemDescription::flag(const char* field) const {
    bool value = false;
    return mDescription != nullptr && mDescription->get_bool(field, 0, value) && value;
}

ustring ProblemDescription::alternateText(int n, bool countIsOne) const {
    char field[32];
    // The longest result is 13 letters, 11 characters for a negative 32-bit number and the closing
    // null, 25 in all, so it fits the buffer.
    std::snprintf(field, sizeof field, "alternateText%d", n);
    ustring chosen = text(field, countIsOne);
    if (!chosen.empty())
        return chosen;
    if (n == 1)
        return multiTextHeader(countIsOne);
    if (n == 2)
        return multiTextItem(countIsOne);
    return ustring();
}

int ProblemDescription::alwaysFix() const {
    int value = 0;
    if (mDescription != nullptr)
        mDescription->get_int("always_fix", 0, value);
    return value;
}

ProblemDescriptionTable::ProblemDescriptionTable(const umessage& file) {
    // The file's record keeps its fields in name order, so the descriptions
    // arrive sorted and each insertion lands at the end; the lower-bound
    // insertion keeps the order whatever the source.
    for (const umessage::entry& field : file) {
        std::shared_ptr<umessage> description;
        if (!file.get_message_ptr(field.first, 0, description) || !description)
            continue;
        const ustring& key = field.first;
        auto at = lowerBoundByKey(mDescriptions, key);
        // The first description of a key wins; a later one is dropped together with its conflicts.
        if (at != mDescriptions.end() && at->first == key)
            continue;
        mDescriptions.insert(at, {key, description});
        ustring conflicting;
        // Reads the repeated field by index until the first index that yields no string.
        for (uint64_t i = 0; description->get_string("conflicts", i, conflicting); ++i) {
            auto entry = lowerBoundByKey(mConflicts, key);
            // The entry is made at the first conflicting key, so a description without conflicts
            // has none in the index. The iterator is taken from insert because inserting can
            // invalidate the old one.
            if (entry == mConflicts.end() || entry->first != key)
                entry = mConflicts.insert(entry, {key, {}});
            entry->second.push_back(conflicting);
        }
    }
}

ProblemDescription ProblemDescriptionTable::find(const ustring& key) const {
    auto at = lowerBoundByKey(mDescriptions, key);
    if (at == mDescriptions.end() || at->first != key)
        return ProblemDescription();
    // The view holds a plain pointer, while the table's shared pointer keeps the record alive.
    return ProblemDescription(at->second.get());
}

std::vector<ustring> ProblemDescriptionTable::keys() const {
    std::vector<ustring> out;
    out.reserve(mDescriptions.size());
    for (const auto& pair : mDescriptions)
        out.push_back(pair.first);
    return out;
}
