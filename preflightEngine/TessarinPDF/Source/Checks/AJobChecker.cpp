/*
 * Turns the findings of the checks into problem records and ties each to the page item, colour
 * space or other object concerned. Findings about page items pass through ReportProblem, which
 * also notes whether the item lies outside the print area and may list it under a second,
 * collecting problem; the remaining methods go to mProblems directly. Areas without an item of
 * their own get one from MakeAreaItem. Records hold plain pointers to these items, so mAreaItems
 * has to keep them alive as long as the records.
 */
#include "Checks/AJobChecker.h"

#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/FBI.h"
#include "Checks/CheckIdentifiers.h"
#include "Settings/BCheckSettingList.h"
#include "utils/geom/Matrix2D.h"

AJobChecker::AJobChecker(const umessage& inContext, const UFileSpecCore& inFile, bool inInitialRun,
                         BDocumentStructure& ioState, FBI& inBoxes, ACheckSettingList& ioSettings)
    : mContext(inContext), mFile(inFile), mInitialRun(inInitialRun), mState(ioState),
      mBoxes(inBoxes), mSettings(ioSettings), mProblems(ioSettings, inInitialRun) {}

// The ink-coverage render, the last member, is stopped and joined first;
// the records go before the area items they point to.
AJobChecker::~AJobChecker() = default;

// The setting is looked up on first need and then reused, as this can be asked for every item
// outside the print area.
const CheckSettingValues& AJobChecker::OutOfPrintAreaSetting() const {
    // The settings list stays bound to one profile for the whole run.
    if (!mOutOfPrintArea)
        mOutOfPrintArea = mSettings.getSetting(checkid::OutOfPrintArea);
    return *mOutOfPrintArea;
}

// A missing item counts as inside. An item that touches only the bleed is outside, unless
// mBleedInPrintArea is set.
bool AJobChecker::OutsidePrintArea(const BPageItem* inItem) const {
    return inItem != nullptr && !inItem->overlapsTrim &&
           (!mBleedInPrintArea || !inItem->overlapsBleed);
}

ProblemRecord* AJobChecker::ReportProblem(const ustring& inKey, BPageItem* inItem,
                                          const ProblemDetails& inDetails) {
    const bool outside = OutsidePrintArea(inItem);
    ProblemRecord* record = mProblems.AddOrRaiseProblem(inKey, inDetails, outside);
    // A transparency-group item stands for a form, not for anything the
    // user can point at.
    const bool attach = inItem != nullptr && inItem->kind != kItemTransparencyGroup;
    if (record != nullptr && attach)
        record->AddObject(any_ptr::PtrHolder<BPageItem>(inItem));
    // Problems of severity 4 and above are left out of the collection.
    if (outside && record != nullptr && record->severity() < 4) {
        const CheckSettingValues& area = OutOfPrintAreaSetting();
        if (!area.empty() && area.fix != 0) {
            // Looking for the record first keeps one collecting problem however many items are
            // added. It is created through mProblems and not through ReportProblem, so the
            // collecting problem never collects itself.
            ProblemRecord* collected = mProblems.FindProblem(checkid::OutOfPrintArea, 0);
            if (collected == nullptr)
                collected = mProblems.AddOrRaiseProblem(checkid::OutOfPrintArea, ProblemDetails());
            if (collected != nullptr && attach)
                collected->AddObject(any_ptr::PtrHolder<BPageItem>(inItem));
        }
    }
    return record;
}

ProblemRecord* AJobChecker::ReportSimpleProblem(const ustring& inKey, BPageItem* inItem) {
    return ReportProblem(inKey, inItem, ProblemDetails());
}

// Makes one item and one report per page and returns the record of the last page. Without pages a
// single item with page index -2 is used. An unset area is reported without an object in that
// case, but gives no report at all when pages are named.
ProblemRecord* AJobChecker::ReportAreaProblem(const ustring& inKey,
                                              const std::set<int32_t>& inPages,
                                              const Rect2D& inArea) {
    if (inPages.empty())
        return ReportSimpleProblem(inKey, MakeAreaItem(-2, inArea, false));
    if (inArea.is_unset())
        return nullptr;
    ProblemRecord* last = nullptr;
    for (int32_t page : inPages)
        last = ReportSimpleProblem(inKey, MakeAreaItem(page, inArea, false));
    return last;
}

ProblemRecord* AJobChecker::AddKey(const ustring& inKey) {
    return mProblems.AddKey(inKey);
}

ProblemRecord* AJobChecker::ReportItemProblem(const ustring& inKey,
                                              const any_ptr::AbstractPtrHolder& inObject,
                                              const ucomposed_string& inArgument) {
    ProblemRecord* record = mProblems.AddProblem(inKey, ProblemDetails(inArgument));
    if (record != nullptr)
        record->AddObject(inObject);
    return record;
}

// inItem serves only to decide whether the finding lies outside the print area; the object
// attached to the record is inObject.
bool AJobChecker::ReportObjectProblem(const ustring& inKey,
                                      const any_ptr::AbstractPtrHolder& inObject,
                                      const ProblemDetails& inDetails, const BPageItem* inItem) {
    ProblemRecord* record = mProblems.AddProblem(inKey, inDetails, OutsidePrintArea(inItem));
    if (record == nullptr)
        return false;
    record->AddObject(inObject);
    return true;
}

// The record is added before the colour spaces are searched, so it exists even when none of them
// uses the ink.
ProblemRecord* AJobChecker::ReportInkSpaces(const ustring& inKey, const ProblemDetails& inDetails,
                                            int inInkIndex) {
    ProblemRecord* record = mProblems.AddProblem(inKey, inDetails);
    if (record == nullptr)
        return nullptr;
    std::vector<ustring> spots;
    for (const std::shared_ptr<BColourSpace>& space : mState.colourSpaces) {
        if (!space)
            continue;
        InksUsed flags;
        // The list of spot names is required by the call but not used here; one vector is emptied
        // and reused for all spaces.
        spots.clear();
        space->WhatInksUsed(flags, spots);
        if (flags.At(inInkIndex))
            record->AddObject(any_ptr::PtrHolder<BColourSpace>(space.get()));
    }
    return record;
}

BPageItem* AJobChecker::MakeAreaItem(int32_t inPage, const Rect2D& inRect, bool inOverlapTest) {
    if (inRect.is_unset())
        return nullptr;
    auto item = std::make_shared<BPageItem>();
    // The matrix maps the unit square onto the rectangle: for 100 by 50 at (10, 20), the corner
    // (0, 0) goes to (10, 20) and (1, 1) to (110, 70).
    const tsu::Matrix2D placement(inRect.width, 0, 0, inRect.height, inRect.x, inRect.y);
    item->SetMatrix(&placement);
    item->pageIndex = inPage;
    if (inOverlapTest) {
        // A box that is not set leaves its flag at the item's default, so a page without a TrimBox
        // does not by itself change the result of OutsidePrintArea.
        const PageBoxRecord& page = mBoxes.Record(inPage);
        if (!page.BleedBox.is_unset())
            item->overlapsBleed = inRect.overlaps(page.BleedBox);
        if (!page.TrimBox.is_unset())
            item->overlapsTrim = inRect.overlaps(page.TrimBox);
    }
    mAreaItems.push_back(item);
    return item.get();
}
