// Fuzzes the font cache, the glyph check and the glyph outlines with the
// input as an embedded font program: the first byte picks the font kind
// (TrueType, Type 1, CFF in FontFile3 as Type1C, CIDFontType0C or OpenType,
// or a composite font over TrueType or CFF, with an Identity or a two-byte
// stream CIDToGIDMap; kind 3 embeds nothing and takes the rest as the base
// font's name), the rest is the program. Every code of a simple font and a
// spread of CIDs are checked, and the outlines of the glyphs they reach are
// taken at the size text outlining uses, through the font's outline store.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Outlining/TextPieces.h"
#include "Outlining/UTSPdfFont.h"
#include "Outlining/UTSPdfFontCache.h"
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
    const bool unembedded = (inKind & 3) == 3;
    const std::string key = (inKind & 3) == 0 ? "FontFile2" : cff ? "FontFile3" : "FontFile";
    // The base font's name: the program's first bytes, each as #XX.
    std::string baseName = "Fuzz";
    if (unembedded) {
        static const char* const digits = "0123456789ABCDEF";
        baseName.clear();
        for (unsigned char c : inProgram.substr(0, 48))
            baseName += std::string{'#', digits[c >> 4], digits[c & 15]};
    }
    const std::string encoding =
        (inKind & 8) != 0
            ? "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [65 /B /C] >>"
        : (inKind & 16) != 0 ? "/Encoding /WinAnsiEncoding"
                             : "";
    std::string font, content;
    if (!composite) {
        const char* subtype = (inKind & 3) == 0 ? "TrueType" : "Type1";
        font = std::string("<< /Type /Font /Subtype /") + subtype + " /BaseFont /" + baseName +
               " " + encoding + (unembedded ? " >>" : " /FontDescriptor 5 0 R >>");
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
            std::string(!cff                  ? ""
                        : (inKind & 128) != 0 ? "/Subtype /OpenType"
                        : composite           ? "/Subtype /CIDFontType0C"
                                              : "/Subtype /Type1C") +
                '\0' + inProgram,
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
                TextRun run;
                // 128 pixels per em, as text outlining sets it; every glyph
                // shown twice, the second time from the outline store.
                if (cache.PrepareGlyphCheck(font, it, run) && run.font &&
                    run.font->GetFace() != nullptr &&
                    FT_Set_Char_Size(run.font->GetFace(), 0, 8192, 72, 72) == 0) {
                    tsu::Matrix2D matrix(0.01, 0, 0, 0.01, 5, 5);
                    for (const TextPiece& piece : run.pieces) {
                        std::vector<GlyphRecord> glyphs;
                        run.font->GetGlyphs(piece.text, glyphs);
                        for (int pass = 0; pass < 2; ++pass)
                            for (const GlyphRecord& glyph : glyphs) {
                                LPdfPath path;
                                run.font->GetGlyphOutline(glyph.glyph, path, matrix);
                            }
                    }
                }
            }
            tracker.update(it);
        }
        tracker.PopResources();
    } catch (const std::exception&) {
    }
    return 0;
}
