// FBI: reading the boxes, the job's requirements (trim, bleed, type area,
// printer marks), the art-box and crop-box checks and the alignment of the
// produced boxes. The trim, bleed and media checks are in FBIBoxes.cpp.
#include "Analyse/FBI.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "utils/log/Logger.h"

#include <cmath>
#include <utility>

using pagebox::CentreOn;
using pagebox::FirstSet;
using pagebox::SameBox;
using pagebox::SameOrigin;
using pagebox::SameSize;

namespace {

// One point is 1/72 inch and one inch 25.4 mm, so a point is about 0.3528 mm.
constexpr double kPointsToMillimetres = 25.4 / 72.0;

// Record hands this out by reference for an index outside the document, so it has to outlive every
// call and stay unmodified.
const PageBoxRecord kNoPage;

void LogTolerances() {
    TS_LOG_INFO("FBI::FBI") << "boxes will be rounded at " << 1.0 / 1024.0 << " pt or "
                            << kPointsToMillimetres / 1024.0 << " mm";
    // The millimetre figure is worked out from a literal 1/64 and does not follow kBoxTolerance; a
    // change to the constant needs one here too.
    TS_LOG_INFO("FBI::FBI") << "comparison will be approximated at " << kBoxTolerance << " pt or "
                            << kPointsToMillimetres / 64.0 << " mm";
}

// A setting's note and warn when both are set, finite, in range and
// positive.
bool PositiveNoteAndWarn(const PageBoxSetting& inSetting) {
    return inSetting.HasNoteAndWarn() && SoundLength(inSetting.note) > 0 &&
           SoundLength(inSetting.warn) > 0;
}

} // namespace

// ---- problem list access ---------------------------------------------------------

void FBI::ProblemListAccess::Report(const ustring&, const Rect2D&, bool) {}

bool FBI::ProblemListAccess::FixRequested(const ustring& inResultKey) const {
    const PageBoxSetting setting = mSettings.getSetting(inResultKey);
    return setting.HasName() && setting.fix;
}

// ---- construction ------------------------------------------------------------------

FBI::FBI(LPdfPDFDoc& inDoc, PageBoxSettings& inSettings) : mSettings(inSettings) {
    LogTolerances();
    LPdfCatalog* catalog = inDoc.GetCatalog();
    // A document without a catalog gives an analyser with no pages. The loop below then never
    // runs, so it needs no null test of its own.
    const int32_t count = catalog ? catalog->GetPageCount() : 0;
    // The count is held to the number of objects of the file by the catalog.
    mRecords.reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        const LPdfPage* page = catalog->GetPageAt(i);
        // A page that cannot be had still gets an empty record; skipping it would shift the index
        // of all later pages.
        mRecords.push_back(page ? ReadPageBoxRecord(*page) : PageBoxRecord());
    }
}

FBI::FBI(std::vector<PageBoxRecord> inRecords, PageBoxSettings& inSettings)
    : mRecords(std::move(inRecords)), mSettings(inSettings) {
    LogTolerances();
}

const PageBoxRecord& FBI::Record(int32_t inPage) const {
    if (inPage < 0 || size_t(inPage) >= mRecords.size())
        return kNoPage;
    // The reference points into mRecords and is valid only as long as the analyser lives.
    return mRecords[size_t(inPage)];
}

// ---- requirements ------------------------------------------------------------------

bool FBI::HasDestinations() const {
    const PageBoxTicket* ticket = Ticket();
    return ticket != nullptr && ticket->destinationCount() > 0;
}

Rect2D FBI::RequiredTrimBox(int32_t inPage) const {
    return RequiredTrimBoxOf(Record(inPage));
}

// The size comes from the ticket, else from "Setting_TrimSize", else from the page itself. The
// position comes from the page in each case, through the centring at the end.
Rect2D FBI::RequiredTrimBoxOf(const PageBoxRecord& inPage) const {
    const PageBoxTicket* ticket = Ticket();
    Rect2D trim = ticket ? SoundBoxOrUnset(ticket->getTrimBox()) : Rect2D::unset();
    const Rect2D page = FirstSet({inPage.TrimBox, inPage.BleedBox, inPage.MediaBox});
    if (trim.is_unset()) {
        // An unnamed setting, or one with a missing, unsound or non-positive length, is passed
        // over and the page's own box is used. A warn of 595 and a note of 842 give a box 595 wide
        // and 842 high.
        const PageBoxSetting size = Setting("Setting_TrimSize");
        if (size.HasName() && PositiveNoteAndWarn(size)) {
            // The setting gives the width as "warn" and the height as "note".
            trim = Rect2D(0, 0, size.warn, size.note);
            trim.snap_1024();
        } else {
            trim = page;
        }
    }
    // A trim 595 wide on a page box that starts at x = 10 and is 615 wide ends up at x = 10 + (615
    // - 595) / 2 = 20.
    CentreOn(trim, page);
    return trim;
}

Rect2D FBI::RequiredBleedBox(const Rect2D& inRequiredTrim, int32_t inPage) const {
    return RequiredBleedBoxOf(inRequiredTrim, Record(inPage));
}

// Tries the ticket's bleed box, then, with destinations, "Setting_OptimumBleed", and last the
// page's own bleed box. The first source that applies decides alone.
Rect2D FBI::RequiredBleedBoxOf(const Rect2D& inRequiredTrim, const PageBoxRecord& inPage) const {
    const PageBoxTicket* ticket = Ticket();
    Rect2D bleed = ticket ? SoundBoxOrUnset(ticket->getBleedBox()) : Rect2D::unset();
    if (!bleed.is_unset()) {
        CentreOn(bleed, inRequiredTrim);
        return bleed;
    }
    if (HasDestinations()) {
        const PageBoxSetting optimum = Setting("Setting_OptimumBleed");
        if (optimum.HasName() && optimum.HasNoteAndWarn()) {
            // If the lengths are not both positive, the bleed stays equal to the trim, which means
            // no bleed is required. The page's own bleed box is not consulted in that case.
            bleed = inRequiredTrim;
            // "note" is the bleed left and right, "warn" at bottom and top.
            if (!bleed.is_unset() && PositiveNoteAndWarn(optimum)) {
                // Negative insets enlarge the box on both sides: a 100 by 200 trim with note 9 and
                // warn 6 becomes 118 by 212.
                bleed.inset(-optimum.note, -optimum.warn);
                bleed.snap_1024();
            }
            return bleed;
        }
    }
    const Rect2D page = inPage.BleedBox.is_unset() ? inRequiredTrim : inPage.BleedBox;
    // With only one of the two boxes set, that one is the answer; with neither, the result is
    // unset.
    if (page.is_unset() || inRequiredTrim.is_unset())
        return page.is_unset() ? inRequiredTrim : page;
    bleed = page;
    // The union keeps the required bleed from falling inside the trim: a trim from 0 to 100 and a
    // page bleed from 5 to 110 give 0 to 110.
    bleed.unite(inRequiredTrim);
    return bleed;
}

bool FBI::BleedRequired(int32_t inPage) const {
    const Rect2D trim = RequiredTrimBox(inPage);
    return !SameBox(RequiredBleedBox(trim, inPage), trim);
}

Rect2D FBI::TypeAreaBox() const {
    const PageBoxTicket* ticket = Ticket();
    return ticket ? SoundBoxOrUnset(ticket->getTypeAreaBox()) : Rect2D::unset();
}

double FBI::PrinterMarkOffset() const {
    return PrinterMark(true);
}

double FBI::PrinterMarkSize() const {
    return PrinterMark(false);
}

// Once the ticket has destinations they alone decide: if all their values are 0 the result is 0,
// and the settings are not tried.
double FBI::PrinterMark(bool inOffset) const {
    if (HasDestinations()) {
        // HasDestinations has already ruled out a null ticket, so the dereference depends on that
        // test staying in front.
        const PageBoxTicket& ticket = *Ticket();
        const uint64_t count = ticket.destinationCount();
        for (uint64_t i = 0; i < count; ++i) {
            const double value =
                SoundLength(inOffset ? ticket.printerMarkOffset(i) : ticket.printerMarkSize(i));
            // The first non-zero value wins, so offsets of 0 and 6 give 6. Offset and size are
            // searched in separate calls and may come from different destinations.
            if (value != 0)
                return value;
        }
        return 0;
    }
    // The marks setting counts only while the missing marks are to be fixed. This looks at the
    // setting's fix flag alone, so it also applies to calls that only check.
    const PageBoxSetting notSet = Setting("PrinterMarksNotSet");
    if (!notSet.HasName() || !notSet.fix)
        return 0;
    const PageBoxSetting marks = Setting("Setting_PrinterMarks");
    if (!marks.HasName())
        return 0;
    // In this setting "note" holds the offset and "warn" the size.
    if (inOffset)
        return marks.noteNotSet ? 0 : SoundLength(marks.note);
    return marks.warnNotSet ? 0 : SoundLength(marks.warn);
}

// ---- art and crop boxes ------------------------------------------------------------

void FBI::CheckArtBox(bool inFix, int32_t inPage, Rect2D& outArtBox,
                      ProblemListAccess& ioAccess) const {
    const PageBoxRecord& page = Record(inPage);
    outArtBox = page.ArtBox;
    if (outArtBox.is_unset())
        return;
    const bool fixed = inFix && ioAccess.FixRequested("ArtBoxDetected");
    if (fixed)
        outArtBox = Rect2D::unset();
    // Reports the page's own box, because outArtBox is already unset when the fix was applied.
    ioAccess.Report("ArtBoxDetected", page.ArtBox, fixed);
}

void FBI::CheckCropBox(bool inFix, int32_t inPage, const Rect2D& inTargetMedia, Rect2D& outCropBox,
                       ProblemListAccess& ioAccess) const {
    CheckCropBoxOf(inFix, Record(inPage), false, inTargetMedia, outCropBox, ioAccess);
}

void FBI::CheckSpreadCropBox(bool inFix, const Rect2D& inTargetMedia, Rect2D& outCropBox,
                             ProblemListAccess& ioAccess) const {
    // For a spread the boxes are compared by size alone, and a different origin is not a
    // deviation.
    CheckCropBoxOf(inFix, Record(0), true, inTargetMedia, outCropBox, ioAccess);
}

void FBI::CheckCropBoxOf(bool inFix, const PageBoxRecord& inPage, bool inSizesOnly,
                         const Rect2D& inTargetMedia, Rect2D& outCropBox,
                         ProblemListAccess& ioAccess) const {
    outCropBox = inPage.CropBox;
    if (outCropBox.is_unset())
        return;
    if (inFix && ioAccess.FixRequested("CropBoxDetected")) {
        // Reported before the box is cleared, so that the finding still carries the box that was
        // removed.
        ioAccess.Report("CropBoxDetected", outCropBox, true);
        outCropBox = Rect2D::unset();
        return;
    }
    // Its presence is reported even if the box turns out right; "CropBoxIncorrect" may follow as a
    // second finding.
    ioAccess.Report("CropBoxDetected", outCropBox, false);
    // Without a media box to aim at there is nothing to compare with, and
    // nothing a fix could write.
    if (inTargetMedia.is_unset())
        return;
    const auto same = [inSizesOnly](const Rect2D& inA, const Rect2D& inB) {
        return inSizesOnly ? SameSize(inA, inB) : SameBox(inA, inB);
    };
    if (same(outCropBox, inTargetMedia))
        return;
    // A crop box that only repeats the media box follows the media box.
    if (inFix && same(outCropBox, inPage.MediaBox)) {
        // Done without a report: if crop and media are both 600 by 800 and the target is 620 by
        // 820, the crop silently becomes 620 by 820.
        outCropBox = inTargetMedia;
        return;
    }
    const bool fixed = inFix && ioAccess.FixRequested("CropBoxIncorrect");
    if (fixed)
        outCropBox = inTargetMedia;
    // After a fix the finding carries the target box, otherwise the page's crop box.
    ioAccess.Report("CropBoxIncorrect", outCropBox, fixed);
}

// ---- alignment ---------------------------------------------------------------------

namespace {

void CopyOriginWhenNear(Rect2D& ioBox, const Rect2D& inTo) {
    if (!ioBox.is_unset() && !inTo.is_unset() && SameOrigin(ioBox, inTo)) {
        ioBox.x = inTo.x;
        ioBox.y = inTo.y;
    }
}

// Takes over the size only; the origin stays, so a box of equal size elsewhere on the page is not
// moved.
void CopySizeWhenNear(Rect2D& ioBox, const Rect2D& inTo) {
    if (!ioBox.is_unset() && !inTo.is_unset() && SameSize(ioBox, inTo)) {
        ioBox.width = inTo.width;
        ioBox.height = inTo.height;
    }
}

} // namespace

void FBI::AlignBoxes(Rect2D& ioMedia, Rect2D& ioBleed, Rect2D& ioTrim, Rect2D& ioCrop) {
    // The order is the priority for the origin snap: media is tried first, crop last.
    Rect2D* boxes[4] = {&ioMedia, &ioBleed, &ioTrim, &ioCrop};
    // Origin snap: the first box that starts at (0, 0) within the tolerance
    // moves there exactly, and the others move with it.
    for (Rect2D* anchor : boxes) {
        if (anchor->is_unset() || !SameOrigin(*anchor, Rect2D(0, 0, 0, 0)))
            continue;
        // Saved before the loop because the anchor is itself among the boxes moved, and its x and
        // y change on the way. With the media at 0.005 and the trim at 10.005, the trim lands at
        // 10.
        const double dx = -anchor->x;
        const double dy = -anchor->y;
        for (Rect2D* box : boxes)
            if (!box->is_unset())
                box->translate(dx, dy);
        anchor->x = 0;
        anchor->y = 0;
        // One move only: a second anchor would shift the boxes again and take the first one off
        // (0, 0).
        break;
    }
    const bool bleedSet = !ioBleed.is_unset();
    // All origins are settled before any size. Within a pass the bleed is matched to the media
    // before trim and crop are matched to the bleed, so they take over its aligned values. The
    // last copy wins: a crop near the trim ends up equal to the trim.
    for (auto copy : {CopyOriginWhenNear, CopySizeWhenNear}) {
        copy(ioBleed, ioMedia);
        copy(ioTrim, ioMedia);
        copy(ioCrop, ioMedia);
        if (bleedSet) {
            copy(ioTrim, ioBleed);
            copy(ioCrop, ioBleed);
        }
        copy(ioCrop, ioTrim);
    }
    // Rounding comes last so that values just made equal are rounded alike and stay equal.
    for (Rect2D* box : boxes)
        if (!box->is_unset())
            box->snap_1024();
}
