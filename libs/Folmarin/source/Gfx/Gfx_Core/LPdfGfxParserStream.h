// LPdfGfxParserStream: the graphics accessor's single door to its content:
// it owns the content parser (LPdfGfxAccessor::WrapParser moves one in),
// reads operators into the operator cache and writes cached operators, edit
// objects and state changes through the parser's lexer. Deleting it deletes
// the parser and its lexer.
#pragma once

#include <cstdint>
#include <memory>

class FMStreamCache;
class LPdfContentContext;
class LPdfGfxEditObject;
class LPdfGfxEditState;
class LPdfParser;

class LPdfGfxParserStream {
  public:
    explicit LPdfGfxParserStream(std::unique_ptr<LPdfParser> inParser);
    ~LPdfGfxParserStream();
    LPdfGfxParserStream(const LPdfGfxParserStream&) = delete;
    LPdfGfxParserStream& operator=(const LPdfGfxParserStream&) = delete;

    LPdfParser* GetParser() const { return mParser.get(); }

    bool ReadGfxOperatorToCache(FMStreamCache& ioCache, LPdfContentContext* inContext,
                                uint32_t& outOperator);
    bool WriteGfxOperatorFromCache(FMStreamCache& ioCache);
    // The object written (guarded: nothing is left of a failed write).
    void CommitObjectToStream(LPdfGfxEditObject& inObject);
    // The operators that bring the output to the wanted state.
    void CommitStateToStream(LPdfGfxEditState& inInput, LPdfGfxEditState& inOutput);

  private:
    std::unique_ptr<LPdfParser> mParser;
};
