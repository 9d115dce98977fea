// Reading the DSC comments of a PostScript or EPS stream line by line,
// without interpreting any PostScript.
//
// UBufferParser is a buffered byte reader over a seekable stream with line
// and token primitives. UPSCommentParser is the comment framework on top of
// it: it recognises the file header (plain PostScript or the DOS EPS binary
// header), keeps a stack of nested documents, skips binary and byte-counted
// data sections by seeking, records the bounding boxes and the creating
// application of each level, follows DCS 1.0 and 2.0 plate announcements and
// hands every other recognised comment to virtual operations that derived
// parsers override. AInputParser reads the header comments of the outermost
// document and stops at "%%EndComments".
//
// Bytes only: tokens and lines are byte strings, no character set assumed.
// A comment token keeps at most 40 bytes and an argument token 1024, so a
// line of any length costs no memory beyond those bounds.
#pragma once

#include "utils/string/ustring.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The DSC keywords; a keyword's index is what the parsers switch on, so the
// order is fixed. Every keyword that takes arguments ends in its colon.
namespace dsc {
enum Keyword : std::int32_t {
    kNone = -1,
    kContinuation = 0,    // "%%+"
    kBeginBinary = 1,     // "%%BeginBinary:"
    kBeginData = 2,       // "%%BeginData:"
    kBeginDocument = 3,   // "%%BeginDocument:"
    kBeginICCProfile = 5, // "%%BeginICCProfile:"
    kBeginSetup = 8,      // "%%BeginSetup"
    kBlackPlate = 9,      // "%%BlackPlate:"
    kBoundingBox = 10,    // "%%BoundingBox:"
    kCreator = 13,        // "%%Creator:"
    kCyanPlate = 14,      // "%%CyanPlate:"
    kDocumentCustomColors = 15,
    kEOF = 23,         // "%%EOF"
    kEndComments = 25, // "%%EndComments"
    kEndDocument = 26, // "%%EndDocument"
    kEndSetup = 30,    // "%%EndSetup"
    kHiResBoundingBox = 31,
    kMagentaPlate = 33,
    kPlateFile = 34, // "%%PlateFile:"
    kTitle = 44,     // "%%Title:"
    kYellowPlate = 45,
    kImageData = 61,   // "%ImageData:"
    kMVImageData = 62, // "%MVImageData:"
};
// The table, ended by one empty entry.
const std::vector<ustring>& keywordTable();
// Index of the token in the table, -1 when absent.
std::int32_t findKeyword(const ustring& token);
// True when the token begins with the name, letters compared without case.
bool startsWithNoCase(std::string_view token, std::string_view name);
} // namespace dsc

// x, y, width, height; the empty rectangle (+inf, +inf, 0, 0) means "none".
struct DscRect {
    double x = std::numeric_limits<double>::infinity();
    double y = std::numeric_limits<double>::infinity();
    double width = 0;
    double height = 0;
    bool isEmpty() const {
        return x == std::numeric_limits<double>::infinity() &&
               y == std::numeric_limits<double>::infinity() && width == 0 && height == 0;
    }
};

class UBufferParser {
  public:
    static constexpr std::size_t kBufferSize = 8192;

    explicit UBufferParser(std::istream& stream);
    virtual ~UBufferParser();
    UBufferParser(const UBufferParser&) = delete;
    UBufferParser& operator=(const UBufferParser&) = delete;

    // Consumes the rest of the line and its ending (CR LF, LF CR, CR or LF).
    virtual void skipLine();

    std::uint64_t position() const { return bufferOffset_ + (read_ - buffer_.get()); }
    void seek(std::uint64_t offset);
    void unreadChar();
    void skipBlanks();
    std::string readToken(std::size_t maxLength);
    // atoi and atof without the locale: leading number only, 0 otherwise;
    // integers clamp to 32 bits.
    std::int32_t readInteger();
    double readReal();
    std::string readText(std::size_t maxLength, char stop);
    ustring readLine();
    std::string readParenthesized();

    // No byte is left to read.
    bool atStreamEnd();

  protected:
    // The next byte, or -1 at the end of the stream.
    int getChar() {
        if (read_ == end_ && !refill())
            return -1;
        return static_cast<unsigned char>(*read_++);
    }
    // Puts back the byte just read (a no-op after the end of the stream).
    void putBack(int c) {
        if (c >= 0)
            unreadChar();
    }
    bool refill();

    std::istream& stream_;

  private:
    std::unique_ptr<char[]> buffer_;
    std::uint64_t bufferOffset_ = 0;
    char* read_;
    char* end_;
    bool atEnd_ = false;
};

// One nesting level of documents.
struct DocumentLevel {
    ustring creatorLine;
    ustring application; // one of the six names or empty
    std::int16_t majorVersion = 0;
    std::int16_t minorVersion = 0;
};

class UPSCommentParser : public UBufferParser {
  public:
    static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
    // Levels kept on the stack; deeper documents are only counted.
    static constexpr std::size_t kMaxLevels = 64;

    explicit UPSCommentParser(std::istream& stream);
    ~UPSCommentParser() override;

    // The whole parse; throws std::runtime_error("cannot parse EPS") for a
    // stream that is neither PostScript nor DOS EPS or a bad "%%PlateFile:".
    void parse();

    const DocumentLevel* firstDocumentLevel() const {
        return levels.empty() ? nullptr : &levels.front();
    }

    void skipLine() override;

    bool wantBodyTokens = false;
    std::uint64_t parseLimit = kNoLimit;
    bool implicitDocumentOpen = false;
    bool quarkCheckArmed = false;
    std::vector<DocumentLevel> levels;
    std::int32_t lastKeyword = -1;
    std::int32_t depth = 0;
    std::uint64_t currentLineOffset = 0;
    bool lineHandled = false;
    bool keepParsing = false;
    std::uint32_t previewOffset = 0;
    std::deque<std::uint64_t> plateOffsets;
    std::int64_t nextPlateOffset = -1;
    DscRect boundingBox;
    DscRect hiResBoundingBox;
    // Nested documents deeper than kMaxLevels still open.
    std::uint64_t levelsNotKept = 0;

  protected:
    virtual void handleComment(std::int32_t keyword) = 0;
    virtual void handleBodyToken(const std::string& token);
    virtual void handlePostScriptHeader();
    virtual void handleDocumentStart();
    virtual void handleDocumentEnd();
    virtual void handlePlateStart();
    virtual void handlePlateFileEmbedded(const std::string& name, const std::string& kind,
                                         const std::string& location, const std::string& length);
    virtual void handlePlateFileLocal(const std::string& name, const std::string& kind,
                                      const std::string& location, const std::string& file);
    virtual void handlePlateComment(std::int32_t keyword, const std::string& text);
    virtual void readBoundingBox();
    virtual void readHiResBoundingBox();
    virtual void skipBinary();
    virtual void skipData();
    virtual void handleSetup(bool begin);
    virtual void handleNestedDocument(bool begin);
    virtual void handleImplicitDocument(bool begin);
    virtual void readCreator();

    DocumentLevel& innermostLevel() { return levels.back(); }

  private:
    void readHeader();
    void dispatch(const std::string& token);
    void readPlateFile();
    void detectCreatorApplication(DocumentLevel& level);
    // Skips count bytes after the current line; a negative count skips nothing.
    void skipCounted(std::int64_t count);
};

// The normaliser's parser: the header comments of the outermost document.
class AInputParser : public UPSCommentParser {
  public:
    explicit AInputParser(std::istream& stream);
    ~AInputParser() override;

  protected:
    void handleComment(std::int32_t keyword) override;
};
