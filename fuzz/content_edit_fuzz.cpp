// Fuzzes the content editor: content bytes are walked by the graphics
// accessor (edit states, path objects, q/Q frames, marked content, inline
// images) and rewritten with nothing changed; the rewrite is walked again.
// The first byte selects the mode:
//   bit 0  throwing refused, so that the logged fallbacks run;
//   bit 1  the caller changes every fill colour and removes every stroked
//          path, as the colour converter and the fixers do.
// When the first walk succeeds the rewrite must walk too, hand out the same
// number of drawing steps (less the removed paths), and its own rewrite must
// hand out the same steps.
#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Gfx/Gfx_Core/SPdfPageContext.h"
#include "Gfx/Gfx_Objects/LPdfGfxEditPath.h"
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Parsing/PdfGfxOperator.h"
#include "Resource/XObjects/LPdfImage.h"
#include "fuzz_pdf_text.h"
#include "utils/log/Logger.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

std::shared_ptr<LPdfPDFDoc> OpenResources() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>",
        "<< /ExtGState << /G0 << /LW 3 /D [[2 1] 0] /RI /Saturation /OP true /HT /Default"
        " /Font [5 0 R 12] >> /G1 << /op true /OPM 1 /HT << /HalftoneType 5"
        " /Default << /HalftoneType 1 >> >> /TR2 /Default /D 7 >> >>"
        " /ColorSpace << /C0 [/Indexed /DeviceRGB 1 <FF0000 00FF80>] /C1 /DeviceCMYK >>"
        " /Font << /F0 5 0 R /F1 6 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 34"
        " /Widths [250 500 750] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V"
        " /DescendantFonts [<< /Subtype /CIDFontType0 /W [1 [500 600]] >>] >>",
    };
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("content-edit-fuzz-" + std::to_string(getpid()) + ".pdf");
    std::ofstream(path, std::ios::binary) << MakeFuzzPdfText(objects);
    std::shared_ptr<LPdfPDFDoc> doc =
        UPdfObjectManager::OpenDocumentFile(UFileSpecCore(path.string().c_str()));
    std::filesystem::remove(path);
    return doc;
}

[[noreturn]] void Fail(const char* inWhy) {
    std::fprintf(stderr, "content_edit_fuzz: %s\n", inWhy);
    std::abort();
}

bool IsDrawing(uint32_t inCode) {
    switch (inCode) {
    case PdfGfxOperatorCode("S"):
    case PdfGfxOperatorCode("s"):
    case PdfGfxOperatorCode("f"):
    case PdfGfxOperatorCode("F"):
    case PdfGfxOperatorCode("f*"):
    case PdfGfxOperatorCode("B"):
    case PdfGfxOperatorCode("B*"):
    case PdfGfxOperatorCode("b"):
    case PdfGfxOperatorCode("b*"):
    case PdfGfxOperatorCode("Tj"):
    case PdfGfxOperatorCode("TJ"):
    case PdfGfxOperatorCode("'"):
    case PdfGfxOperatorCode("\""):
    case PdfGfxOperatorCode("Do"):
    case PdfGfxOperatorCode("sh"):
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool quiet = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        return true;
    }();
    (void)quiet;
    // Kept for the life of the process: destroyed at exit it would outlive
    // the library's per-thread state.
    static std::shared_ptr<LPdfPDFDoc>& doc = *new std::shared_ptr<LPdfPDFDoc>(OpenResources());
    if (inSize == 0 || !doc)
        return 0;
    const uint8_t mode = inData[0];
    const std::string content(reinterpret_cast<const char*>(inData + 1), inSize - 1);
    LPdfPage* page = doc->GetCatalog()->GetPageAt(0);
    const SPdfPageContext context(page, nullptr);
    bool change = (mode & 2) != 0;

    int64_t drawn = 0;
    int64_t removed = 0;
    auto step = [&](LPdfGfxAccessor& a) {
        const uint32_t op = a.mCurrentOperator;
        if (IsDrawing(op))
            ++drawn;
        if (!change)
            return;
        if (op == PdfGfxOperatorCode("S")) {
            a.GetCurrentPath().Reset();
            a.GetCurrentPath().SetPaintOperator(0);
            ++removed;
        } else if (op == PdfGfxOperatorCode("f")) {
            LPdfGfxColorEditState* c = a.mOutputState->GetColorEditState();
            c->SetColorSpace(LPdfGfxColorEditState::kFill, "DeviceCMYK", false);
            c->SetColor(LPdfGfxColorEditState::kFill, {0, 0.5, 1, 0}, "");
        } else if (op == kGfxOpInlineImage_Begin) {
            // The image object where the dictionary makes one, else the
            // dictionary alone.
            std::shared_ptr<LPdfImage> image;
            try {
                a.InstantiateInlineImage(image);
            } catch (const LPdfException&) {
            }
            if (image) {
                image->GetElement()->SetNameWithKey("Interpolate", "true");
            } else if (TPdfElement<LPdfDict> dict = a.InstantiateInlineImage(); !dict.IsEmpty()) {
                dict->SetNameWithKey("Interpolate", "true");
                a.InlineImageChanged();
            }
        }
    };

    std::optional<StPdfThrowRefused> refuse;
    if (mode & 1)
        refuse.emplace();
    std::string first;
    try {
        first = PdfRewriteContentBytes(doc.get(), content, context, step);
    } catch (const std::exception&) {
        return 0; // refused content: nothing to compare
    }
    if (mode & 1)
        return 0; // the fallbacks may have dropped what they could not read
    const int64_t firstDrawn = drawn - removed;
    const bool changed = change;
    drawn = 0;
    change = false;
    std::string second;
    try {
        second = PdfRewriteContentBytes(doc.get(), first, context, step);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Fail("the rewrite does not walk");
    }
    if (drawn != firstDrawn)
        Fail("the rewrite draws a different number of objects");
    // Rewritten again, it hands out the same steps (bytes may differ where
    // the content writer normalises operands, e.g. names cut at a NUL).
    if (!changed) {
        std::vector<uint32_t> a, b;
        PdfRewriteContentBytes(doc.get(), first, context,
                               [&](LPdfGfxAccessor& x) { a.push_back(x.mCurrentOperator); });
        PdfRewriteContentBytes(doc.get(), second, context,
                               [&](LPdfGfxAccessor& x) { b.push_back(x.mCurrentOperator); });
        if (a != b)
            Fail("the rewrite is not stable");
    }
    return 0;
}
