// FBI: the page-box analyser. It reads the boxes of every page of a
// document once, and then, page by page or for a two-page spread, compares
// them with the trim, bleed and media sizes the job requires (the ticket's
// destinations and the settings "Setting_TrimSize", "Setting_OptimumBleed"
// and "Setting_PrinterMarks"), reports each deviation through a
// ProblemListAccess and computes the boxes a fix would write.
//
// Comparisons tolerate kBoxTolerance; corrected boxes are rounded to
// 1/1024 point by AlignBoxes. The page records never change after
// construction; every check works on copies and writes only its outputs.
//
// No operation fails. Missing boxes, and boxes the file gives damaged (see
// PageBoxRecord.h), are unset; settings and ticket values that are not
// finite are ignored; a page index outside the document gives unset outputs
// and no report. No box that is unset, infinite or without area is ever
// reported or handed out as a correction.
//
// The settings list is borrowed and must outlive the analyser. One thread
// at a time.
#pragma once

#include "Analyse/PageBoxGeometry.h"
#include "Analyse/PageBoxJob.h"
#include "Analyse/PageBoxRecord.h"

#include <cstdint>
#include <vector>

class LPdfPDFDoc;

class FBI {
  public:
    // Where the box checks report what they find. The base records nothing;
    // the checks and the fixer pass their own.
    class ProblemListAccess {
      public:
        explicit ProblemListAccess(PageBoxSettings& inSettings) : mSettings(inSettings) {}
        virtual ~ProblemListAccess() = default;
        ProblemListAccess(const ProblemListAccess&) = delete;
        ProblemListAccess& operator=(const ProblemListAccess&) = delete;

        // One finding of the page or spread at hand: the result key, the box
        // it concerns and whether the fix was applied to the outputs.
        virtual void Report(const ustring& inResultKey, const Rect2D& inBox, bool inFixed);

        // The key has a setting with a name and its fix flag set.
        bool FixRequested(const ustring& inResultKey) const;

      protected:
        PageBoxSettings& mSettings;
    };

    // Reads every page's boxes; library failures while pages are read are
    // not caught.
    FBI(LPdfPDFDoc& inDoc, PageBoxSettings& inSettings);
    // An analyser over records made elsewhere (the fixer's copies, tests).
    FBI(std::vector<PageBoxRecord> inRecords, PageBoxSettings& inSettings);
    FBI(const FBI&) = delete;
    FBI& operator=(const FBI&) = delete;

    int32_t PageCount() const { return int32_t(mRecords.size()); }
    // The record of page inPage; a record with every box unset when the
    // index is outside the document.
    const PageBoxRecord& Record(int32_t inPage) const;

    // The trim box the job requires on the page, centred on the page's own
    // trim (else bleed, else media) box; unset when neither the job nor the
    // page gives one.
    Rect2D RequiredTrimBox(int32_t inPage) const;
    // The bleed box the job requires around the required trim.
    Rect2D RequiredBleedBox(const Rect2D& inRequiredTrim, int32_t inPage) const;
    // False when the required bleed box is the required trim box.
    bool BleedRequired(int32_t inPage) const;
    // The ticket's type-area box; unset when it gives none.
    Rect2D TypeAreaBox() const;
    // Printer-mark margins in points, from the destinations, else from
    // "Setting_PrinterMarks" when "PrinterMarksNotSet" is to be fixed.
    double PrinterMarkOffset() const;
    double PrinterMarkSize() const;

    // inFix: this call may apply fixes (the fixer); a fix is applied to an
    // output only when the key's setting asks for it as well.
    void CheckArtBox(bool inFix, int32_t inPage, Rect2D& outArtBox,
                     ProblemListAccess& ioAccess) const;
    // inTargetMedia: the media box produced by CheckTrimAndBleedBoxes; when
    // it is unset the crop box is only reported as present.
    void CheckCropBox(bool inFix, int32_t inPage, const Rect2D& inTargetMedia, Rect2D& outCropBox,
                      ProblemListAccess& ioAccess) const;
    void CheckSpreadCropBox(bool inFix, const Rect2D& inTargetMedia, Rect2D& outCropBox,
                            ProblemListAccess& ioAccess) const;
    void CheckTrimAndBleedBoxes(bool inFix, int32_t inPage, Rect2D& outTrimBox, Rect2D& outBleedBox,
                                Rect2D& outMediaBox, ProblemListAccess& ioAccess) const;
    // Pages 0 and 1 as one spread: page 0's boxes (those it has) widened by
    // the width of page 1's trim box, the required trim and bleed placed on
    // the spread's boxes.
    void CheckSpreadBoxes(bool inFix, Rect2D& outTrimBox, Rect2D& outBleedBox, Rect2D& outMediaBox,
                          ProblemListAccess& ioAccess) const;

    // Makes near-equal origins and sizes of the four boxes exactly equal,
    // moves them together onto (0, 0) when one starts within the tolerance
    // of it, and rounds them to 1/1024 point. Bleed, trim and crop may be
    // unset and stay so.
    static void AlignBoxes(Rect2D& ioMedia, Rect2D& ioBleed, Rect2D& ioTrim, Rect2D& ioCrop);

  private:
    const PageBoxTicket* Ticket() const { return mSettings.ticket(); }
    bool HasDestinations() const;
    PageBoxSetting Setting(const char* inKey) const { return mSettings.getSetting(inKey); }
    Rect2D RequiredTrimBoxOf(const PageBoxRecord& inPage) const;
    Rect2D RequiredBleedBoxOf(const Rect2D& inRequiredTrim, const PageBoxRecord& inPage) const;
    double PrinterMark(bool inOffset) const;
    void CheckCropBoxOf(bool inFix, const PageBoxRecord& inPage, bool inSizesOnly,
                        const Rect2D& inTargetMedia, Rect2D& outCropBox,
                        ProblemListAccess& ioAccess) const;
    void CheckBoxesOf(bool inFix, const PageBoxRecord& inPage, const Rect2D& inTrim,
                      const Rect2D& inBleed, Rect2D& outTrimBox, Rect2D& outBleedBox,
                      Rect2D& outMediaBox, ProblemListAccess& ioAccess) const;

    std::vector<PageBoxRecord> mRecords;
    PageBoxSettings& mSettings;
};
