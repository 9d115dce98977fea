// Reading content (a page's, form's, tiling pattern's or Type 3 glyph's)
// into a command stream. The reader has its own byte source over one or more
// content streams, its own tokenizer and operand converter; it is not the
// file-object tokenizer nor the content parser of the editing layer.
//
// Streams of a content array are read as one content with a line break
// between them, so a token never runs from one stream into the next. A byte
// that cannot begin a token (or a lone ">") is skipped with a warning and
// reading goes on, so damaged content loses that byte, not the rest. A hex
// string is mended as the file-object tokenizer mends it (PdfLex::ReadAngle):
// bytes that are no hex digits are skipped, a missing '>' ends it before a
// delimiter; both are logged.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/FMPDFCommandStream.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LPdfDict;
class LPdfPDFStream;
class LPdfResources;

namespace FM {

// Logs a name of a content (read by inReader) whose '#' is not followed by
// two hex digits and was read as written; inCount is the number of such
// names of the content before it. Only the first few are logged one by
// one, then one line says there are more: a damaged content with many of
// them is not logged line by line.
void LogContentNameAsWritten(const char* inReader, std::string_view inName, int64_t inCount);
// Logs a hex string of a content that was mended (inRepairs: the bits of
// LPdfToken::HexRepairs), inCount such strings of the content before it, in
// the same bounded way.
void LogContentHexStringRepairs(const char* inReader, uint8_t inRepairs, int64_t inCount);

// What a read met that it could not use; pdf-walk and the fuzz target count
// these.
struct ContentReadStats {
    int64_t bytes = 0;            // content bytes read
    int64_t skippedBytes = 0;     // bytes that cannot begin a token
    int64_t unknownArguments = 0; // operand tokens that are no value
    int64_t droppedOperands = 0;  // operands left without an operator, or cut
                                  // from a run too long for one command
    int64_t addedQ = 0;           // Q appended for unbalanced q
    int64_t namesAsWritten = 0;   // names with a '#' not followed by two hex
                                  // digits, read as written
    int64_t hexStringsMended = 0; // hex strings with bytes that are no hex
                                  // digits, or without their '>'
};

struct ContentToken {
    enum Kind : int {
        kNone = 0,
        kBoolean = 1,
        kReal = 2,
        kInteger = 3,
        kName = 4,
        kString = 5,
        kOperator = 6,
        kDictStart = 7,
        kDictEnd = 8,
        kArrayStart = 9,
        kArrayEnd = 10,
        kNull = 11,
    };
    int kind = kNone;
    std::string text;
};

class ContentStreamReader {
  public:
    // Over the decoded data of stream dictionaries.
    explicit ContentStreamReader(std::vector<TPdfElement<LPdfDict>> inStreams);
    // Over content held in memory (one piece per stream); the bytes must
    // outlive the reader.
    explicit ContentStreamReader(std::vector<std::string_view> inPieces);
    ~ContentStreamReader();
    ContentStreamReader(const ContentStreamReader&) = delete;
    ContentStreamReader& operator=(const ContentStreamReader&) = delete;

    // The next byte, or -1 at the end of the content.
    int getChar();
    void ungetChar(int inByte);
    // Up to inCount bytes (fewer when the content ends first).
    std::vector<uint8_t> readBytes(int64_t inCount);
    // Filtered inline-image data up to a white-space byte followed by "EI" and
    // white space (or the end); that white space and the EI are used up.
    std::vector<uint8_t> readInlineImageData();
    // False at the end of the content.
    bool nextToken(ContentToken& outToken);

    ContentReadStats& Stats() { return mStats; }

  private:
    bool openStream(size_t inIndex);
    // Refills the buffer; false at the end of the content.
    bool fill();

    uint8_t mBuffer[4096];
    size_t mBufferEnd = 0;
    size_t mReadPos = 0;
    std::vector<TPdfElement<LPdfDict>> mStreams;
    std::vector<std::string_view> mPieces;
    size_t mCount = 0;
    size_t mCurrent = 0;
    bool mOpened = false;
    std::shared_ptr<LPdfPDFStream> mStream;
    size_t mPieceOffset = 0;
    std::vector<uint8_t> mPushed;
    ContentReadStats mStats;
};

// Converts the current token (and, for "<<" and "[", the tokens that make
// up the container) into a value; an empty pointer for a token that cannot
// start a value.
PDFObjectPtr parseArgument(const ContentToken& inToken, ContentStreamReader& ioReader,
                           int inDepth = 0);

// Clears outCommands and fills it from the reader: commands with their
// operands, inline images as one "BI" command with a stream operand, one Q
// appended for every q left open. inResources (may be null) resolves named
// colour spaces of inline images. Throws std::runtime_error "invalid inline
// image" for an inline image whose size cannot be worked out.
void readCommandStream(ContentStreamReader& ioReader,
                       const std::shared_ptr<LPdfResources>& inResources,
                       PDFCommandStream& outCommands);

void getCommandStreamFromPDFStreams(const std::vector<TPdfElement<LPdfDict>>& inStreams,
                                    const std::shared_ptr<LPdfResources>& inResources,
                                    PDFCommandStream& outCommands,
                                    ContentReadStats* outStats = nullptr);

// A glyph procedure's or pattern's one stream; nothing when inStream is not a
// stream dictionary.
void getCommandStreamFromPDFStream(const StPdfElement& inStream,
                                   const std::shared_ptr<LPdfResources>& inResources,
                                   PDFCommandStream& outCommands,
                                   ContentReadStats* outStats = nullptr);

// The streams of a Contents entry: a stream, or the streams of an array
// (other items skipped); none for anything else.
std::vector<TPdfElement<LPdfDict>> ContentStreamsOf(const StPdfElement& inContents);

} // namespace FM
