/*
 * Reads a PDF's page boxes into a message record and turns its pages into proof sheets.
 * analysePageBoxes fills the record; getProofBoxes combines such a fresh record with the caller's,
 * reading both through readAnalysisBox. renderPDF works from finished plans instead: it changes
 * the open document in memory, page by page, and saves it once at the end. On each page the
 * content is placed first, then the crop marks and last the header, so that the header lies on
 * top.
 */
#include "APDFLAPI/ProofDocument.h"

#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/PageMarks.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "utils/geom/Matrix2D.h"
#include "utils/record/umessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace printServiceUtils {

namespace {

using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_message;

ustring BoxPath(int inPage, const char* inBoxName, int inIndex) {
    return ustring(
        ("pages[" + std::to_string(inPage) + "]/" + inBoxName + "[" + std::to_string(inIndex) + "]")
            .c_str());
}

// Appends x, y, width and height one by one under the same name, so that BoxPath can address them
// by index 0 to 3. A box from 10 to 110 across is stored as x 10 and width 100.
void AddBox(umessage& ioPage, const char* inName, const Rect2D& inBox) {
    for (double value :
         {inBox.left(), inBox.bottom(), inBox.right() - inBox.left(), inBox.top() - inBox.bottom()})
        ioPage.append<double>(inName, type_double, value, true);
}

// The rotation reduced to 0, 90, 180 or 270; anything else counts as 0, as
// viewers draw such pages.
int NormalisedRotation(int64_t inRotate) {
    if (inRotate % 90 != 0)
        return 0;
    // The C++ remainder keeps the sign, so 360 is added before the second one: -90 gives 270, and
    // 450 gives 90.
    return int(((inRotate % 360) + 360) % 360);
}

// From the page's default user space to its visible space: rotated as the
// page is shown, the crop box's visible lower left at the origin.
tsu::Matrix2D VisibleSpace(const Rect2D& inCrop, int inRotate) {
    const double l = inCrop.left(), r = inCrop.right(), b = inCrop.bottom(), t = inCrop.top();
    // The corner that ends up at the visible lower left goes to the origin: for 90 the lower right
    // one, for 180 the upper right, for 270 the upper left. With a crop box of 600 by 800 at 0, 0
    // and a rotation of 90, x becomes y and y becomes 600 - x.
    switch (inRotate) {
    case 90:
        return {0, -1, 1, 0, -b, r};
    case 180:
        return {-1, 0, 0, -1, r, t};
    case 270:
        return {0, 1, -1, 0, t, -l};
    default:
        return {1, 0, 0, 1, -l, -b};
    }
}

// Takes the extremes of all four corners, because a turn changes which corner is the lower left.
// With the 90 degree example above, a box from 10, 20 to 590, 780 becomes one from 20, 10 to 780,
// 590.
Rect2D TransformedBounds(const tsu::Matrix2D& inMatrix, const Rect2D& inBox) {
    double left = HUGE_VAL, right = -HUGE_VAL, bottom = HUGE_VAL, top = -HUGE_VAL;
    for (double x : {inBox.left(), inBox.right()})
        for (double y : {inBox.bottom(), inBox.top()}) {
            const Point2D p = inMatrix.transform_point(Point2D(x, y));
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
        }
    return Rect2D(left, bottom, right - left, top - bottom);
}

apdfl::FixedRect ToFixed(const Rect2D& inBox) {
    return apdfl::rectFromOriginAndSize(inBox.left(), inBox.bottom(), inBox.right() - inBox.left(),
                                        inBox.top() - inBox.bottom());
}

apdfl::FixedMatrix ToFixed(const tsu::Matrix2D& inMatrix) {
    const auto fixed = apdfl::ToFixedPoint;
    apdfl::FixedMatrix m;
    m.a = fixed(inMatrix.a);
    m.b = fixed(inMatrix.b);
    m.c = fixed(inMatrix.c);
    m.d = fixed(inMatrix.d);
    m.h = fixed(inMatrix.tx);
    m.v = fixed(inMatrix.ty);
    return m;
}

// NaN makes comparisons false and would slip through the minima and limits further down, so it has
// to be caught before a box is transformed.
bool Finite(const PageBoxRecord& inBox) {
    return std::isfinite(inBox.x) && std::isfinite(inBox.y) && std::isfinite(inBox.width) &&
           std::isfinite(inBox.height);
}

// renderPDF recognises its own errors by this prefix, so the text here and the one in its catch
// block must stay the same.
[[noreturn]] void Fail(const std::string& inReason) {
    throw std::runtime_error("renderPDF failed: " + inReason);
}

} // namespace

PageBoxRecord readAnalysisBox(const umessage& inRecord, int inPage, const char* inBoxName,
                              const PageBoxRecord& inFallback) {
    if (!inRecord.has_number_at_path(BoxPath(inPage, inBoxName, 3)))
        return inFallback;
    double values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (!inRecord.get_double_at_path(BoxPath(inPage, inBoxName, i), values[i]))
            values[i] = 0;
    return PageBoxRecord{values[0], values[1], values[2], values[3]};
}

bool analysePageBoxes(const std::string& inDocument, const std::string& inPassword,
                      umessage& outRecord) {
    outRecord = umessage();
    apdfl::document doc(UFileSpecCore(inDocument.c_str()), ustring(inPassword.c_str()));
    if (!doc.isOpen())
        return false;
    try {
        LPdfCatalog* catalog = doc.get()->GetCatalog();
        const int32_t count = catalog ? catalog->GetPageCount() : 0;
        for (int32_t i = 0; i < count; ++i) {
            LPdfPage* page = catalog->GetPageAt(i);
            auto record = std::make_shared<umessage>();
            if (page) {
                AddBox(*record, "mediaBox", page->GetMediaBox());
                AddBox(*record, "bleedBox", page->GetBleedBox());
                AddBox(*record, "trimBox", page->GetTrimBox());
                record->append<int>("rotate", type_int, NormalisedRotation(page->GetRotate()));
            }
            // A page that cannot be fetched still gets an empty record, so that an index in
            // "pages" stays the page's index in the document.
            outRecord.append<umessage>("pages", type_message, record, true);
        }
        return count > 0;
    } catch (const std::exception&) {
        outRecord = umessage();
        return false;
    }
}

bool getProofBoxes(const std::string& inDocument, const std::string& inPassword,
                   const umessage& inAnalysis, std::vector<ProofBoxes>& outPages,
                   bool& outMarksPresent) {
    outPages.clear();
    outMarksPresent = false;
    umessage fresh;
    // The fresh analysis runs even when the caller supplies a record, because the page count,
    // media boxes and rotations come from it.
    if (!analysePageBoxes(inDocument, inPassword, fresh))
        return false;
    const umessage& record = inAnalysis.empty() ? fresh : inAnalysis;
    uint64_t count = 0;
    fresh.value_count("pages", count);
    for (uint64_t i = 0; i < count; ++i) {
        const int page = int(i);
        ProofBoxes boxes;
        boxes.media = readAnalysisBox(fresh, page, "mediaBox", PageBoxRecord{});
        // Each box is the fallback of the next: a record with only a bleed box gives a trim box
        // equal to it.
        boxes.bleed = readAnalysisBox(record, page, "bleedBox", boxes.media);
        boxes.trim = readAnalysisBox(record, page, "trimBox", boxes.bleed);
        int rotate = 0;
        fresh.get_int_at_path(ustring(("pages[" + std::to_string(i) + "]/rotate").c_str()), rotate);
        boxes.rotate = rotate;
        outPages.push_back(boxes);
    }
    // analysePageBoxes writes no "details" field, so this can become true only with the caller's
    // record.
    outMarksPresent =
        record.has_field("details") && record.get_message("details").has_field("printerMarksSize");
    return true;
}

void renderPDF(const std::string& inOutput, const std::string& inDocument,
               const std::string& inPassword, double inPaperWidth, double inPaperHeight,
               double inX0, double inY0, const std::vector<ProofPagePlan>& inPages) {
    // A negated test, so that NaN, which is not greater than 0, fails too; infinity is left to
    // isfinite.
    if (!(inPaperWidth > 0 && inPaperHeight > 0 && std::isfinite(inPaperWidth) &&
          std::isfinite(inPaperHeight)))
        Fail("no paper size");
    apdfl::document doc(UFileSpecCore(inDocument.c_str()), ustring(inPassword.c_str()));
    if (!doc.isOpen())
        Fail("cannot open " + inDocument);
    try {
        LPdfCatalog* catalog = doc.get()->GetCatalog();
        const int32_t count = std::min<int32_t>(catalog->GetPageCount(), int32_t(inPages.size()));
        if (count <= 0)
            Fail("no page to lay out");
        for (int32_t i = 0; i < count; ++i) {
            const ProofPagePlan& plan = inPages[size_t(i)];
            LPdfPage* page = catalog->GetPageAt(i);
            if (!page)
                Fail("page " + std::to_string(i + 1) + " cannot be read");
            // Copies taken before the boxes are replaced: the sheet and the header are still
            // placed from the old media box's corner.
            const Rect2D media = page->GetMediaBox();
            const Rect2D crop = page->GetCropBox();
            if (media.is_empty() || crop.is_empty() || !(plan.scale > 0) || !Finite(plan.trim))
                Fail("the boxes of page " + std::to_string(i + 1) + " cannot be read");
            const tsu::Matrix2D visible = VisibleSpace(crop, NormalisedRotation(page->GetRotate()));
            const Rect2D trim(plan.trim.x, plan.trim.y, plan.trim.width, plan.trim.height);

            // Room for the marks where the trim box lies closer than the
            // marks' length to the crop box's edge.
            double mx = 0, my = 0;
            if (plan.printerMarks) {
                const Rect2D visibleTrim = TransformedBounds(visible, trim);
                const double k = visibleTrim.left() * plan.scale;
                const double g = visibleTrim.bottom() * plan.scale;
                // At scale 0.5 a trim edge 20 points inside the crop box lies 10 points in, so mx
                // is 8; at 40 points it lies 20 in and mx is 0.
                mx = k < kMarkLength ? kMarkLength - k : 0;
                my = g < kMarkLength ? kMarkLength - g : 0;
            }
            // The page drawn at the scale, the crop box's visible lower left
            // at the printable area's origin plus the marks' room.
            tsu::Matrix2D placement = visible;
            // Scaling comes before the shift, or the paper offsets would be scaled as well. With
            // mx 8 as above, media.left() 0 and inX0 10, the page's corner lands at 18 and the
            // trim edge at 28, one mark length from inX0.
            placement.concat(tsu::Matrix2D(plan.scale, 0, 0, plan.scale, 0, 0));
            placement.concat(
                tsu::Matrix2D(1, 0, 0, 1, media.left() + inX0 + mx, media.bottom() + inY0 + my));

            std::string why;
            if (!apdfl::placePageAsForm(*page, *page, ToFixed(crop), ToFixed(placement), &why))
                Fail("page " + std::to_string(i + 1) + " cannot be placed: " + why);
            // The sheet: the paper's size from the media box's lower left; the
            // page's other boxes no longer apply, and the placement already
            // turned the page as it is shown.
            const Rect2D sheet(media.left(), media.bottom(), inPaperWidth, inPaperHeight);
            page->SetMediaBox(sheet);
            page->SetCropBox(sheet);
            for (const char* key : {"TrimBox", "BleedBox", "ArtBox"})
                page->GetPageDict()->RemoveKey(key);
            page->SetRotate(0);

            if (plan.printerMarks &&
                !apdfl::addCropMarks(*page, ToFixed(TransformedBounds(placement, trim)),
                                     kMarkLength))
                Fail("no crop marks on page " + std::to_string(i + 1));

            if (!plan.headerPdf.empty()) {
                apdfl::document header(UFileSpecCore(plan.headerPdf.c_str()), ustring());
                LPdfPage* headerPage =
                    header.isOpen() ? header.get()->GetCatalog()->GetPageAt(0) : nullptr;
                if (!headerPage)
                    Fail("cannot open the header " + plan.headerPdf);
                // The header gets neither the plan's scale nor the marks' room, so it stays at the
                // printable area's origin when mx or my moves the page.
                apdfl::FixedMatrix at;
                at.h = apdfl::ToFixedPoint(media.left() + inX0);
                at.v = apdfl::ToFixedPoint(media.bottom() + inY0);
                if (!apdfl::placePageAsForm(*page, *headerPage, ToFixed(headerPage->GetMediaBox()),
                                            at, &why))
                    Fail("cannot place the header on page " + std::to_string(i + 1) + ": " + why);
            }
        }
    } catch (const std::runtime_error& e) {
        // Errors raised by Fail pass unchanged, so the prefix is not added twice. This handler
        // must stand before the one for std::exception, the base class, which would otherwise take
        // them all.
        if (std::string(e.what()).starts_with("renderPDF failed"))
            throw;
        Fail(e.what());
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    if (!doc.save(UFileSpecCore(inOutput.c_str()))) {
        // Removes what a failed save may have left, so that no partial proof remains under the
        // output name.
        std::remove(inOutput.c_str());
        Fail("cannot save " + inOutput);
    }
}

} // namespace printServiceUtils
