/*
 * Builds the images and forms that page content draws, as library objects, and decodes the images.
 * Each page's commands are searched for Do operators and inline images; a form's own commands go
 * through the same search, with its resources pushed for that time. The operators are not
 * replayed, so the graphics state serves here only to look up resources. One walker covers the
 * document, and its records of objects already met keep a shared XObject from being built again on
 * each use.
 */
#include "pdf_walk_xobjects.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/XObjects/LPdfForm.h"
#include "Resource/XObjects/LPdfFormChain.h"
#include "Resource/XObjects/LPdfImage.h"

#include <exception>
#include <new>
#include <set>
#include <string>

namespace pdfwalk {

namespace {

// A problem text without its numbers in parentheses, so that one kind of
// failure is counted under one name.
std::string KindOf(std::string inText) {
    // Cuts from the first " (" to the end: "Image data too short (120 of 400)" and "Image data too
    // short (7 of 90)" both become "Image data too short". What is left is held to 80 bytes.
    const size_t open = inText.find(" (");
    if (open != std::string::npos)
        inText.resize(open);
    if (inText.size() > 80)
        inText.resize(80);
    return inText;
}

class XObjectWalker {
  public:
    XObjectWalker(LPdfPDFDoc& ioDoc, Tally& ioTally) : mDoc(ioDoc), mTally(ioTally) {}

    void Run() {
        LPdfCatalog* catalog = nullptr;
        int32_t pages = 0;
        // If this step throws, pages is still 0 and the loop below does nothing. A null catalog
        // also ends the walk, without a failure being counted.
        Guard("xobjects: catalog", [&] {
            catalog = mDoc.GetCatalog();
            pages = catalog != nullptr ? catalog->GetPageCount() : 0;
        });
        for (int32_t i = 0; catalog != nullptr && i < pages; ++i) {
            // One guard for each page, so a page that fails does not keep the next from being
            // walked. When the read itself throws, none of that page's commands are walked.
            Guard("xobjects: page", [&] {
                LPdfPage* page = catalog->GetPageAt(i);
                if (page == nullptr)
                    return;
                FM::GraphicState state;
                state.PushResources(page->GetResources());
                FM::PDFCommandStream commands;
                FM::GetPageCommandStream(*page, commands);
                WalkCommands(state, commands);
            });
        }
    }

  private:
    // Guards nest, and the innermost one names the failure: an image that throws is counted under
    // its own kind, and the page around it goes on. The result tells the caller whether the step
    // ran to its end.
    template <class F> bool Guard(const std::string& inWhat, F&& inStep) {
        try {
            inStep();
            return true;
        } catch (const LPdfException& e) {
            mTally.Fail(inWhat + ": " + KindOf(e.what()));
        } catch (const std::bad_alloc&) {
            mTally.Fail(inWhat + ": out of memory");
        } catch (const std::exception& e) {
            mTally.Fail(inWhat + ": " + KindOf(e.what()));
        }
        return false;
    }

    void WalkCommands(FM::GraphicState& ioState, FM::PDFCommandStream& ioCommands) {
        for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
            if (it.GetOperandCount() < 1 || !it.GetOperand(0))
                continue;
            const FM::PDFObjectPtr& first = it.GetOperand(0);
            // An inline image is known by its first operand being a stream, whatever the operator
            // is called.
            if (first->AsStream()) {
                Guard("inline image", [&] {
                    std::shared_ptr<LPdfImage> image = ioState.CreateInlineImage(first);
                    if (image)
                        CheckImage(*image, "inline image");
                });
            } else if (it.GetOperator() == "Do" && first->AsName()) {
                WalkXObject(ioState, first->AsName()->GetText());
            }
        }
    }

    // True the first time an XObject is met in the document.
    bool FirstTime(const TPdfElement<LPdfDict>& inElement) {
        // Asking also records the element, so ask only when it is about to be handled. An indirect
        // object is known by its reference, a direct one, which has none, by its address.
        const SPdfObjRef ref = inElement->GetObjectRef();
        if (ref.IsValid())
            return mDoneRefs.insert(ref).second;
        return mDoneDirect.insert(inElement.get()).second;
    }

    void WalkXObject(FM::GraphicState& ioState, const std::string& inName) {
        TPdfElement<LPdfDict> element;
        if (!ioState.FetchXObjectElement(inName, element)) {
            mTally.Fail("xobject: name not in resources");
            return;
        }
        // Has to come before FirstTime: a form being walked is already recorded as met, and a call
        // to itself would otherwise count only as "xobjects met again".
        if (mChain.Contains(element)) {
            mTally.Fail("form: invokes itself");
            return;
        }
        if (!FirstTime(element)) {
            mTally.Count("xobjects met again");
            return;
        }
        std::shared_ptr<LPdfXObject> xobject;
        // The element is recorded by now, so one that cannot be built is counted as a failure once
        // and not tried again at its next use.
        if (!Guard(
                "xobject",
                [&] { xobject = LPdfXObject::NewXObject(element, ioState.GetResourceStack()); }) ||
            !xobject)
            return;
        switch (xobject->GetKind()) {
        case LPdfXObject::kKindImage:
            // The cast relies on the kind that the object reports.
            Guard("image", [&] { CheckImage(static_cast<LPdfImage&>(*xobject), "image"); });
            break;
        case LPdfXObject::kKindForm:
            WalkForm(ioState, std::static_pointer_cast<LPdfForm>(xobject));
            break;
        case LPdfXObject::kKindPostScript:
            mTally.Count("PostScript xobjects");
            break;
        default:
            mTally.Count("xobjects of other subtypes");
            break;
        }
    }

    void WalkForm(FM::GraphicState& ioState, const std::shared_ptr<LPdfForm>& inForm) {
        // Lives to the end of the method, so the chain test in WalkXObject can see this form while
        // its content is walked.
        StPdfFormVisit visit(mChain, inForm->GetElement());
        if (!visit.Entered()) {
            mTally.Fail("form: nested too deep");
            return;
        }
        mTally.Count("forms built");
        ioState.PushResources(inForm->GetResources());
        // The guard covers only the content, so PopResources below runs after a failure it has
        // caught and the invoking content finds its own resources again.
        Guard("form content", [&] {
            FM::PDFCommandStream commands;
            inForm->GetCommandStream(commands);
            WalkCommands(ioState, commands);
        });
        ioState.PopResources();
    }

    // Also calls itself for an image's masks. inKind names the counts: "soft mask" gives "soft
    // masks built".
    void CheckImage(LPdfImage& ioImage, const std::string& inKind) {
        mTally.Count(inKind + "s built");
        if (ioImage.IsImageMask())
            mTally.Count("image masks");
        else if (auto space = ioImage.GetColorSpace())
            mTally.Count(std::string("image colour space ") +
                         PdfColorFamilyName(space->GetCSType()));
        if (ioImage.IsJPX())
            mTally.Count("images JPX");
        if (ioImage.IsDCT())
            mTally.Count("images DCT");
        std::string problem;
        if (!ioImage.ValidateImage(problem)) {
            // A problem is a failure in either case, but only a text that begins with "Image data
            // too short" goes on to decoding. With another problem the image's masks are not
            // looked at either.
            mTally.Fail(inKind + ": " + KindOf(problem));
            // Short data is still read as far as it goes.
            if (problem.rfind("Image data too short", 0) != 0)
                return;
        }
        int64_t bytes = 0;
        ioImage.ReadSampleRows(true, [&](uint8_t*, int64_t inRows) {
            // Rows may arrive in several blocks: 16 rows and then 4, at 300 bytes a row, add 4800
            // and 1200 to make 6000. The sum reaches the tally only when the reading ends without
            // an exception.
            bytes += inRows * ioImage.GetRowBytes();
            return true;
        });
        mTally.Count("image decoded bytes", bytes);
        // A soft mask and a stencil mask are images of their own.
        TPdfElement<LPdfDict> smask = ioImage.GetSMask();
        // A mask shared by several images is checked once, and FirstTime also ends the recursion
        // when masks lead back to one already met. Its own guard lets the stencil mask be tried
        // after a soft mask fails.
        if (!smask.IsEmpty() && FirstTime(smask))
            Guard("soft mask", [&] { CheckImage(*LPdfImage::NewImage(smask, {}), "soft mask"); });
        StPdfElement mask = ioImage.GetMask();
        // Mask can also be an array of colour ranges, which is no image; only a stream is checked.
        if (mask.isStream() && FirstTime(mask.getStream()))
            Guard("stencil mask",
                  [&] { CheckImage(*LPdfImage::NewImage(mask.getStream(), {}), "stencil mask"); });
    }

    LPdfPDFDoc& mDoc;
    Tally& mTally;
    // The forms being walked now, unlike the two sets below, which keep what was met until the
    // walker goes.
    LPdfFormChain mChain;
    std::set<SPdfObjRef> mDoneRefs;
    std::set<const void*> mDoneDirect;
};

} // namespace

// The walker lives for this one call, so another call on the same document starts with empty
// records and counts everything again.
void WalkXObjectLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    XObjectWalker(ioDoc, ioTally).Run();
}

} // namespace pdfwalk
