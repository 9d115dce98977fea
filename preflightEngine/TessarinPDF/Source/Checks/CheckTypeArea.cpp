// The type-area check: when the ticket gives a type area, it is recorded
// with an area item that shows it centred on the first page, so the user can
// see where it falls.
#include "Analyse/FBI.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"

namespace {

// The first page's trim box, else its bleed box, else its media box; unset
// when the page has none of them.
Rect2D ReferenceBox(const PageBoxRecord& inPage) {
    if (!inPage.TrimBox.is_unset())
        return inPage.TrimBox;
    if (!inPage.BleedBox.is_unset())
        return inPage.BleedBox;
    return inPage.MediaBox;
}

} // namespace

void AJobChecker::CheckTypeArea() {
    Rect2D area = mBoxes.TypeAreaBox();
    if (area.is_unset())
        return;
    // Without a first page (or with one whose boxes are all damaged) there
    // is nothing to centre on, and an unset box would move the area to
    // infinity.
    if (mBoxes.PageCount() == 0)
        return;
    const Rect2D reference = ReferenceBox(mBoxes.Record(0));
    if (reference.is_unset())
        return;
    area.x += (reference.x + reference.width / 2) - (area.x + area.width / 2);
    area.y += (reference.y + reference.height / 2) - (area.y + area.height / 2);
    ProblemRecord* record = mProblems.AddProblem(checkid::TypeAreaSpecified, ProblemDetails());
    if (record == nullptr)
        return;
    // Made only for a record: every area item is also a page area of the
    // structure report.
    if (BPageItem* item = MakeAreaItem(-2, area, false))
        record->AddObject(any_ptr::PtrHolder<BPageItem>(item));
}
