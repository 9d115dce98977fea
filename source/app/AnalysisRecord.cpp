/*
 * Turns loosely typed record fields into plain values and handles. The typed accessors rest on the
 * base readers, which test the stored type at an index before fetching, so an unexpected type ends
 * in a default. Links between records pass through listEntry, which resolves an index against a
 * list of the root record; a failed lookup gives a null record, and a handle over null answers
 * defaults in turn, so calls can be chained without checks between them.
 */
#include "app/AnalysisRecord.h"

#include <cmath>

using namespace umessage_details;

// Tries int, then double, then 64-bit int. The first type found decides: a value that does not fit
// gives the fallback at once.
int AnalysisRecord::readInt(const char* key, uint64_t index, int fallback) const {
    if (!mRecord)
        return fallback;
    int whole = 0;
    if (mRecord->contains(key, type_int, index) && mRecord->get_int(key, index, whole))
        return whole;
    double real = 0;
    if (mRecord->contains(key, type_double, index) && mRecord->get_double(key, index, real)) {
        // NaN, infinities and values outside int cannot be narrowed: missing.
        const double truncated = std::trunc(real);
        // Written as a negation because comparisons with NaN are false, so NaN is caught as well.
        // Truncation comes first: 2147483647.9 passes as 2147483647, while 2147483648.0 gives the
        // fallback.
        if (!(truncated >= double(INT_MIN) && truncated <= double(INT_MAX)))
            return fallback;
        return static_cast<int>(truncated);
    }
    int64_t wide = 0;
    if (mRecord->contains(key, type_int64, index) && mRecord->get_int64(key, index, wide)) {
        if (wide < INT_MIN || wide > INT_MAX)
            return fallback;
        return static_cast<int>(wide);
    }
    return fallback;
}

// Writes out only on success, so a caller's earlier value survives a failed read.
bool AnalysisRecord::readNumber(const char* key, uint64_t index, double& out) const {
    if (!mRecord)
        return false;
    double value = 0;
    int whole = 0;
    int64_t wide = 0;
    if (mRecord->contains(key, type_double, index) && mRecord->get_double(key, index, value)) {
        if (!std::isfinite(value))
            return false;
    } else if (mRecord->contains(key, type_int, index) && mRecord->get_int(key, index, whole)) {
        value = whole;
    } else if (mRecord->contains(key, type_int64, index) && mRecord->get_int64(key, index, wide)) {
        value = static_cast<double>(wide);
    } else {
        return false;
    }
    out = value;
    return true;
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

// A negative index must be refused before the cast, which would turn -1 into a huge unsigned
// index.
std::shared_ptr<const umessage> AnalysisRecord::listEntry(const umessage& root, const char* list,
                                                          int index) {
    std::shared_ptr<umessage> entry;
    if (index < 0 || !root.contains(list, type_message, static_cast<uint64_t>(index)) ||
        !root.get_message_ptr(list, static_cast<uint64_t>(index), entry))
        return nullptr;
    return entry;
}

// The fallback -1 makes a missing or unusable index resolve to null in listEntry.
std::shared_ptr<const umessage> AnalysisRecord::indexedEntry(const umessage& root, const char* key,
                                                             const char* list) const {
    return listEntry(root, list, readInt(key, 0, -1));
}

// The stored type selects the form of the link: a number is an index into "colourspaces", a nested
// record is the space itself. A number that is out of range gives an empty handle.
AnalysisColourSpace AnalysisColourSpace::link(const umessage& root, const char* key) const {
    if (!mRecord)
        return AnalysisColourSpace();
    if (mRecord->contains(key, type_int, 0) || mRecord->contains(key, type_double, 0) ||
        mRecord->contains(key, type_int64, 0))
        return AnalysisColourSpace(listEntry(root, "colourspaces", readInt(key, 0, -1)));
    std::shared_ptr<umessage> embedded;
    if (mRecord->contains(key, type_message, 0) && mRecord->get_message_ptr(key, 0, embedded))
        return AnalysisColourSpace(std::move(embedded));
    return AnalysisColourSpace();
}

// Tests for the key alone, so it can be true while colourants() returns nothing, for instance when
// the values are not text.
bool AnalysisColourSpace::hasColourants() const {
    return mRecord && mRecord->find("colourants") != mRecord->end();
}

std::vector<ustring> AnalysisColourSpace::colourants(std::size_t atMost) const {
    std::vector<ustring> names;
    uint64_t count = 0;
    if (!mRecord || !mRecord->contains("colourants", type_string, 0) ||
        !mRecord->value_count("colourants", count))
        return names;
    // Capped before the resize, so a very long list costs no more than atMost names.
    if (count > atMost)
        count = atMost;
    names.resize(count);
    for (uint64_t i = 0; i < count; ++i)
        mRecord->get_string("colourants", i, names[i]);
    return names;
}

uint64_t AnalysisColourSpace::altInkValueCount() const {
    uint64_t count = 0;
    if (!mRecord || !mRecord->has_number("altInkValues", 0) ||
        !mRecord->value_count("altInkValues", count))
        return 0;
    return count;
}

double AnalysisColourSpace::altInkValue(uint64_t index) const {
    double value = 0;
    return readNumber("altInkValues", index, value) ? value : 0.0;
}

// An unreadable component becomes 0 instead of being dropped, so the others keep their positions:
// 0.2, NaN, 0.5 reads as 0.2, 0, 0.5.
std::vector<double> AnalysisColour::values() const {
    std::vector<double> result;
    uint64_t count = 0;
    if (!mRecord || !mRecord->has_number("v", 0) || !mRecord->value_count("v", count))
        return result;
    result.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        if (!readNumber("v", i, result[i]))
            result[i] = 0.0;
    }
    return result;
}

uint64_t AnalysisShading::stopCount() const {
    uint64_t count = 0;
    if (!mRecord || !mRecord->contains("colours", type_message, 0) ||
        !mRecord->value_count("colours", count))
        return 0;
    return count;
}

AnalysisColour AnalysisShading::stop(uint64_t index) const {
    std::shared_ptr<umessage> entry;
    if (!mRecord || !mRecord->contains("colours", type_message, index) ||
        !mRecord->get_message_ptr("colours", index, entry))
        return AnalysisColour();
    return AnalysisColour(std::move(entry));
}

double AnalysisPageItem::textSize() const {
    double size = 0;
    return readNumber("textSize", 0, size) ? size : 0.0;
}

// The 1 for an absent "m" lets a loop over placements still visit the item once; placement(0) then
// answers false and leaves the matrix untouched.
uint64_t AnalysisPageItem::placementCount() const {
    uint64_t count = 0;
    if (!mRecord || !mRecord->value_count("m", count))
        return 1;
    return count;
}

bool AnalysisPageItem::placement(uint64_t i, tsu::Matrix2D& matrix) const {
    std::shared_ptr<umessage> element;
    if (!mRecord || !mRecord->contains("m", type_message, i) ||
        !mRecord->get_message_ptr("m", i, element) || !element)
        return false;
    // Wrapped as a page item to reuse readNumber, which is protected and so reachable here only
    // through this class.
    const AnalysisPageItem stored(element);
    const umessage& v = *element;
    uint64_t count = 0;
    if (!v.has_number("v", 0) || !v.value_count("v", count) || count < 2)
        return false;
    double m[6] = {0, 0, 0, 0, 0, 0};
    // Picks the largest complete form, ignoring surplus values: five are read as four. Two values
    // are a translation, four are two scales and a translation, six the full matrix. So 2, 3, 10,
    // 20 becomes (2, 0, 0, 3, 10, 20), and 10, 20 alone becomes (1, 0, 0, 1, 10, 20).
    const uint64_t used = count >= 6 ? 6 : count >= 4 ? 4 : 2;
    for (uint64_t k = 0; k < used; ++k) {
        // A damaged number draws nothing rather than a wrong highlight.
        if (!stored.readNumber("v", k, m[k]))
            return false;
    }
    if (used == 2)
        matrix = tsu::Matrix2D(1, 0, 0, 1, m[0], m[1]);
    else if (used == 4)
        matrix = tsu::Matrix2D(m[0], 0, 0, m[1], m[2], m[3]);
    else
        matrix = tsu::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]);
    return true;
}

// An unnamed item with id 7 shows as "#7", one without a usable id as "#0".
ustring AnalysisPageItem::displayName() const {
    const ustring text = name();
    if (!text.empty())
        return text;
    return ustring("#%0").arg_int(readInt("id", 0, 0));
}

// Works like listEntry, but takes a 64-bit index and a ustring key and returns an untyped handle.
AnalysisRecord sharedMessageAt(const umessage& root, const ustring& key, int64_t index) {
    std::shared_ptr<umessage> entry;
    if (index < 0 || !root.contains(key, type_message, static_cast<uint64_t>(index)) ||
        !root.get_message_ptr(key, static_cast<uint64_t>(index), entry))
        return AnalysisRecord();
    return AnalysisRecord(std::move(entry));
}
