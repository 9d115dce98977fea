// LPdfGfxParserStream: the holder through which a content parser is handed
// to a graphics accessor (LPdfGfxAccessor::WrapParser). It owns the parser;
// deleting the holder deletes the parser and its lexer.
#pragma once

#include <memory>

class LPdfParser;

class LPdfGfxParserStream {
  public:
    explicit LPdfGfxParserStream(std::unique_ptr<LPdfParser> inParser);
    ~LPdfGfxParserStream();
    LPdfGfxParserStream(const LPdfGfxParserStream&) = delete;
    LPdfGfxParserStream& operator=(const LPdfGfxParserStream&) = delete;

    LPdfParser* GetParser() const { return mParser.get(); }

  private:
    std::unique_ptr<LPdfParser> mParser;
};
