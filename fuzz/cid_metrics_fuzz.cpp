// CID widths and vertical metrics from hostile W, W2 and DW2 arrays: the
// input is the text of W, then after NUL bytes W2 and DW2 (each put inside
// "[" "]"). The CID font of a Type 0 font with a two-byte identity CMap is
// made and asked for widths and vertical metrics around every record's
// ends, and the input's bytes are measured as a string both ways.
#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "font_fuzz_doc.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Maps each two-byte code to the CID of the same number, so code <0041> gives CID 65 and the
// string bytes below choose CIDs directly.
const std::string kCMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                          "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                          "1 begincidrange <0000> <FFFF> 0 endcidrange\n"
                          "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// Returns the piece of the input after inIndex NUL bytes, up to the next NUL or the end. For "a",
// NUL, "b", index 0 gives "a", index 1 gives "b", and index 2 finds no second NUL and gives "",
// which leaves that array as "[]".
std::string Part(const std::string& inInput, size_t inIndex) {
    size_t start = 0;
    for (size_t i = 0; i < inIndex && start != std::string::npos; ++i) {
        start = inInput.find('\0', start);
        if (start != std::string::npos)
            ++start;
    }
    if (start == std::string::npos)
        return "";
    const size_t end = inInput.find('\0', start);
    return inInput.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initialiser redirects the log once per process, on the first input.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size > 100000)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const bool vertical : {false, true}) {
        // The try sits inside the loop, so an LPdfException in the horizontal pass still lets the
        // vertical one run.
        try {
            // The first string becomes object 3, fetched below, and the second object 4, which
            // /Encoding names. The parts are pasted in unescaped, so a "]" in the input can close
            // its array early and put other keys into the font dictionary.
            auto doc = OpenFontFuzzDoc(
                {"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 4 0 R /DescendantFonts"
                 " [<< /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (A)"
                 " /Ordering (B) /Supplement 0 >> /FontDescriptor << /FontName /X /Flags 4"
                 " /FontBBox [0 -200 1000 800] /Ascent 1 /Descent 0 /CapHeight 1 /ItalicAngle 0"
                 " /StemV 1 >> /W [" +
                     Part(input, 0) + "] /W2 [" + Part(input, 1) + "] /DW2 [" + Part(input, 2) +
                     "] >>] >>",
                 "<< /Type /CMap /CMapName /I /CIDSystemInfo << /Registry (A) /Ordering (B)"
                 " /Supplement 0 >> /WMode " +
                     std::string(vertical ? "1" : "0") + " /Length " +
                     std::to_string(kCMap.size()) + " >>\nstream\n" + kCMap + "\nendstream"});
            if (!doc)
                return 0;
            StPdfElement element;
            if (!doc->FetchElement(3, 0, element))
                return 0;
            auto font = std::dynamic_pointer_cast<LPdfType0Font>(LPdfFont::NewFont(element));
            if (!font || !font->GetDescendantFont())
                continue;
            const LPdfCIDFont& cid = *font->GetDescendantFont();
            // Lone CIDs at the edges: below zero, the first two, the last two-byte one, and the
            // largest 32-bit and 64-bit values.
            for (int64_t probe : {int64_t(-1), int64_t(0), int64_t(1), int64_t(65535),
                                  int64_t(INT32_MAX), int64_t(INT64_MAX)}) {
                PdfVerticalMetrics metrics{};
                cid.GetVerticalMetrics(probe, metrics);
            }
            // A dense sweep, as records with small CIDs start and end here.
            for (uint32_t c = 0; c < 300; ++c) {
                PdfVerticalMetrics metrics{};
                cid.GetGlyphWidth(c);
                cid.GetVerticalMetrics(c, metrics);
            }
            Rect2D box;
            int64_t chars = 0, spaces = 0;
            bool isVertical = false;
            // 512 bytes are at most 256 two-byte codes, which bounds the work per input. The
            // results are not compared with anything.
            font->GetStringBounds(input.substr(0, 512), box, chars, spaces, isVertical);
            font->GetStringWidth(input.substr(0, 512), chars, spaces);
        } catch (const LPdfException&) {
        }
    }
    return 0;
}
