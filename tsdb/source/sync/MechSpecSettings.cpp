/*
 * Turns one mech-spec row into a record of check settings. mechSpecSettingsOf first applies the
 * named columns and then, given a catalogue, the generic ones; both write into one
 * SettingsBuilder, which gathers the entries by check key until finish makes the record. The order
 * matters, because the first severity in an entry's list is the one that counts and a generic
 * column only adds behind it or raises it with a higher limit. The registered catalogue is the one
 * state shared between calls and sits behind a mutex.
 */
#include "tsdb/source/sync/MechSpecSettings.h"

#include "tsdb/source/DBColumnTable.h"
#include "tsdb/source/DBSettingsBlob.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"
#include "utils/string/TextHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>

namespace {

using umessage_details::type_double;
using umessage_details::type_string;

// Guards the pointer only; the catalogue behind it is read without the lock.
std::mutex gCatalogueMutex;
std::shared_ptr<const MechSpecCheckCatalogue> gCatalogue;

// Limit levels by rank - 2: "note" 2, "warn" 3, "fault" 4.
enum Level { kNote = 0, kWarn = 1, kFault = 2 };
// Indexed by Level. The same words serve as severity values and as the field names of the limits.
const char* const kLevelNames[] = {"note", "warn", "fault"};

// One check's setting while the row is read.
struct CheckEntry {
    // Every severity set, in order; the first is the one readers take.
    std::vector<ustring> sev;
    // An unset limit differs from a limit of 0: finish leaves out the first and writes the second,
    // which the float checks rely on.
    std::array<std::optional<double>, 3> limits;
    std::vector<ustring> parameters;

    // An entry without a severity ranks 0, below every level, so its first limit always gives it
    // one.
    int rank() const { return sev.empty() ? 0 : tsdb::severityRank(sev.front()); }
};

class SettingsBuilder {
  public:
    // The limit replaces the level's value; a level above the check's
    // severity becomes its severity.
    void setLimit(const ustring& key, Level level, double value) {
        // A higher limit replaces the whole severity list, a lower one leaves it alone. On a new
        // entry a warn limit has rank 3 against 0 and sets "warn"; a fault limit then has 4
        // against 3 and sets "fault"; a later note limit has 2 against 4 and stores only its
        // number.
        CheckEntry& entry = mEntries[key];
        entry.limits[level] = value;
        if (level + 2 > entry.rank())
            entry.sev.assign(1, ustring(kLevelNames[level]));
    }

    void setParameter(const ustring& key, std::size_t position, const ustring& value) {
        CheckEntry& entry = mEntries[key];
        // Positions may arrive in any order or with gaps. A first value at position 2 makes a list
        // of three whose first two texts are empty, so each value keeps its place in the "P"
        // fields.
        if (entry.parameters.size() <= position)
            entry.parameters.resize(position + 1);
        entry.parameters[position] = value;
    }

    void setCombining(const ustring& key, int position, double value) {
        CheckEntry& entry = mEntries[key];
        // Every limit still unset becomes 0, so a combining check carries all three. Position 1
        // with value 5 on a new entry gives note 0, warn 5, fault 0; a position above 1 only fills
        // the zeros. The severity stays as it is.
        for (auto& limit : entry.limits)
            if (!limit)
                limit = 0.0;
        if (position == 0 || position == 1)
            entry.limits[position] = value;
    }

    // Appends without comparing ranks, so a severity set earlier stays in front and keeps its
    // effect.
    void setSeverity(const ustring& key, const char* name) { mEntries[key].sev.push_back(name); }

    umessage finish() const {
        umessage settings;
        for (const auto& [key, entry] : mEntries) {
            umessage nested;
            for (const ustring& sev : entry.sev)
                nested.append<ustring>("sev", type_string, sev);
            for (int level = kNote; level <= kFault; ++level)
                if (entry.limits[level])
                    nested.append<double>(kLevelNames[level], type_double, *entry.limits[level]);
            for (const ustring& parameter : entry.parameters)
                nested.append<ustring>("P", type_string, parameter, true);
            try {
                // A key that is refused loses only its own entry; the loop goes on with the rest.
                settings.add_message_copy(key, nested);
            } catch (const std::exception&) {
                // a catalogue key that cannot name a field ("a/b", "?")
            }
        }
        return settings;
    }

  private:
    // Entries come into being on the first mention of their key, and finish writes them in key
    // order.
    std::map<ustring, CheckEntry> mEntries;
};

ustring valueOf(const HGDLLRow& row, const char* column) {
    // A column that is absent reads the same as one that is empty.
    const auto found = row.find(ustring(column));
    return found == row.end() ? ustring() : found->second;
}

// Compares the text, not the number: "01" or "1.0" does not count as one.
bool isOne(const HGDLLRow& row, const char* column) {
    return valueOf(row, column).compare_cstr("1") == 0;
}

// Columns that forbid a feature unless they are "1".
struct ForbiddenFeature {
    // Fewer than three checks leave null pointers at the end of the array, which applyNamedColumns
    // skips.
    const char* column;
    const char* checks[3];
};

const ForbiddenFeature kForbidden[] = {
    {"ALL_JPEG", {"ImageJPEGEncoded"}},
    {"ALL_TRUETYP_FONTS", {"TrueTypeFontUsed"}},
    {"ALLOW_TRTYPCIDFONTS_TSPDF", {"CIDType2FontUsed"}},
    {"ALLOW_TYP1CIDFONTS_TSPDF", {"CIDType0FontUsed"}},
    {"ALL_MULTMAST_FONTS", {"MMType1FontUsed"}},
    {"ALLOW_TYP3FONTS_TSPDF", {"Type3FontUsed"}},
    {"ALLOW_TYP3BMPFONTS_TSPDF", {"Type3BitmapFontUsed"}},
    {"ALLOW_LABEPS_TSPDF", {"LabColourSpaceUsed"}},
    {"ALL_MULTI_PAGE", {"PDFMultiPage"}},
    {"ALLOW_RGBEPS_TSPDF",
     {"DeviceRGBColourSpaceUsed", "CalRGBColourSpaceUsed", "ICCBasedRGBUsed"}},
};

// Columns whose positive number is a limit of one check.
struct PositiveLimit {
    const char* column;
    const char* check;
    Level level;
};

// The two DPI rows share one check. With 150 for the warn column and 100 for the fault column the
// entry ends up with warn 150, fault 100 and severity "fault".
const PositiveLimit kPositiveLimits[] = {
    {"MINSCREENEDTEXTSIZE", "ScreenedTextTooSmall", kWarn},
    {"MINSEPARATEDTEXTSIZE", "SeparatedTextTooSmall", kWarn},
    {"MINSOLIDTEXTSIZE", "SolidTextTooSmall", kWarn},
    {"WARN_EFFECTIVE_DPI_BELOW", "ResTooLowContone", kWarn},
    {"FAULT_EFFECTIVE_DPI_BELOW", "ResTooLowContone", kFault},
};

// The PDF versions a destination may ask for.
constexpr double kLowestPDFVersion = 1.3;
constexpr double kHighestPDFVersion = 1.7;
// Bitmap resolutions above this are not asked of any ad.
constexpr double kHighestBitmapResolution = 2400;

void applyNamedColumns(const HGDLLRow& row, SettingsBuilder& out) {
    for (const ForbiddenFeature& feature : kForbidden) {
        // An absent or empty column forbids too, so a row with none of these columns sets every
        // check of the table to "fault".
        if (isOne(row, feature.column))
            continue;
        for (const char* check : feature.checks)
            if (check != nullptr)
                out.setSeverity(check, "fault");
        // The string_view makes this a comparison of the text rather than of pointers. When only
        // JPEG images are forbidden, the opposite check for images that are not JPEG must not
        // complain.
        if (feature.checks[0] == std::string_view("ImageJPEGEncoded"))
            out.setSeverity("ImageNotJPEGEncoded", "ignore");
    }
    if (isOne(row, "REQ_BASE4"))
        out.setSeverity("Base14FontNotEmbedded", "fault");
    if (!isOne(row, "DESTINATION_ACCEPTS_FLOAT")) {
        out.setLimit("FloatLR", kFault, 0);
        out.setLimit("FloatTB", kFault, 0);
    }
    for (const auto& [column, check] : {std::pair{"MAX_PDF_VERSION", "PDFVersionTooHigh"},
                                        std::pair{"MIN_PDF_VERSION", "PDFVersionTooLow"}}) {
        // Zero, which also stands for an absent or unreadable value, sets no limit. Anything else
        // is brought into the range: 1.0 becomes 1.3 and 2.0 becomes 1.7.
        const double version = hgNumber(valueOf(row, column));
        if (version != 0)
            out.setLimit(check, kFault,
                         std::min(std::max(version, kLowestPDFVersion), kHighestPDFVersion));
    }
    for (const PositiveLimit& limit : kPositiveLimits) {
        const double value = hgNumber(valueOf(row, limit.column));
        if (value > 0)
            out.setLimit(limit.check, limit.level, value);
    }
    const double bitmap = hgNumber(valueOf(row, "BITMAP_RES"));
    if (bitmap != 0)
        out.setLimit("ResTooLowBitmap", kWarn, std::min(bitmap, kHighestBitmapResolution));
}

// The code HHHH and position DD of a generic column "<name>_23HHHHDD";
// false for any other name. The position is -1 when DD is not two digits.
bool genericColumn(const std::string& name, int& code, int& position) {
    // The suffix takes nine characters, so ten is the least that leaves a name before it.
    // "X_23001A02" gives code 0x001A, which is 26, and position 2.
    const std::size_t n = name.size();
    if (n < 10 || name.compare(n - 9, 3, "_23") != 0)
        return false;
    code = 0;
    for (std::size_t i = n - 6; i < n - 2; ++i) {
        const int digit = hex_digit_value(name[i]);
        if (digit < 0)
            return false;
        code = code * 16 + digit;
    }
    const char d0 = name[n - 2];
    const char d1 = name[n - 1];
    position =
        (d0 >= '0' && d0 <= '9' && d1 >= '0' && d1 <= '9') ? (d0 - '0') * 10 + (d1 - '0') : -1;
    return true;
}

void applyGenericColumn(const ustring& key, MechSpecCheckKind kind, int position,
                        const ustring& value, SettingsBuilder& out) {
    // A position of -1 is no obstacle to a boolean, which ignores it; the other kinds drop the
    // column. Their numbers go through hgNumber, so text without a number is stored as 0 and does
    // not leave the limit unset.
    switch (kind) {
    case MechSpecCheckKind::boolean: {
        int64_t level = 0;
        // Values outside 2 to 4 change nothing; 3 picks names[1], "warn".
        if (!tsdb::parseIntegerIn(value, 2, 4, level))
            return;
        static const char* const names[] = {"note", "warn", "fault"};
        out.setSeverity(key, names[level - 2]);
        return;
    }
    case MechSpecCheckKind::limitsLow:
    case MechSpecCheckKind::limitsHigh:
        if (position >= kNote && position <= kFault)
            out.setLimit(key, static_cast<Level>(position), hgNumber(value));
        return;
    case MechSpecCheckKind::parameter:
    case MechSpecCheckKind::stringParameter:
        // A position has at most two digits, so the parameter list never grows beyond 100 texts.
        if (position >= 0)
            out.setParameter(key, static_cast<std::size_t>(position), value);
        return;
    case MechSpecCheckKind::combiningParameterLow:
        if (position >= 0)
            out.setCombining(key, position, hgNumber(value));
        return;
    case MechSpecCheckKind::none:
        return;
    }
}

} // namespace

MechSpecCheckKind mechSpecCheckKindOf(const ustring& word) {
    static const std::pair<const char*, MechSpecCheckKind> kinds[] = {
        {"boolean", MechSpecCheckKind::boolean},
        {"limitsLow", MechSpecCheckKind::limitsLow},
        {"limitsHigh", MechSpecCheckKind::limitsHigh},
        {"parameter", MechSpecCheckKind::parameter},
        {"stringParameter", MechSpecCheckKind::stringParameter},
        {"combiningParameterLow", MechSpecCheckKind::combiningParameterLow},
    };
    for (const auto& [name, kind] : kinds)
        if (word.compare_cstr(name) == 0)
            return kind;
    return MechSpecCheckKind::none;
}

TableCheckCatalogue::TableCheckCatalogue(const std::vector<std::pair<int, ustring>>& codes,
                                         const std::map<ustring, ustring>& typeWords)
    : mKeys(kCodeCount) {
    // Codes outside the table are dropped, and of two entries with the same code the later one
    // wins. Codes not mentioned keep an empty key, which mechSpecSettingsOf skips.
    for (const auto& [code, key] : codes)
        if (code >= 0 && code < kCodeCount)
            mKeys[code] = key;
    for (const auto& [key, word] : typeWords)
        mKinds[key] = mechSpecCheckKindOf(word);
}

ustring TableCheckCatalogue::checkKeyAt(int code) const {
    return code >= 0 && code < kCodeCount ? mKeys[code] : ustring();
}

MechSpecCheckKind TableCheckCatalogue::kindOf(const ustring& checkKey) const {
    const auto found = mKinds.find(checkKey);
    return found == mKinds.end() ? MechSpecCheckKind::none : found->second;
}

void setMechSpecCheckCatalogue(std::shared_ptr<const MechSpecCheckCatalogue> catalogue) {
    std::lock_guard<std::mutex> lock(gCatalogueMutex);
    gCatalogue = std::move(catalogue);
}

std::shared_ptr<const MechSpecCheckCatalogue> mechSpecCheckCatalogue() {
    // The caller gets its own share of the pointer, so a catalogue replaced meanwhile lives on
    // until that caller has finished with it.
    std::lock_guard<std::mutex> lock(gCatalogueMutex);
    return gCatalogue;
}

double hgNumber(const ustring& text) noexcept {
    const double value = tsdb::parseDouble(text);
    // Keeps NaN and infinities away from the comparisons and clamps of the callers; NaN would pass
    // a test for "not 0".
    return std::isfinite(value) ? value : 0.0;
}

umessage mechSpecSettingsOf(const HGDLLRow& row, const MechSpecCheckCatalogue* catalogue) {
    SettingsBuilder builder;
    applyNamedColumns(row, builder);
    if (catalogue != nullptr) {
        // The row's columns in ascending name order: a later column of the
        // same check adds to what an earlier one set.
        for (const auto& [column, value] : row) {
            int code = 0;
            int position = -1;
            // An empty value must be skipped here, since hgNumber would turn it into a limit of 0.
            if (value.empty() || !genericColumn(column.str(), code, position))
                continue;
            const ustring key = catalogue->checkKeyAt(code);
            if (key.empty())
                continue;
            const MechSpecCheckKind kind = catalogue->kindOf(key);
            if (kind != MechSpecCheckKind::none)
                applyGenericColumn(key, kind, position, value, builder);
        }
    }
    return builder.finish();
}

bool mechSpecKeepsPrintMarks(const HGDLLRow& row) {
    return isOne(row, "PRINT_MARKS");
}
