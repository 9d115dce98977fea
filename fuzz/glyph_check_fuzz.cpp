// Fuzzes the glyph check and the glyph outlines with the input as an
// embedded font program: the first byte picks the font kind (TrueType,
// Type 1, CFF in FontFile3, or a composite font over TrueType or CFF, with
// an Identity or a two-byte stream CIDToGIDMap), the rest is the program.
// Every code of a simple font and a spread of CIDs are checked, and the
// outlines of the glyphs they reach are taken.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Outlining/UFTUtils.h"
#include "Outlining/UTSPdfFont.h"
#include "Outlining/UTSPdfFontCache.h"
#include "Outlining/UTSpdfLumpFont.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "fuzz_pdf_text.h"
#include "utils/log/Logger.h"

#include <exception>
#include <string>
#include <vector>

namespace {

const char* const kDescriptor =
    "<< /Type /FontDescriptor /FontName /Fuzz /Flags %FLAGS% /FontBBox [0 0 1000 1000]"
    " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%KEY% 6 0 R >>";

std::string Descriptor(const std::string& inKey, int inFlags) {
    std::string text = kDescriptor;
    text.replace(text.find("%FLAGS%"), 7, std::to_string(inFlags));
    text.replace(text.find("%KEY%"), 5, inKey);
    return text;
}

// Objects 1 catalog, 2 pages, 3 page, 4 font, 5 descriptor, 6 program,
// 7 content, 8 descendant, 9 CIDToGIDMap.
std::vector<std::string> Objects(uint8_t inKind, const std::string& inProgram) {
    std::string simple;
    for (int code = 0; code < 256; ++code)
        simple += char(code);
    std::string hex = "<";
    for (int cid = 0; cid < 65536; cid += 251) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04X", cid);
        hex += buffer;
    }
    hex += ">";
    const bool composite = (inKind & 4) != 0;
    const bool cff = (inKind & 3) == 2;
    const std::string key = (inKind & 3) == 0 ? "FontFile2" : cff ? "FontFile3" : "FontFile";
    const std::string encoding =
        (inKind & 8) != 0
            ? "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [65 /B /C] >>"
        : (inKind & 16) != 0 ? "/Encoding /WinAnsiEncoding"
                             : "";
    std::string font, content;
    if (!composite) {
        const char* subtype = (inKind & 3) == 0 ? "TrueType" : "Type1";
        font = std::string("<< /Type /Font /Subtype /") + subtype + " /BaseFont /Fuzz " + encoding +
               " /FontDescriptor 5 0 R >>";
        content = "BT /F1 10 Tf <";
        static const char* const digits = "0123456789ABCDEF";
        for (unsigned char c : simple)
            content += std::string{digits[c >> 4], digits[c & 15]};
        content += "> Tj [(AB) -100 (\\000)] TJ ET";
    } else {
        font = "<< /Type /Font /Subtype /Type0 /BaseFont /Fuzz /Encoding /Identity-H"
               " /DescendantFonts [8 0 R] >>";
        content = "BT /F1 10 Tf " + hex + " Tj ET";
    }
    const std::string descendant =
        std::string("<< /Type /Font /Subtype /") + (cff ? "CIDFontType0" : "CIDFontType2") +
        " /BaseFont /Fuzz /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity)"
        " /Supplement 0 >> /FontDescriptor 5 0 R /CIDToGIDMap " +
        ((inKind & 32) != 0 ? "9 0 R" : "/Identity") + " >>";
    return {"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0"
            " R >> >> /Contents 7 0 R >>",
            font,
            Descriptor(key, (inKind & 64) != 0 ? 4 : 32),
            std::string(cff ? "/Subtype /CIDFontType0C" : "") + '\0' + inProgram,
            std::string() + '\0' + content,
            descendant,
            std::string() + '\0' + inProgram.substr(0, 512)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static bool ready = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        InitPdfLibrary();
        return true;
    }();
    (void)ready;
    if (inSize < 1)
        return 0;
    try {
        auto doc = std::make_shared<LPdfPDFDoc>();
        const std::string program(reinterpret_cast<const char*>(inData) + 1, inSize - 1);
        if (!doc->OpenBytes(MakeFuzzPdfText(Objects(inData[0], program))))
            return 0;
        LPdfPage* page = doc->GetCatalog() ? doc->GetCatalog()->GetPageAt(0) : nullptr;
        if (page == nullptr)
            return 0;
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(*page, commands);
        FM::GraphicState tracker;
        tracker.PushResources(page->GetResources());
        UTSPdfFontCache cache;
        for (auto it = commands.begin(); it != commands.end(); ++it) {
            const std::string_view op = it.GetOperator();
            if (op == "Tj" || op == "TJ") {
                cache.RenderGlyphOutlines(tracker, it);
                std::shared_ptr<LPdfFont> font = tracker.GetFont();
                std::shared_ptr<UTSPdfFont> made;
                try {
                    if (font && cache.GetUTSPdfFont(font, made) && made->GetFace() != nullptr &&
                        FT_Set_Char_Size(made->GetFace(), 0, 64 * 12, 72, 72) == 0) {
                        const auto& lump = static_cast<const UTSpdfLumpFont&>(*made);
                        for (uint32_t code = 0; code < 256; code += 7) {
                            LPdfPath path;
                            UFTUtils::GrabGlyphOutline(made->GetFace(), lump.GlyphIndexOf(code),
                                                       path, tsu::Matrix2D(0.01, 0, 0, 0.01, 5, 5));
                        }
                    }
                } catch (const std::exception&) {
                    // A program FreeType refuses.
                }
            }
            tracker.update(it);
        }
        tracker.PopResources();
    } catch (const std::exception&) {
    }
    return 0;
}
