// The base-encoding code of an encoding name.
#include "Resource/Font/Encoding/UPdfPredefinedEncodings.h"

#include "Base/UPdfDebugging.h"

namespace UPdfPredefinedEncodings {

// Matches the name exactly, case included, against a fixed list and returns the column of
// GlyphNames to read; FontSpecific alone also consults the font name.
int32_t GetBaseEncodingFromName(std::string_view inEncodingName, std::string_view inFontName) {
    if (inEncodingName == "StandardEncoding" || inEncodingName == "AdobeStandardEncoding")
        return eEncoding_Standard;
    if (inEncodingName == "MacRomanEncoding")
        return eEncoding_MacRoman;
    if (inEncodingName == "WinAnsiEncoding")
        return eEncoding_WinAnsi;
    if (inEncodingName == "PDFDocEncoding")
        return eEncoding_PDFDoc;
    if (inEncodingName == "MacExpertEncoding")
        return eEncoding_MacExpert;
    if (inEncodingName == "FontSpecific") {
        // LPdfStandardFont passes an empty font name, so FontSpecific from there stops at this
        // check.
        if (!PDF_ASSERT(!inFontName.empty(), "Bad Encoding Name"))
            return eEncoding_Standard;
        if (inFontName == "Symbol")
            return eEncoding_Symbol;
        if (inFontName == "ZapfDingbats")
            return eEncoding_ZapfDingbats;
        UPdfDebugging::ThrowFmtMsg(ustring("Don't know font specific encoding for ") +
                                   ustring(inFontName));
        return eEncoding_Standard;
    }
    // The return below is reached only when ThrowFmtMsg comes back. Its 0 is a valid column,
    // whereas -1 would shift the lookup: code 65 would read entry 65 * 7 - 1 = 454, the last
    // column of code 64.
    UPdfDebugging::ThrowFmtMsg(ustring("Unknown encoding ") + ustring(inEncodingName));
    return eEncoding_Standard;
}

} // namespace UPdfPredefinedEncodings
