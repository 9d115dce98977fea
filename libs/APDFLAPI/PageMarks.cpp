/*
 * Rewrites page content streams: one page's drawing becomes a form drawn on a page, or corner
 * marks are added around a rectangle. Geometry arrives as 16.16 fixed-point integers and is
 * divided by 65536.0 just before it is written as PDF numbers. Both builders parse a page into a
 * command stream, assemble the new commands in memory and set the page's content as their last
 * step. Exceptions from reading or writing end here as a logged message and a false result.
 */
#include "APDFLAPI/PageMarks.h"

#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/FMPDFObject.h"
#include "IO/PdfDecodeCut.h"
#include "utils/log/Logger.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

namespace apdfl {

int32_t ToFixedPoint(double inValue) {
    // NaN compares false with both limits below, so without this test it would reach the integer
    // cast, which is undefined for it.
    if (std::isnan(inValue))
        return 0;
    const double scaled = inValue * 65536.0;
    // The limits are tested on the scaled double because casting a value outside the int32_t range
    // is undefined. 40000 points scale to 2621440000 and give INT32_MAX, just under 32768 points.
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    // The cast drops the fraction towards zero: 595.276 scales to 39012007.936 and gives 39012007.
    return int32_t(scaled);
}

// The far edges are added as doubles and converted once, so an oversized sum saturates instead of
// wrapping. With x 10.5 and width 20.25, right is 30.75 × 65536 = 2015232. A negative size is not
// normalised: right then lies below left.
FixedRect rectFromOriginAndSize(double inX, double inY, double inWidth, double inHeight) {
    const auto fixed = ToFixedPoint;
    FixedRect rect;
    rect.left = fixed(inX);
    rect.bottom = fixed(inY);
    rect.right = fixed(inX + inWidth);
    rect.top = fixed(inY + inHeight);
    return rect;
}

bool placePageAsForm(LPdfPage& ioDestination, LPdfPage& ioSource, const FixedRect& inBox,
                     const FixedMatrix& inMatrix, std::string* outWhy) {
    const auto fail = [&](const std::string& inWhy) {
        TS_LOG_ERROR("placePageAsForm") << inWhy;
        if (outWhy != nullptr)
            *outWhy = inWhy;
        return false;
    };
    LPdfPDFDoc* doc = ioDestination.GetDoc();
    if (!doc || !ioSource.GetDoc())
        return fail("the page belongs to no document");
    // Decided by the address of the page objects, so the one-page case needs the same LPdfPage
    // passed twice.
    const bool samePage = &ioDestination == &ioSource;
    try {
        // Everything that is read is read, whole, before anything changes:
        // a page whose content cannot be read in full (cut at the size
        // limit, or damaged) is left as it was, and so is the other page.
        StPdfElement contents;
        if (!ioSource.GetPageDict()->FetchElementWithKey("Contents", contents, true) ||
            !(contents.isArray() || contents.isStream()))
            return fail("the page has no content");
        PdfRequireWholeData(FM::PageContentStreams(ioSource));
        FM::PDFCommandStream sourceCommands;
        FM::GetPageCommandStream(ioSource, sourceCommands);
        FM::PDFCommandStream destination;
        if (!samePage) {
            // The destination's commands are written back after the form, so a cut read would lose
            // the rest of that page for good.
            PdfRequireWholeData(FM::PageContentStreams(ioDestination));
            FM::GetPageCommandStream(ioDestination, destination);
        }

        TPdfElement<LPdfDict> form;
        SPdfObjRef formRef;
        TPdfElement<LPdfArray> bbox;
        // The form is created in the destination's document, since that page's resources will
        // refer to it by formRef.
        if (!UPdfObjectUtils::CreateNewStreamDict(doc, form, &formRef) ||
            !UPdfObjectUtils::CreateNewArray(doc, bbox))
            return fail("no form can be made");
        form->SetNameWithKey("Type", "XObject");
        form->SetNameWithKey("Subtype", "Form");
        form->SetIntWithKey("FormType", 1);
        // A PDF rectangle is written left, bottom, right, top, while FixedRect declares top before
        // right.
        bbox->SetRealArray({inBox.left / 65536.0, inBox.bottom / 65536.0, inBox.right / 65536.0,
                            inBox.top / 65536.0});
        form->SetArrayWithKey("BBox", bbox);
        // On one page the form takes the page's resources as they are (moved
        // into an object of their own when direct) and the page keeps only
        // the form, so the resources never come to name the form itself. From
        // another page, and from another document, the resources are copied
        // with every object they reach (fonts, images, patterns), each once.
        StPdfElement found;
        // Resources may be inherited from the page tree, hence the lookup beyond the page's own
        // dictionary. When none are found the form gets no Resources entry.
        if (ioSource.FetchInheritedElement("Resources", found) && found.isDict()) {
            SPdfObjRef shared;
            if (samePage && found->IsIndirect()) {
                shared = found->GetObjectRef();
            } else if (samePage) {
                StPdfElement moved = found;
                bool changed = false;
                doc->MakeIndirect(moved, changed);
                if (changed && moved.isRef())
                    shared = moved->GetRef();
            }
            if (shared.IsValid())
                form->SetRefWithKey("Resources", shared);
            else
                form->SetDictWithKey("Resources", found.StaticCast<LPdfDict>());
        }
        // The form holds the source's commands before any page content is replaced; in the
        // one-page case it becomes their only home.
        FM::SetFormCommandStream(form, sourceCommands);

        // The destination's resources name the form "Fm<n>", the lowest n free.
        TPdfElement<LPdfDict> pageResources, xobjects;
        StPdfElement destinationResources;
        if (!samePage && ioDestination.FetchInheritedElement("Resources", destinationResources) &&
            destinationResources.isDict()) {
            pageResources = destinationResources.StaticCast<LPdfDict>();
        } else {
            if (!UPdfObjectUtils::CreateNewDict(doc, pageResources))
                return fail("no resources can be made");
            ioDestination.GetPageDict()->SetDictWithKey("Resources", pageResources);
            // Setting stores a copy: go on with the dictionary the page holds.
            if (!ioDestination.GetPageDict()->FetchDictWithKey("Resources", pageResources))
                return fail("the page's new resources cannot be read");
        }
        if (!pageResources->FetchDictWithKey("XObject", xobjects)) {
            if (!UPdfObjectUtils::CreateNewDict(doc, xobjects))
                return fail("no resources can be made");
            pageResources->SetDictWithKey("XObject", xobjects);
            if (!pageResources->FetchDictWithKey("XObject", xobjects))
                return fail("the page's new resources cannot be read");
        }
        std::string name;
        // With Fm1 and Fm3 taken this stops at Fm2, so forms placed earlier keep their names. In
        // the one-page case the resources are new and the name is Fm1.
        for (int n = 1;; ++n) {
            name = "Fm" + std::to_string(n);
            StPdfElement taken;
            if (!xobjects->FetchElementWithKey(name, taken, false))
                break;
        }
        xobjects->SetRefWithKey(name, formRef);

        FM::PDFCommandStream placed;
        // The form comes first, so the destination's own content paints over it. The q/Q pair
        // keeps the matrix from moving that content. The default matrix is written as 1 0 0 1 0 0,
        // with h and v as the translation.
        placed.AddCommand("q");
        placed.AddCommandWithSixNumbers("cm", inMatrix.a / 65536.0, inMatrix.b / 65536.0,
                                        inMatrix.c / 65536.0, inMatrix.d / 65536.0,
                                        inMatrix.h / 65536.0, inMatrix.v / 65536.0);
        placed.AddCommandWithObject("Do", FM::PDFName::New(name));
        placed.AddCommand("Q");
        if (!samePage) {
            for (auto it = destination.begin(); it != destination.end(); ++it)
                placed.AddCommandFrom(it);
            FM::PDFCommandStream empty;
            FM::SetPageCommandStream(ioSource, empty);
        }
        FM::SetPageCommandStream(ioDestination, placed);
        return true;
    } catch (const PdfDecodeCutError& e) {
        // Caught ahead of the general handler so that cut data is reported in its own words.
        return fail(std::string("its content cannot be read in full: ") + e.what());
    } catch (const std::exception& e) {
        return fail(std::string("its content cannot be read: ") + e.what());
    }
}

bool addCropMarks(LPdfPage& ioPage, const FixedRect& inRect, double inLength) {
    // Passing the length through fixed point gives it the rectangle's precision and limits; NaN
    // becomes 0, which leaves marks without extent.
    const double length = ToFixedPoint(inLength) / 65536.0;
    const double left = inRect.left / 65536.0, right = inRect.right / 65536.0;
    const double top = inRect.top / 65536.0, bottom = inRect.bottom / 65536.0;
    try {
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(ioPage, commands);
        // This must precede the outer pair: a q left open by the content would otherwise be closed
        // by the Q added below, leaving the outer q open. After that Q the marks are drawn in the
        // page's initial coordinates.
        commands.AppendMissingQ();
        commands.InsertCommand(0, "q");
        commands.AddCommand("Q");
        commands.AddCommand("q");
        const auto number = [](double inValue) { return FM::PDFNumber::NewReal(inValue); };
        commands.AddCommandWithObjects("RG", {number(0), number(0), number(0)});
        commands.AddCommandWithObjects("rg", {number(1), number(1), number(1)});
        // Width 0 asks for the thinnest line the device can draw, whatever the scale.
        commands.AddCommandWithNumber("w", 0);
        commands.AddCommandWithNumber("M", 10);
        commands.AddCommandWithNumber("i", 1);
        // Each row runs from the outer horizontal end through the corner to the outer vertical
        // end. With left 100, top 700 and length 20, the first is (80,700), (100,700), (100,720).
        // The marks point outward only while right exceeds left and top exceeds bottom.
        const double corners[4][6] = {
            {left - length, top, left, top, left, top + length},
            {right + length, top, right, top, right, top + length},
            {right + length, bottom, right, bottom, right, bottom - length},
            {left - length, bottom, left, bottom, left, bottom - length},
        };
        for (const auto& c : corners) {
            // Each m starts a new subpath, so no line joins one corner to the next and the single
            // S below strokes all four.
            commands.AddCommandWithTwoNumbers("m", c[0], c[1]);
            commands.AddCommandWithTwoNumbers("l", c[2], c[3]);
            commands.AddCommandWithTwoNumbers("l", c[4], c[5]);
        }
        commands.AddCommand("S");
        commands.AddCommand("Q");
        // The marks are built in a separate stream, so an exception before this call leaves the
        // page's content unreplaced.
        FM::SetPageCommandStream(ioPage, commands);
        return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("addCropMarks").put_cstr(e.what());
        return false;
    }
}

} // namespace apdfl
