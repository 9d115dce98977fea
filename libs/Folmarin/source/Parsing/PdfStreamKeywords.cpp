/*
 * Matches "endstream" at an offset one byte at a time on the raw stream buffer, not through the
 * stream's own formatted reads.
 */
#include "Parsing/PdfStreamKeywords.h"

#include "Parsing/PdfLexRules.h"
#include "Parsing/StKeepPosition.h"

#include <istream>

bool PdfEndstreamFollows(std::istream& ioInput, int64_t inAt, int64_t inMaxWhite) {
    std::streambuf* buffer = ioInput.rdbuf();
    if (inAt < 0 || buffer == nullptr)
        return false;
    const StKeepPosition keep(ioInput);
    if (buffer->pubseekpos(std::streampos(inAt), std::ios::in) != std::streampos(inAt))
        return false;
    const auto next = [buffer]() {
        const auto c = buffer->sbumpc();
        return c == std::char_traits<char>::eof() ? -1 : int(uint8_t(c));
    };
    int c = next();
    for (int64_t white = 0; PdfIsStreamWhite(c); ++white) {
        // With inMaxWhite 1, two spaces fail here at the second one.
        if (inMaxWhite >= 0 && white >= inMaxWhite)
            return false;
        c = next();
    }
    for (const char expected : kPdfKeywordEndstream) {
        if (c != uint8_t(expected))
            return false;
        c = next();
    }
    // The end of input is tested first, since -1 cast to size_t would index far outside the table.
    return c < 0 || PdfIsStreamWhite(c) || PdfLex::kDelimiter[size_t(c)] != 0;
}
