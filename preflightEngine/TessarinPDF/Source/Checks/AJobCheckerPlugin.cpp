// What the reader of a layout plug-in's report sees of the checks object,
// and the resolution rule it shares with the image checks.
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "Checks/AJobChecker.h"
#include "Settings/BCheckSettingList.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Both bounds are exact as doubles, so the range test in WholePart does not round. They are also
// the starting limits in CheckImageResolution, chosen so that no whole resolution lies beyond
// them.
constexpr double kLowestLimit = -2147483648.0;
constexpr double kHighestLimit = 2147483647.0;

// The whole part of a value as a 32-bit number; the lowest one for a value
// that does not fit (NaN included).
int32_t WholePart(double inValue) {
    const double whole = std::trunc(inValue);
    // The test is written in the negative because each comparison with NaN is false. Truncation
    // comes first, so 2147483647.9 still fits.
    if (!(whole >= kLowestLimit && whole <= kHighestLimit))
        return std::numeric_limits<int32_t>::min();
    return int32_t(whole);
}

// The holder an item is known by in the report: an image by its image
// number, every other item by its item number.
std::unique_ptr<any_ptr::AbstractPtrHolder> HolderOf(BPageItem& inItem) {
    // The static type of the pointer decides which holder is made, so an image has to be
    // recognised before the general case.
    if (auto* image = dynamic_cast<BImageItem*>(&inItem))
        return any_ptr::MakeHolder(image);
    return any_ptr::MakeHolder(&inItem);
}

} // namespace

bool AJobChecker::SettingSeverity(std::string_view inKey, int32_t& outSeverity) const {
    const CheckSettingValues setting = mSettings.getSetting(ustring(inKey));
    // Without a setting outSeverity keeps the caller's value.
    if (setting.empty())
        return false;
    outSeverity = setting.severity;
    return true;
}

ustring AJobChecker::ColourStyle() const {
    return mSettings.style();
}

ICCProfileIdentity AJobChecker::ProcessProfile() const {
    bool requested = false;
    const ICCProfileRecord& profile = mSettings.getProcessProfile(requested);
    return ICCProfileIdentity(profile.profileID, profile.description, profile.path);
}

void AJobChecker::ReportSimpleProblem(std::string_view inKey, BPageItem& inItem) {
    // The converted key and the pointer select the other overload; passing the arguments on
    // unchanged would call this function again without end.
    ReportSimpleProblem(ustring(inKey), &inItem);
}

void AJobChecker::ReportProblem(std::string_view inKey, BPageItem& inItem,
                                const ustring& inDetail) {
    ReportProblem(ustring(inKey), &inItem, ProblemDetails(ucomposed_string(inDetail)));
}

void AJobChecker::ReportFontProblem(std::string_view inKey, BFont& inFont,
                                    const ustring& inFontName, int32_t inDetailsVariant) {
    ProblemDetails details{ucomposed_string(inFontName)};
    details.alternateText = inDetailsVariant;
    // With no item there is no print-area test, since OutsidePrintArea is false for null. The font
    // itself is attached to the record.
    ReportObjectProblem(ustring(inKey), any_ptr::PtrHolder<BFont>(&inFont), details, nullptr);
}

void AJobChecker::ReportDocumentProblem(std::string_view inKey) {
    AddKey(ustring(inKey));
}

void AJobChecker::CheckPlacedResolution(BPageItem& inItem, std::string_view inTooLowKey,
                                        std::string_view inTooHighKey, double inResolution,
                                        const ustring& inFileName) {
    CheckImageResolution(inItem, ustring(inTooLowKey), ustring(inTooHighKey), inResolution,
                         inFileName);
}

void AJobChecker::CheckImageResolution(BPageItem& ioItem, const ustring& inLowKey,
                                       const ustring& inHighKey, double inResolution,
                                       const ustring& inLabel) {
    // The limit sentence is decided on whole DPI, while the classification and the sort value use
    // the exact resolution.
    const int32_t resolution = WholePart(inResolution);
    for (const bool low : {true, false}) {
        const ustring& key = low ? inLowKey : inHighKey;
        const double start = low ? kLowestLimit : kHighestLimit;
        // If no limit is written here, the starting value stays and no limit sentence is added.
        double limit = start;
        const int level = mSettings.classifyValue(key, inResolution, &limit);
        if (level == 1)
            continue;
        ProblemDetails details(ucomposed_string(inLabel),
                               ucomposed_string(ustring::from_double(inResolution, 2)));
        int32_t crossed = WholePart(limit);
        const bool beyond = low ? resolution < crossed : crossed < resolution;
        // A warning names the limit it crossed: the classification reports
        // the fault limit unless the fix switch is on.
        if (!beyond && level != 4) {
            // Example for the low key with a warning limit of 150 and a fault limit of 100: at
            // 120.5 DPI the classification gives a warning and the limit 100. As 120 is not below
            // 100, the warning limit is fetched, and the sentence names 150.
            const CheckSettingValues setting = mSettings.getSetting(key);
            if (!setting.empty()) {
                // Going back to the start value drops the fault limit, so a setting without a
                // warning limit yields no sentence.
                limit = start;
                if (setting.hasLimit(CheckSettingValues::kWarn))
                    limit = setting.limits[CheckSettingValues::kWarn];
                crossed = WholePart(limit);
            }
        }
        // The comparison is made again because crossed may have changed since beyond was worked
        // out.
        if (low ? resolution < crossed : crossed < resolution) {
            const char* sentence = low ? (level == 4 ? "It shall not be less than %0 DPI."
                                                     : "It should not be less than %0 DPI.")
                                       : (level == 4 ? "It shall be no more than %0 DPI."
                                                     : "It should be no more than %0 DPI.");
            details.itemValue = ucomposed_string(ustring(sentence));
            details.itemValue.add_argument(ustring::from_double(limit, 2));
        }
        details.severity = level;
        details.hasSortValue = true;
        details.sortValue = inResolution;
        // The finding goes straight to the problem list, without the print-area handling of
        // ReportProblem. A null record means there is nothing to attach to, and the temporary
        // holder lives only until this statement ends.
        if (ProblemRecord* record = mProblems.AddProblem(key, details))
            record->AddObject(*HolderOf(ioItem));
    }
}
