// Encoding dictionaries: the bytes are the text of an Encoding entry (a name
// or a dictionary with BaseEncoding and Differences), built into an encoding
// strictly and leniently, and read as Differences runs.
#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "Resource/Font/Encoding/LPdfEncoding.h"
#include "font_fuzz_doc.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto doc = OpenFontFuzzDoc({text});
        if (!doc)
            return 0;
        StPdfElement element;
        if (!doc->FetchElement(3, 0, element))
            return 0;
        LPdfEncoding::DifferencesRuns runs;
        LPdfEncoding::ReadDifferences(element, runs);
        std::string base;
        LPdfEncoding::ReadBaseEncodingName(element, base);
        for (const bool strict : {true, false}) {
            try {
                std::unique_ptr<StPdfThrowRefused> refuse;
                if (!strict)
                    refuse = std::make_unique<StPdfThrowRefused>();
                auto encoding = LPdfEncoding::NewEncoding(element, eEncoding_Standard);
                if (encoding)
                    for (int code = 0; code < 256; code += 7)
                        encoding->GetCharCode(encoding->GetGlyphName(uint16_t(code)));
            } catch (const LPdfException&) {
            }
        }
    } catch (const LPdfException&) {
    }
    return 0;
}
