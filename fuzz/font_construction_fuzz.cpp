// Fonts made from hostile dictionaries with a hostile embedded program: the
// input is the font dictionary's text (object 3), a NUL byte, the font
// descriptor's text (object 4) and, after a second NUL, the bytes of the
// program (object 5, a stream). Each font is made directly and through the
// document's font cache and asked what the analysis asks, FreeType opening
// the program inside.
#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Simple/LPdfType3Font.h"
#include "font_fuzz_doc.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Ask(LPdfFont& ioFont) {
    ioFont.HasWidths();
    ioFont.GetGlyphWidth(65);
    ioFont.CanOpenFontProgram();
    ioFont.GlyphsUseImages();
    ioFont.GlyphsUseColor();
    if (LPdfEncodedFont* encoded = ioFont.GetEncodedFont()) {
        Rect2D box;
        int64_t chars = 0, spaces = 0;
        bool vertical = false;
        encoded->GetStringBounds(std::string("Ab \xE9\xFF\x01", 6), box, chars, spaces, vertical);
    }
    TPdfElement<LPdfArray> widths;
    ioFont.GetPdfElementHandle()->FetchArrayWithKey("Widths", widths);
    if (auto* simple = dynamic_cast<LPdfSimpleFont*>(&ioFont))
        ioFont.CheckFontProgram(simple->GetFirstChar(), simple->GetLastChar(), widths);
    else
        ioFont.CheckFontProgram(0, 255, widths);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size > 200000)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\0');
    const size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
    const std::string font = input.substr(0, first);
    const std::string descriptor =
        first == std::string::npos ? "<< >>" : input.substr(first + 1, second - first - 1);
    const std::string program = second == std::string::npos ? "" : input.substr(second + 1);
    try {
        // The program becomes a stream: the text after a NUL is its data.
        auto doc = OpenFontFuzzDoc({font, descriptor, std::string(1, '\0') + program});
        if (!doc)
            return 0;
        for (int pass = 0; pass < 2; ++pass) {
            try {
                std::shared_ptr<LPdfFont> made;
                if (pass == 0) {
                    StPdfElement element;
                    if (doc->FetchElement(3, 0, element))
                        made = LPdfFont::NewFont(element);
                } else {
                    made = doc->GetFontManager()->FetchCreateFont(SPdfObjRef{3, 0});
                }
                if (made)
                    Ask(*made);
            } catch (const LPdfException&) {
            }
        }
    } catch (const LPdfException&) {
    }
    return 0;
}
