// The page-box checks by page group: the page-box analyser runs once per
// group of pages with exactly the same boxes and rotation (or once for a
// two-page spread when a destination wants spreads), its findings go to the
// pages of the group, and the checker keeps the rectangles it settled on.
#include "Analyse/FBI.h"
#include "Checks/AJobChecker.h"
#include "Checks/BoxProblemBuilder.h"
#include "Checks/CheckIdentifiers.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"

#include <bit>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace {

struct PageGroup {
    PageBoxRecord record;
    std::set<int32_t> pages;
};

// Groups keyed by the record's bytes: the five boxes (media, crop, bleed,
// trim, art) as x, y, width, height in little-endian IEEE doubles, then the
// rotation as a little-endian 32-bit integer. std::string compares its
// bytes as unsigned values, so the map's order is that byte order: two
// pages share a group only when every bit agrees, and the group that sorts
// last leaves its rectangles in the checker.
using PageGroups = std::map<std::string, PageGroup>;

void AppendLittleEndian(std::string& ioKey, uint64_t inValue, int inBytes) {
    for (int i = 0; i < inBytes; ++i)
        ioKey.push_back(char(uint8_t(inValue >> (8 * i))));
}

std::string GroupKey(const PageBoxRecord& inRecord) {
    std::string key;
    key.reserve(5 * 4 * 8 + 4);
    for (const Rect2D* box : {&inRecord.MediaBox, &inRecord.CropBox, &inRecord.BleedBox,
                              &inRecord.TrimBox, &inRecord.ArtBox})
        for (double value : {box->x, box->y, box->width, box->height})
            AppendLittleEndian(key, std::bit_cast<uint64_t>(value), 8);
    AppendLittleEndian(key, uint32_t(inRecord.Rotate), 4);
    return key;
}

PageGroups GroupPages(const FBI& inBoxes) {
    PageGroups groups;
    for (int32_t page = 0; page < inBoxes.PageCount(); ++page) {
        const PageBoxRecord& record = inBoxes.Record(page);
        PageGroup& group = groups[GroupKey(record)];
        if (group.pages.empty())
            group.record = record;
        group.pages.insert(page);
    }
    return groups;
}

// One group, or two whose rotations agree, which both have a trim box and
// whose trim, bleed, crop and media boxes agree in size within 1/64 pt (an
// unset box counts as 0 by 0).
bool IsMatchingSpread(const PageGroups& inGroups) {
    if (inGroups.size() == 1)
        return true;
    if (inGroups.size() != 2)
        return false;
    const PageBoxRecord& a = inGroups.begin()->second.record;
    const PageBoxRecord& b = std::next(inGroups.begin())->second.record;
    return a.Rotate == b.Rotate && !a.TrimBox.is_unset() && !b.TrimBox.is_unset() &&
           pagebox::SameSize(a.TrimBox, b.TrimBox) && pagebox::SameSize(a.BleedBox, b.BleedBox) &&
           pagebox::SameSize(a.CropBox, b.CropBox) && pagebox::SameSize(a.MediaBox, b.MediaBox);
}

// "PDFRotated" on the record's media box for the pages (the whole document
// when the set is empty); the fix's alternate text when it is to be fixed.
void CheckPageRotation(AJobChecker& ioChecker, const PageBoxRecord& inRecord,
                       const std::set<int32_t>& inPages) {
    if (inRecord.Rotate == 0)
        return;
    ProblemRecord* record =
        ioChecker.ReportAreaProblem(checkid::PDFRotated, inPages, inRecord.MediaBox);
    if (record == nullptr)
        return;
    const CheckSettingValues setting = ioChecker.Settings().getSetting(checkid::PDFRotated);
    if (!setting.empty() && setting.fix != 0)
        record->setAlternateText(1);
}

} // namespace

void AJobChecker::CheckSize() {
    CheckSize(RequiresDPSFiles());
}

void AJobChecker::CheckSize(bool inSpreadFiles) {
    mMediaRect = Rect2D::unset();
    mTrimRect = Rect2D::unset();
    mBleedRect = Rect2D::unset();
    EnginePageBoxSettings boxSettings(mSettings);
    const PageGroups groups = GroupPages(mBoxes);
    if (groups.empty())
        return;
    Rect2D art;
    Rect2D crop;
    if (inSpreadFiles) {
        if (mBoxes.PageCount() == 2 && IsMatchingSpread(groups)) {
            const std::set<int32_t> document;
            BoxProblemBuilder builder(*this, boxSettings, document);
            // The art box of each page of the spread (its group's first page).
            for (const auto& [key, group] : groups)
                mBoxes.CheckArtBox(mInitialRun, *group.pages.begin(), art, builder);
            mBoxes.CheckSpreadBoxes(mInitialRun, mTrimRect, mBleedRect, mMediaRect, builder);
            mBoxes.CheckSpreadCropBox(mInitialRun, mMediaRect, crop, builder);
            FBI::AlignBoxes(mMediaRect, mBleedRect, mTrimRect, crop);
            CheckPageRotation(*this, groups.begin()->second.record, document);
            return;
        }
        AddKey(checkid::DoublePageSpread);
    }
    for (const auto& [key, group] : groups) {
        const int32_t first = *group.pages.begin();
        std::set<int32_t> pages = group.pages;
        // A group of every page speaks for the whole document.
        if (int32_t(pages.size()) == mBoxes.PageCount())
            pages.clear();
        BoxProblemBuilder builder(*this, boxSettings, pages);
        mBoxes.CheckArtBox(mInitialRun, first, art, builder);
        mBoxes.CheckTrimAndBleedBoxes(mInitialRun, first, mTrimRect, mBleedRect, mMediaRect,
                                      builder);
        mBoxes.CheckCropBox(mInitialRun, first, mMediaRect, crop, builder);
        FBI::AlignBoxes(mMediaRect, mBleedRect, mTrimRect, crop);
        CheckPageRotation(*this, group.record, pages);
    }
}
