// LPdfGfxAccessor: the accessor over the parsed operators of one content (a
// page's contents, a form XObject, a tiling pattern). It keeps the document,
// its own copy of the context it was built in, and the holder of the content
// parser over that content.
#pragma once

#include <memory>

class LPdfGfxParserStream;
class LPdfParser;
class LPdfPDFDoc;
class SPdfContext;

class LPdfGfxAccessor {
  public:
    // Moves a content parser into the holder that an accessor takes.
    static std::unique_ptr<LPdfGfxParserStream> WrapParser(std::unique_ptr<LPdfParser> inParser);

    // inContext is borrowed for the call only (the accessor keeps a clone);
    // the contexts above it must outlive the accessor. inParser may be null,
    // then nothing is read or written.
    LPdfGfxAccessor(LPdfPDFDoc* inDoc, const SPdfContext& inContext,
                    std::unique_ptr<LPdfGfxParserStream> inParser);
    ~LPdfGfxAccessor();
    LPdfGfxAccessor(const LPdfGfxAccessor&) = delete;
    LPdfGfxAccessor& operator=(const LPdfGfxAccessor&) = delete;

    LPdfPDFDoc* GetDoc() const { return mDoc; }
    SPdfContext* GetParentContext() const { return mParentContext.get(); }
    LPdfGfxParserStream* GetParserStream() const { return mParser.get(); }

  private:
    LPdfPDFDoc* mDoc;
    std::unique_ptr<SPdfContext> mParentContext;
    std::unique_ptr<LPdfGfxParserStream> mParser;
};
