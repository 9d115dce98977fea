// LPdfParser: the content parser. It reads the content of a page, form
// XObject or tiling pattern through an LPdfLexer and
//   - reads operands as elements, by the rules of the file-object parser
//     (LPdfIParser), which the inline-image reader uses for the image's
//     dictionary;
//   - turns the content into the binary operator cache (FMStreamCache), one
//     record per operator: tag 13, an SPdfGfxOpHeader, then the operand
//     records (for BI the image's stream-dictionary record instead);
//   - writes such records back as content syntax through the lexer's output.
//
// Written back, an operator stands on a line of its own: each operand
// followed by a space, then the operator and LF ("1 0 0 1 72 144 cm\n");
// arrays are written "[ 1 2 ]"; an inline image as "BI\n", one "/Key value\n"
// line per entry, "ID ", the data, "\nEI\n".
//
// Hostile content: every call consumes input or ends at the end of the
// content, also when a failure is only logged; nesting of arrays and
// dictionaries is bounded (kPdfMaxNesting); inline-image data is searched for
// only within the current stream of the content.
#pragma once

#include "Element/TPdfElement.h"
#include "Parsing/LPdfToken.h"
#include "Parsing/PdfGfxOperator.h"
#include "Parsing/PdfStreamEnds.h"
#include "Parsing/TPdfObjectReader.h"

#include <cstdint>
#include <memory>
#include <string_view>

class FMStreamCache;
class LPdfContainer;
class LPdfContentContext;
class LPdfDict;
class LPdfDocServices;
class LPdfLexer;
class LPdfObject;
class LPdfStream;

class LPdfParser : private TPdfObjectReader<LPdfParser> {
  public:
    // Reads the first two tokens at once. inHolder is given to every element
    // made (null for content); inParent is the parent used when a call gives
    // none.
    LPdfParser(LPdfDocServices* inDoc, std::unique_ptr<LPdfLexer> inLexer,
               LPdfObject* inHolder = nullptr, LPdfContainer* inParent = nullptr);
    ~LPdfParser();
    LPdfParser(const LPdfParser&) = delete;
    LPdfParser& operator=(const LPdfParser&) = delete;

    // The document; a null one fails the assertion "!( doc != nullptr )".
    LPdfDocServices* GetDoc() const;
    LPdfLexer* GetLexer() const { return mLexer.get(); }
    const LPdfToken& GetCurrentToken() const { return mTok1; }
    int64_t GetCurrentTokenPos() const { return mTok1Pos; }

    // ---- elements -------------------------------------------------------------
    // Reads one object at the current token, as LPdfIParser::ReadElement
    // does; strings are decrypted only in an encrypted document and for an
    // identity whose object number is not 0 (content passes none). The
    // element is made with inParent as parent but not added to it. True.
    bool ReadElement(StPdfElement& outElement, LPdfContainer* inParent = nullptr,
                     const SPdfObjRef* inStringId = nullptr);

    // ---- operator cache -------------------------------------------------------
    // Appends the record of one operand at the cache's position. False (with
    // outKind 'comm') at a keyword when inStop is set, and (with 'eof ') at
    // the end of the content; true when a record was written, outKind being
    // the kind read ('dict', 'strD', 'refe', ...). A token that is no operand
    // fails with "Unknown element type" after it has been passed over.
    bool ReadElementToCache(FMStreamCache& ioCache, bool inStop, int32_t& outKind);
    // Appends one operator record; inContext serves inline images only (a
    // colour space named by a resource). outOperator is the operator code,
    // 0 at the end of the content (the tag, the zero header and any operands
    // read stay in the cache for the caller to cut). True when an operator
    // was read.
    bool ReadGfxOperatorToCache(FMStreamCache& ioCache, LPdfContentContext* inContext,
                                uint32_t& outOperator);
    // Reads one element record at the cache's position and writes it as
    // content syntax; inInline selects the separator (a space, else a space
    // and LF).
    void WriteElementFromCache(FMStreamCache& ioCache, bool inInline);
    // Reads one operator record at the cache's position and writes it as one
    // line of content. False when the record is no operator record (the
    // assertions "theOp != kPdfData_GfxOperator" and "opHeader.mOperator ==
    // kGfxOp_None").
    bool WriteGfxOperatorFromCache(FMStreamCache& ioCache);

    // ---- inline images ----------------------------------------------------------
    // With the current token on BI: reads the pairs up to ID into a new
    // dictionary (no holder, no parent) and leaves the lexer on the first data
    // byte.
    void ReadInlineImageDictionary(TPdfElement<LPdfDict>& outDict);
    // With the current token on BI: reads the whole image and appends its
    // stream-dictionary record; the current token is then EI.
    void ReadInlineImageToCache(FMStreamCache& ioCache, LPdfContentContext* inContext);
    // With the cache's position on an image's dictionary record: writes BI,
    // the pairs, ID, the data and EI.
    void WriteInlineImageFromCache(FMStreamCache& ioCache);

    // Bytes per row times rows, ((components x bits x width + 7) / 8) x
    // height, for positive values; held at the largest 32-bit value rather
    // than wrapped. -1 when a value is not positive.
    static int32_t InlineImageDecodedSize(int32_t inWidth, int32_t inHeight, int32_t inBits,
                                          int32_t inComponents);
    // Colour components of an inline image's colour-space element: device
    // names and their abbreviations, and colour-space arrays (Indexed counts
    // 1). 0 for any other name (a resource name) or anything unknown.
    static int32_t InlineColorComponents(const StPdfElement& inColorSpace);

  private:
    friend class TPdfObjectReader<LPdfParser>;

    LPdfLexer& Tokens() { return *mLexer; }
    LPdfDocServices* ElementDoc() const { return GetDoc(); }
    // The stream of a dictionary read as an element (MakeContentStream).
    bool ReadStreamData(LPdfDict& ioDict, PdfStreamContainer inContainer, bool& outEndMissing);
    // Nothing: the lexer logs the names of content read as written and the
    // mended hex strings, those of operands read into the cache too.
    void NoteNameAsWritten(std::string_view /*inName*/) {}
    void NoteHexStringRepairs(uint8_t /*inRepairs*/) {}
    // Makes the stream of a dictionary followed by the keyword stream from
    // the current content stream and positions that stream after the data;
    // inContainer: what holds the dictionary; outEndMissing: the content
    // holds no end of the data, which ran to the content's end. False when
    // no stream could be made (the stream stays at the data start).
    bool MakeContentStream(LPdfDict& ioDict, PdfStreamContainer inContainer, int64_t& outDataStart,
                           int64_t& outLength, bool& outEndMissing);

    // Operator cache.
    bool ReadArrayToCache(FMStreamCache& ioCache);
    // inContainer: what holds the dictionary (nothing for an operand).
    bool ReadDictToCache(FMStreamCache& ioCache, PdfStreamContainer inContainer, int32_t& outKind);
    void ReadStreamToCache(FMStreamCache& ioCache, int64_t inRecordPos, uint64_t inCount,
                           PdfStreamContainer inContainer);
    // Copies inCount bytes of the cache to the lexer's output.
    void CopyCacheToOutput(FMStreamCache& ioCache, uint64_t inCount);

    // Inline images.
    bool InlineImageGeometry(LPdfDict& inDict, LPdfContentContext* inContext,
                             int32_t& outDecodedSize);
    int32_t ExpectedInlineImageSize(LPdfDict& inDict, LPdfContentContext* inContext);
    // The length of the data that starts at inStart of inInput up to a line
    // end, EI and a line end, or -1 when the stream ends first; outPresent
    // receives the bytes from inStart to that line end or to the end.
    int64_t ScanForImageEnd(const std::shared_ptr<LPdfStream>& inInput, int64_t inStart,
                            int64_t& outPresent);
    // Leaves inline-image mode: the current token becomes EI (or the end of
    // the content) and the look-ahead the token after it.
    void ResyncAfterInlineImage();

    std::unique_ptr<LPdfLexer> mLexer;
    // What holds the items the operator cache reads now.
    PdfStreamContainer mItemsOf = PdfStreamContainer::kObject;
    // Where the data of streams in the content ends: the keywords of the
    // content stream read now, listed once (PdfStreamEnds).
    std::unique_ptr<PdfStreamEndFinder> mStreamEnds;

    // The last scan for the end of an inline image's data: the stream, where
    // the scan started, where the line end before EI stands (-1: none up to
    // the end) and where the scan stopped.
    struct SPdfImageScan {
        std::shared_ptr<LPdfStream> mStream;
        int64_t mStart = -1;
        int64_t mMatch = -1;
        int64_t mEnd = -1;
    };
    SPdfImageScan mImageScan;
};
