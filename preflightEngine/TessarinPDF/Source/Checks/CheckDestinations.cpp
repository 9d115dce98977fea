// The destination and float checks, and the float rule for one destination.
#include "Analyse/FBI.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/DestinationReaders.h"
#include "Settings/BCheckSettingList.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Bleed or printer marks at a destination leave the ad no room to float.
bool FloatNotAllowedAt(const umessage& inDestination) {
    double marks = 0;
    if (inDestination.get_double("printerMarkSize", 0, marks) && marks > 0)
        return true;
    for (uint64_t side = 0; side < 4; ++side) {
        double bleed = 0;
        if (inDestination.get_double("bleed", side, bleed) && bleed != 0)
            return true;
    }
    return false;
}

// A text from the ticket as the argument of a composed text, so that a '%'
// in it is never taken for a placeholder.
ucomposed_string Plain(const ustring& inText) {
    ucomposed_string text(ustring("%0"));
    text.add_argument(inText);
    return text;
}

} // namespace

void AJobChecker::CheckDestinations() {
    if (TicketDestinationCount(mSettings.boundProfile()) == 0) {
        mProblems.AddKey(checkid::NoDestination);
        return;
    }
    std::set<ustring> texts;
    if (mSettings.checkSettingConflicts(texts))
        return;
    // A key whose description has no conflict text names nothing.
    texts.erase(ustring());
    if (texts.empty()) {
        mProblems.AddKey(checkid::DestinationSettingsConflict);
        return;
    }
    for (const ustring& text : texts) {
        ProblemDetails details{ucomposed_string(text)};
        details.alwaysGroup = true;
        mProblems.AddProblem(checkid::DestinationSettingsConflict, details);
    }
}

void AJobChecker::CheckFloat() {
    // A document without pages, or whose first page has no sound box, has
    // nothing to measure the booked space against.
    if (mBoxes.PageCount() < 1)
        return;
    if (mBoxes.BleedRequired(0) || mBoxes.PrinterMarkSize() > 0)
        return;
    const PageBoxRecord& firstPage = mBoxes.Record(0);
    const Rect2D& pageBox = firstPage.TrimBox.is_unset() ? firstPage.MediaBox : firstPage.TrimBox;
    if (pageBox.is_unset())
        return;
    const std::vector<std::shared_ptr<const umessage>> destinations =
        TicketDestinations(mSettings.boundProfile());
    if (destinations.empty())
        return;

    const double pageWidth = std::fabs(pageBox.width);
    const double pageHeight = std::fabs(pageBox.height);
    double largestLR = 0;
    double largestTB = 0;
    for (const auto& destination : destinations) {
        largestLR = std::max(largestLR, (DestinationWidth(*destination) - pageWidth) / 2);
        largestTB = std::max(largestTB, (DestinationDepth(*destination) - pageHeight) / 2);
    }
    for (const auto& destination : destinations) {
        CheckFloatAt(pageBox, checkid::FloatLR, (DestinationWidth(*destination) - pageWidth) / 2,
                     largestLR, *destination);
        CheckFloatAt(pageBox, checkid::FloatTB, (DestinationDepth(*destination) - pageHeight) / 2,
                     largestTB, *destination);
    }
}

void AJobChecker::CheckFloatAt(const Rect2D& inPageBox, const ustring& inKey, double inFloat,
                               double inLargestFloat, const umessage& inDestination) {
    // Less than a point of float is nothing anyone could see; a value that is
    // not a number is no measurement.
    if (!std::isfinite(inFloat) || inFloat < 1)
        return;
    double limit = 0;
    const int level = mSettings.classifyValueFor(
        inKey, DestinationText(inDestination, "identifier", 0), inFloat, &limit);
    if (level <= 1)
        return;

    const UUnits& units = mSettings.units();
    const ustring unitName = units.name();
    ProblemDetails details(ucomposed_string(units.to_text(inFloat)), ucomposed_string(unitName),
                           ucomposed_string(units.to_text(inLargestFloat)),
                           ucomposed_string(unitName), Plain(DestinationName(inDestination)));
    details.severity = level;
    if (FloatNotAllowedAt(inDestination)) {
        details.severity = 4;
        details.headerValue =
            ucomposed_string(ustring("Float is not allowed at this destination."));
    } else if (level == 4) {
        details.headerValue = ucomposed_string(ustring("The maximum is %0%1."));
        details.headerValue.add_argument(units.to_text(limit));
        details.headerValue.add_argument(unitName);
    }
    // Larger floats sort first.
    details.hasSortValue = true;
    details.sortValue = -inFloat;
    details.alwaysGroup = TicketDestinationCount(mSettings.boundProfile()) >= 2;

    ProblemRecord* record = mProblems.AddProblem(inKey, details);
    if (record == nullptr)
        return;
    // Two bands beside the page, where the float lies.
    const double width = std::fabs(inPageBox.width);
    const double height = std::fabs(inPageBox.height);
    Rect2D bands[2];
    if (inKey == checkid::FloatTB) {
        const double bookedWidth = DestinationWidth(inDestination);
        bands[0] = Rect2D(inPageBox.x, inPageBox.y - inFloat, bookedWidth, inFloat);
        bands[1] = Rect2D(inPageBox.x, inPageBox.y + height, bookedWidth, inFloat);
    } else {
        const double bookedDepth = DestinationDepth(inDestination);
        bands[0] = Rect2D(inPageBox.x - inFloat, inPageBox.y, inFloat, bookedDepth);
        bands[1] = Rect2D(inPageBox.x + width, inPageBox.y, inFloat, bookedDepth);
    }
    for (const Rect2D& band : bands)
        if (BPageItem* item = MakeAreaItem(-2, band, false))
            record->AddObject(any_ptr::PtrHolder<BPageItem>(item));
}
