// LPdfGfxParserStream: ownership of the content parser.
#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"

#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"
#include "Support/Error/LPdfException.h"

LPdfGfxParserStream::LPdfGfxParserStream(std::unique_ptr<LPdfParser> inParser)
    : mParser(std::move(inParser)) {}

LPdfGfxParserStream::~LPdfGfxParserStream() {
    StPdfThrowRefused refuse;
    mParser.reset();
}
