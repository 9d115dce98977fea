// FBI: the trim, bleed and media checks of one page and of a two-page
// spread.
#include "Analyse/FBI.h"

#include <cmath>

using pagebox::FirstSet;
using pagebox::SameBox;
using pagebox::SameSize;

namespace {

// Result states of a trim or bleed box on the page.
enum class BoxState { kRemoved, kMissing, kPresent };

BoxState StateOf(const Rect2D& inBox, bool inRemoved) {
    if (inBox.is_unset())
        return BoxState::kMissing;
    return inRemoved ? BoxState::kRemoved : BoxState::kPresent;
}

// The media box holds the required one within the tolerance; a required
// box without area is never held.
bool MediaHolds(const Rect2D& inMedia, const Rect2D& inRequired) {
    if (inRequired.width == 0 || inRequired.height == 0)
        return false;
    return inMedia.left() <= inRequired.left() + kBoxTolerance &&
           inMedia.bottom() <= inRequired.bottom() + kBoxTolerance &&
           inMedia.right() > inRequired.right() - kBoxTolerance &&
           inMedia.top() > inRequired.top() - kBoxTolerance;
}

} // namespace

void FBI::CheckTrimAndBleedBoxes(bool inFix, int32_t inPage, Rect2D& outTrimBox,
                                 Rect2D& outBleedBox, Rect2D& outMediaBox,
                                 ProblemListAccess& ioAccess) const {
    const PageBoxRecord& page = Record(inPage);
    const Rect2D trim = RequiredTrimBoxOf(page);
    CheckBoxesOf(inFix, page, trim, RequiredBleedBoxOf(trim, page), outTrimBox, outBleedBox,
                 outMediaBox, ioAccess);
}

void FBI::CheckSpreadBoxes(bool inFix, Rect2D& outTrimBox, Rect2D& outBleedBox, Rect2D& outMediaBox,
                           ProblemListAccess& ioAccess) const {
    const PageBoxRecord& first = Record(0);
    const Rect2D& secondTrim = Record(1).TrimBox;
    const double w1 = secondTrim.is_unset() ? 0.0 : std::fabs(secondTrim.width);
    PageBoxRecord spread = first;
    spread.ArtBox = Rect2D::unset();
    // Only boxes the left page has are widened: widening an unset box would
    // give it an infinite origin, and a missing trim box of the spread must
    // stay missing.
    for (Rect2D* box : {&spread.MediaBox, &spread.CropBox, &spread.BleedBox, &spread.TrimBox})
        if (!box->is_unset())
            box->width += w1;
    // The required trim is placed on the spread's boxes: placed on the left
    // page alone it would stand half a spread to the left.
    const Rect2D trim = RequiredTrimBoxOf(spread);
    const Rect2D bleed = RequiredBleedBoxOf(trim, spread);
    CheckBoxesOf(inFix, spread, trim, bleed, outTrimBox, outBleedBox, outMediaBox, ioAccess);
}

void FBI::CheckBoxesOf(bool inFix, const PageBoxRecord& inPage, const Rect2D& inTrim,
                       const Rect2D& inBleed, Rect2D& outTrimBox, Rect2D& outBleedBox,
                       Rect2D& outMediaBox, ProblemListAccess& ioAccess) const {
    outTrimBox = inPage.TrimBox;
    outBleedBox = inPage.BleedBox;
    outMediaBox = inPage.MediaBox;
    // A page whose media box is damaged (or a page that does not exist) has
    // nothing to measure against; its record says which box is damaged.
    if (!inPage.HasMediaBox())
        return;
    const double offset = PrinterMarkOffset();
    const double size = PrinterMarkSize();

    // Required trim and bleed: without bleed and printer marks the page
    // needs no more than what its own trim (else crop, else media) box
    // shows of the required trim.
    Rect2D requiredTrim = inTrim;
    Rect2D requiredBleed = inBleed;
    if (SameBox(inBleed, inTrim) && size == 0) {
        Rect2D shown = inTrim;
        shown.intersect(FirstSet({inPage.TrimBox, inPage.CropBox, inPage.MediaBox}));
        // A required trim beside the page keeps its own place.
        if (!shown.is_empty())
            requiredTrim = requiredBleed = shown;
    }
    Rect2D requiredMedia = requiredBleed;
    if (offset != 0 && size != 0)
        requiredMedia.inset(-(offset + size), -(offset + size));
    const Rect2D maximumMedia = HasDestinations() ? requiredMedia : Rect2D::unset();

    bool trimFix = false;
    bool bleedFix = false;
    if (!inPage.TrimBox.is_unset()) {
        trimFix = inFix && ioAccess.FixRequested("TrimBoxDetected");
        ioAccess.Report("TrimBoxDetected", inPage.TrimBox, trimFix);
    }
    if (!inPage.BleedBox.is_unset()) {
        bleedFix = inFix && ioAccess.FixRequested("BleedBoxDetected");
        ioAccess.Report("BleedBoxDetected", inPage.BleedBox, bleedFix);
    }
    const bool marksFix = inFix && ioAccess.FixRequested("PrinterMarksNotSet");

    switch (StateOf(inPage.TrimBox, trimFix)) {
    case BoxState::kMissing: {
        const bool fixed = marksFix || (inFix && ioAccess.FixRequested("MissingTrimBox"));
        if (fixed)
            outTrimBox = requiredTrim;
        ioAccess.Report(
            "MissingTrimBox",
            FirstSet({outTrimBox, inPage.ArtBox, inPage.BleedBox, inPage.CropBox, inPage.MediaBox}),
            fixed);
        break;
    }
    case BoxState::kPresent:
        if (SameSize(outTrimBox, requiredTrim)) {
            outTrimBox = requiredTrim;
        } else {
            const bool fixed = marksFix || (inFix && ioAccess.FixRequested("IncorrectTrimBox"));
            if (fixed)
                outTrimBox = requiredTrim;
            ioAccess.Report("IncorrectTrimBox", outTrimBox, fixed);
        }
        break;
    case BoxState::kRemoved:
        outTrimBox = Rect2D::unset();
        break;
    }

    switch (StateOf(inPage.BleedBox, bleedFix)) {
    case BoxState::kMissing: {
        const bool fixed = inFix && ioAccess.FixRequested("MissingBleedBox");
        if (fixed)
            outBleedBox = requiredBleed;
        ioAccess.Report("MissingBleedBox",
                        FirstSet({outBleedBox, outTrimBox, inPage.TrimBox, inPage.ArtBox,
                                  inPage.CropBox, inPage.MediaBox}),
                        fixed);
        break;
    }
    case BoxState::kPresent: {
        // A bleed box that only repeats the trim (else art) box is right
        // when no bleed is required either.
        const Rect2D& pageTrim = inPage.TrimBox.is_unset() ? inPage.ArtBox : inPage.TrimBox;
        if (SameSize(outBleedBox, requiredBleed) ||
            (SameSize(inPage.BleedBox, pageTrim) && SameSize(requiredBleed, requiredTrim))) {
            outBleedBox = requiredBleed;
        } else {
            const bool fixed = inFix && ioAccess.FixRequested("IncorrectBleedBox");
            if (fixed)
                outBleedBox = requiredBleed;
            ioAccess.Report("IncorrectBleedBox", outBleedBox, fixed);
        }
        break;
    }
    case BoxState::kRemoved:
        outBleedBox = Rect2D::unset();
        break;
    }

    if (std::fabs(requiredMedia.width) - kBoxTolerance > std::fabs(outMediaBox.width) ||
        std::fabs(requiredMedia.height) - kBoxTolerance > std::fabs(outMediaBox.height)) {
        const bool fixed = marksFix || (inFix && ioAccess.FixRequested("MediaSmallerThanRequired"));
        if (fixed)
            outMediaBox = requiredMedia;
        ioAccess.Report("MediaSmallerThanRequired", outMediaBox, fixed);
    } else if (!maximumMedia.is_unset() &&
               (std::fabs(outMediaBox.width) > std::fabs(maximumMedia.width) + kBoxTolerance ||
                std::fabs(outMediaBox.height) > std::fabs(maximumMedia.height) + kBoxTolerance)) {
        const bool fixed = inFix && ioAccess.FixRequested("MediaLargerThanRequired");
        if (fixed)
            outMediaBox = maximumMedia;
        ioAccess.Report("MediaLargerThanRequired", outMediaBox, fixed);
    }

    if (MediaHolds(inPage.MediaBox, requiredMedia) ||
        ioAccess.FixRequested("MediaSmallerThanRequired"))
        return;
    const bool fixed = inFix && ioAccess.FixRequested("MediaTooSmall");
    if (fixed)
        outMediaBox = requiredMedia;
    ioAccess.Report("MediaTooSmall", outMediaBox, fixed);
}
