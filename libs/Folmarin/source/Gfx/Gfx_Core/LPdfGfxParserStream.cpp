// LPdfGfxParserStream: ownership of the content parser; reading and writing.
#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Gfx/Gfx_Objects/LPdfGfxEditPath.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"

// Puts the accessor's reads and writes on one parser: operators go through the parser's cache
// calls, while edit objects and state changes are committed straight to the same parser's lexer.
// Output therefore comes out in call order, so a state commit must precede the object that relies
// on it. The calls after construction dereference the parser without a check, so it must not be
// null.
LPdfGfxParserStream::LPdfGfxParserStream(std::unique_ptr<LPdfParser> inParser)
    : mParser(std::move(inParser)) {}

LPdfGfxParserStream::~LPdfGfxParserStream() {
    // Declared before the reset so that it is still in scope while the parser and its lexer are
    // torn down.
    StPdfThrowRefused refuse;
    mParser.reset();
}

bool LPdfGfxParserStream::ReadGfxOperatorToCache(FMStreamCache& ioCache,
                                                 LPdfContentContext* inContext,
                                                 uint32_t& outOperator) {
    return mParser->ReadGfxOperatorToCache(ioCache, inContext, outOperator);
}

bool LPdfGfxParserStream::WriteGfxOperatorFromCache(FMStreamCache& ioCache) {
    return mParser->WriteGfxOperatorFromCache(ioCache);
}

void LPdfGfxParserStream::CommitObjectToStream(LPdfGfxEditObject& inObject) {
    PDF_ASSERT_IN("LPdfGfxParserStream::CommitObjectToStream",
                  inObject.Commit(*mParser->GetLexer(), false), kPdfErrAssert,
                  "!( inGfxObject->Commit( mParser->GetLexer() ) )");
}

void LPdfGfxParserStream::CommitStateToStream(LPdfGfxEditState& inInput,
                                              LPdfGfxEditState& inOutput) {
    // A false result from the commit goes to the assertion with kPdfErrAssert.
    PDF_ASSERT_IN("LPdfGfxParserStream::CommitStateToStream",
                  LPdfGfxEditState::CommitStateToLexer(*mParser->GetLexer(), inInput, inOutput),
                  kPdfErrAssert,
                  "!( LPdfGfxEditState::CommitStateToLexer( mParser->GetLexer(), inInputState, "
                  "inOutputState ) )");
}
