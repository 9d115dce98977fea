/*
 * Drives the comment parse: parse sets up one level, readHeader finds where the PostScript begins,
 * and a loop then passes the first token of a line to dispatch, handlePostScriptHeader or
 * handleBodyToken. dispatch acts on the keyword itself or leaves it to handleComment of the
 * derived class. Handlers read their arguments from the current stream position, so they must take
 * them in file order. They share lineHandled, which tells the loop that the line is already
 * consumed, and parseLimit, which plate announcements can move while the loop runs.
 */
#include "plugins/PSCommentParser.h"

#include "plugins/DscReading.h"

#include <cstring>
#include <limits>
#include <stdexcept>

using namespace dscread;

[[noreturn]] void dscread::cannotParse() {
    throw std::runtime_error("cannot parse EPS");
}

UPSCommentParser::UPSCommentParser(std::istream& stream) : UBufferParser(stream) {}

UPSCommentParser::~UPSCommentParser() = default;

// Records that the line is gone, so a handler that skips it itself does not make parse skip the
// next one as well.
void UPSCommentParser::skipLine() {
    UBufferParser::skipLine();
    lineHandled = true;
}

void UPSCommentParser::readHeader() {
    seek(0);
    unsigned char magic[4] = {};
    for (unsigned char& byte : magic) {
        const int c = getChar();
        byte = c < 0 ? 0 : static_cast<unsigned char>(c);
    }
    // Back to the start, so that in the DOS case the magic is read again as fields[0] and
    // fields[1] is the PostScript offset.
    seek(0);
    parseLimit = kNoLimit;
    if (std::memcmp(magic, "%!PS", 4) == 0) {
        handleDocumentStart();
        return;
    }
    static const unsigned char kDosEps[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    if (std::memcmp(magic, kDosEps, 4) != 0)
        cannotParse();
    // Magic, then offset and length of the PostScript, the WMF and the
    // TIFF sections (32-bit little-endian), then a checksum.
    std::uint32_t fields[7] = {};
    for (std::uint32_t& field : fields) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = getChar();
            if (c < 0)
                cannotParse();
            value |= static_cast<std::uint32_t>(c) << (8 * i);
        }
        field = value;
    }
    const std::uint32_t psOffset = fields[1];
    const std::uint32_t psLength = fields[2];
    // Added in 64 bits, since the sum of two 32-bit values can need more: offset 30 and length
    // 5000 put the limit at 5030.
    parseLimit = std::uint64_t(psOffset) + psLength;
    seek(psOffset);
    handleDocumentStart();
    previewOffset = fields[5];
}

void UPSCommentParser::parse() {
    depth = 1;
    levels.clear();
    levels.emplace_back();
    levelsNotKept = 0;
    readHeader();
    keepParsing = true;
    char token[kCommentLength];
    while (keepParsing && !atStreamEnd()) {
        currentLineOffset = position();
        // Checked only where a line starts, so a line that begins before the limit is handled
        // whole.
        if (currentLineOffset >= parseLimit)
            break;
        lineHandled = false;
        // The first token: up to a space, a line end or the end of the
        // stream; a ":" or "+" ends it and belongs to it.
        std::size_t kept = 0;
        std::size_t count = 0;
        bool valid = true;
        int c = getChar();
        if (c != '%' && !wantBodyTokens) {
            // Body lines matter only to parsers that want their tokens.
            putBack(c);
            skipLine();
            continue;
        }
        for (; c >= 0; c = getChar()) {
            if (isLineEnd(c)) {
                // The line end stays unread for skipLine; consumed here, it would make skipLine
                // swallow the following line.
                unreadChar();
                break;
            }
            if (c == ' ')
                break;
            // count goes on after kept stops at the buffer's size, so an over-long token is
            // recognised below and not looked up by its truncated beginning.
            ++count;
            if (kept < kCommentLength)
                token[kept++] = static_cast<char>(c);
            if (c == ':' || c == '+')
                break;
            if (!(isAlnum(c) || c == '%' || c == '/' || c == '_'))
                valid = false;
        }
        if (kept > 0) {
            if (token[0] == '%') {
                // Tested without regard to valid, because the "!" already makes the token invalid
                // as a keyword.
                if (kept >= 4 && token[1] == '!' && token[2] == 'P' && token[3] == 'S') {
                    handlePostScriptHeader();
                } else if (kept >= 2 && valid && count < kCommentLength) {
                    static const auto& secondBytes = keywordSecondBytes();
                    if (secondBytes[static_cast<unsigned char>(token[1])])
                        dispatch(std::string(token, kept));
                }
            } else if (wantBodyTokens) {
                handleBodyToken(std::string(token, kept));
            }
        }
        if (!lineHandled)
            skipLine();
    }
    handleDocumentEnd();
}

void UPSCommentParser::dispatch(const std::string& token) {
    const std::int32_t keyword = lookUp(token);
    switch (keyword) {
    case dsc::kContinuation:
        // Runs the last handler again on the new arguments: "%%DocumentCustomColors: (A)" followed
        // by "%%+ (B)" calls handleComment twice with the same keyword. With -1 there is nothing
        // to continue.
        if (lastKeyword != -1)
            handleComment(lastKeyword);
        return;
    case dsc::kBeginBinary:
        skipBinary();
        return;
    case dsc::kBeginData:
        skipData();
        return;
    case dsc::kBeginDocument:
        handleNestedDocument(true);
        return;
    case dsc::kBeginSetup:
        handleSetup(true);
        return;
    case dsc::kBlackPlate:
    case dsc::kCyanPlate:
    case dsc::kMagentaPlate:
    case dsc::kYellowPlate:
        if (depth == 1) {
            skipBlanks();
            handlePlateComment(keyword, readText(kArgumentLength, '\r'));
        }
        return;
    case dsc::kBoundingBox:
        readBoundingBox();
        return;
    case dsc::kCreator:
        readCreator();
        return;
    case dsc::kEOF:
        // Closes the document that handlePostScriptHeader opened without a "%%BeginDocument:". The
        // cleared flag keeps a second "%%EOF" from closing another level.
        if (implicitDocumentOpen) {
            implicitDocumentOpen = false;
            handleNestedDocument(false);
            handleImplicitDocument(false);
        }
        return;
    case dsc::kEndDocument:
        handleNestedDocument(false);
        return;
    case dsc::kEndSetup:
        handleSetup(false);
        return;
    case dsc::kHiResBoundingBox:
        readHiResBoundingBox();
        return;
    case dsc::kPlateFile:
        if (depth == 1)
            readPlateFile();
        return;
    default:
        lastKeyword = -1;
        handleComment(keyword);
        lastKeyword = keyword;
        return;
    }
}

void UPSCommentParser::handleBodyToken(const std::string&) {}
void UPSCommentParser::handleDocumentStart() {}
void UPSCommentParser::handleDocumentEnd() {}
void UPSCommentParser::handlePlateStart() {}
void UPSCommentParser::handlePlateFileEmbedded(const std::string&, const std::string&,
                                               const std::string&, const std::string&) {}
void UPSCommentParser::handlePlateFileLocal(const std::string&, const std::string&,
                                            const std::string&, const std::string&) {}
void UPSCommentParser::handlePlateComment(std::int32_t, const std::string&) {}
void UPSCommentParser::handleImplicitDocument(bool) {}

// A "%!PS" line at the announced offset starts a plate and moves on to the next announcement.
// Elsewhere it opens an implicit document, but only if the check was armed by the end of a setup
// or nested document and the innermost level's creator is QuarkXPress.
void UPSCommentParser::handlePostScriptHeader() {
    if (nextPlateOffset >= 0 && currentLineOffset == std::uint64_t(nextPlateOffset)) {
        handlePlateStart();
        if (!plateOffsets.empty())
            plateOffsets.pop_front();
        nextPlateOffset = plateOffsets.empty() ? -1 : std::int64_t(plateOffsets.front());
        return;
    }
    if (quarkCheckArmed && innermostLevel().application == "QuarkXPress") {
        implicitDocumentOpen = true;
        handleNestedDocument(true);
        handleImplicitDocument(true);
    }
}

void UPSCommentParser::readBoundingBox() {
    const std::int64_t llx = readInteger();
    const std::int64_t lly = readInteger();
    const std::int64_t urx = readInteger();
    const std::int64_t ury = readInteger();
    boundingBox.x = double(llx);
    boundingBox.y = double(lly);
    // The 32-bit corners are subtracted in 64 bits: from -1 to 2147483647 is 2147483648, which is
    // then clamped.
    boundingBox.width = double(clampToInt32(urx - llx));
    boundingBox.height = double(clampToInt32(ury - lly));
}

void UPSCommentParser::readHiResBoundingBox() {
    const double llx = readReal();
    const double lly = readReal();
    const double urx = readReal();
    const double ury = readReal();
    hiResBoundingBox.x = llx;
    hiResBoundingBox.y = lly;
    hiResBoundingBox.width = urx - llx;
    hiResBoundingBox.height = ury - lly;
}

// The caller must have read the count already, because skipLine discards the rest of the line; the
// counted bytes begin right after its ending.
void UPSCommentParser::skipCounted(std::int64_t count) {
    skipLine();
    if (count > 0)
        seek(position() + std::uint64_t(count));
}

void UPSCommentParser::skipBinary() {
    skipCounted(readInteger());
}

void UPSCommentParser::skipData() {
    // "%%BeginData: 500 Binary Bytes" jumps over 500 bytes. With another unit, such as Lines,
    // nothing is skipped and the data is read as ordinary lines.
    const std::int32_t count = readInteger();
    readToken(kArgumentLength); // the type
    const std::string unit = readToken(kArgumentLength);
    if (unit.empty() || unit == "Bytes")
        skipCounted(count);
}

void UPSCommentParser::handleSetup(bool begin) {
    if (!begin)
        quarkCheckArmed = true;
}

// Keeps depth equal to the kept levels plus levelsNotKept: at depth 65 there are 64 levels and one
// not kept. An end takes from those not kept first. At depth 1 a stray end removes nothing, so
// levels keeps the outermost entry that innermostLevel relies on.
void UPSCommentParser::handleNestedDocument(bool begin) {
    if (begin) {
        if (levels.size() < kMaxLevels)
            levels.emplace_back();
        else
            ++levelsNotKept;
        if (depth < std::numeric_limits<std::int32_t>::max())
            ++depth;
        quarkCheckArmed = false;
        return;
    }
    if (depth > 1) {
        if (levelsNotKept > 0)
            --levelsNotKept;
        else if (levels.size() > 1)
            levels.pop_back();
        --depth;
    }
    quarkCheckArmed = true;
}
