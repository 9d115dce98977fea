/*
 * Reads typed values out of nested umessage records and turns the links between records into new
 * handles. The readers ask contains() for the expected type before fetching, so a value of another
 * type is treated like a missing one. A link is read through readInt with -1 as fallback, and
 * listEntry refuses negative indexes, so an absent link and a dangling one both end as an empty
 * handle.
 */
#include "main/AnalysisRecord.h"

#include <cmath>

using namespace umessage_details;

int AnalysisRecord::readInt(const char* key, uint64_t index, int fallback) const {
    if (!mRecord)
        return fallback;
    int whole = 0;
    if (mRecord->contains(key, type_int, index) && mRecord->get_int(key, index, whole))
        return whole;
    double real = 0;
    // The limit is symmetric: 2147483647.5 passes and becomes 2147483647, while -2147483648.0
    // already gives the fallback.
    if (mRecord->contains(key, type_double, index) && mRecord->get_double(key, index, real)) {
        // Out of range and NaN cannot be narrowed; they read as missing.
        if (!(std::fabs(real) < 2147483648.0))
            return fallback;
        return static_cast<int>(std::trunc(real));
    }
    int64_t wide = 0;
    // Keeps the low 32 bits instead of falling back: 4294967297 reads as 1, and 4294967295 as -1,
    // which a link takes for no entry.
    if (mRecord->contains(key, type_int64, index) && mRecord->get_int64(key, index, wide))
        return static_cast<int>(static_cast<uint32_t>(wide));
    return fallback;
}

bool AnalysisRecord::readBool(const char* key) const {
    bool value = false;
    return mRecord && mRecord->contains(key, type_bool, 0) && mRecord->get_bool(key, 0, value) &&
           value;
}

ustring AnalysisRecord::readString(const char* key) const {
    ustring value;
    if (mRecord && mRecord->contains(key, type_string, 0))
        mRecord->get_string(key, 0, value);
    return value;
}

std::shared_ptr<const umessage> AnalysisRecord::listEntry(const umessage& root, const char* list,
                                                          int index) {
    std::shared_ptr<umessage> entry;
    // The sign test must come first, since -1 cast to uint64_t would become a huge index.
    if (index < 0 || !root.contains(list, type_message, static_cast<uint64_t>(index)) ||
        !root.get_message_ptr(list, static_cast<uint64_t>(index), entry))
        return nullptr;
    return entry;
}

std::shared_ptr<const umessage> AnalysisRecord::indexedEntry(const umessage& root, const char* key,
                                                             const char* list) const {
    return listEntry(root, list, readInt(key, 0, -1));
}

AnalysisColourSpace AnalysisColourSpace::link(const umessage& root, const char* key) const {
    if (!mRecord)
        return AnalysisColourSpace();
    // Any stored number settles the link: when its index dangles the result is empty, and no
    // embedded record is tried.
    if (mRecord->contains(key, type_int, 0) || mRecord->contains(key, type_double, 0) ||
        mRecord->contains(key, type_int64, 0))
        return AnalysisColourSpace(listEntry(root, "colourspaces", readInt(key, 0, -1)));
    std::shared_ptr<umessage> embedded;
    if (mRecord->contains(key, type_message, 0) && mRecord->get_message_ptr(key, 0, embedded))
        return AnalysisColourSpace(std::move(embedded));
    return AnalysisColourSpace();
}

// An empty name counts as missing; without an id as well the text is "#0".
ustring AnalysisPageItem::displayName() const {
    const ustring text = name();
    if (!text.empty())
        return text;
    return ustring("#%0").arg_int(readInt("id", 0, 0));
}

AnalysisRecord sharedMessageAt(const umessage& root, const ustring& key, int64_t index) {
    std::shared_ptr<umessage> entry;
    if (index < 0 || !root.contains(key, type_message, static_cast<uint64_t>(index)) ||
        !root.get_message_ptr(key, static_cast<uint64_t>(index), entry))
        return AnalysisRecord();
    return AnalysisRecord(std::move(entry));
}
