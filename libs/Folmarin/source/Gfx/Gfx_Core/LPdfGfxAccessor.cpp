// LPdfGfxAccessor: construction and the parser holder.
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"

#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Parsing/LPdfParser.h"

std::unique_ptr<LPdfGfxParserStream>
LPdfGfxAccessor::WrapParser(std::unique_ptr<LPdfParser> inParser) {
    return std::make_unique<LPdfGfxParserStream>(std::move(inParser));
}

LPdfGfxAccessor::LPdfGfxAccessor(LPdfPDFDoc* inDoc, const SPdfContext& inContext,
                                 std::unique_ptr<LPdfGfxParserStream> inParser)
    : mDoc(inDoc), mParentContext(inContext.Clone()), mParser(std::move(inParser)) {}

LPdfGfxAccessor::~LPdfGfxAccessor() = default;
