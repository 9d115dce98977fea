// Reading content streams into command streams: byte source, tokenizer,
// operand conversion, the command loop and inline images.
#include "Gfx/FMContentStreamReader.h"

#include "Base/PdfSampleSizes.h"
#include "Element/PdfElements.h"
#include "Gfx/FMColorSpaceComponents.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfSyntaxText.h"
#include "Parsing/PdfLexRules.h"
#include "Resource/Resources/LPdfResources.h"
#include "utils/log/Logger.h"
#include "utils/string/TextHelpers.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace FM {

namespace {

// Arrays and dictionaries nested deeper than this are skipped as one
// unknown argument, so hostile content cannot exhaust the stack.
constexpr int kMaxValueDepth = 64;
// Operands kept for one operator at most (the last ones); a longer run in
// damaged content is cut so that it cannot exhaust memory.
constexpr size_t kMaxOperands = size_t(1) << 16;
// Skipped bytes, and names read as written, logged one by one at most this
// often per content.
constexpr int64_t kMaxSkipWarnings = 8;

// The six PDF white-space bytes: NUL, tab, LF, FF, CR and space. The end-of-data value -1 is not
// among them, so loops that skip white space stop at the end.
bool IsWhite(int c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool IsDelimiter(int c) {
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
        return true;
    default:
        return false;
    }
}

// Bytes that may continue a name or an operator. The test for c >= 0 matters because -1 is neither
// white space nor a delimiter and would otherwise count as regular, so a token would never end at
// the end of data.
bool IsRegular(int c) {
    return c >= 0 && !IsWhite(c) && !IsDelimiter(c);
}

// The value of a hexadecimal digit; -1 for anything else, end of data too.
int Hex(int c) {
    return c < 0 ? -1 : hex_digit_value(char(c));
}

bool IsLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

PDFObjectPtr RealFromText(const std::string& inText) {
    std::string_view text(inText);
    // std::from_chars accepts a minus sign but no leading plus, so the plus is taken off first.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Text without digits, such as a lone "." from the tokenizer, becomes 0.0, so the operand
    // still keeps its place in the list.
    if (result.ec != std::errc())
        value = 0.0;
    return PDFNumber::NewReal(value);
}

PDFObjectPtr IntegerFromText(const std::string& inText) {
    std::string_view text(inText);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // 2147483647 stays an integer, while 2147483648 no longer fits int32_t and is read again as a
    // real. The original text is passed on, since RealFromText strips the plus itself.
    if (result.ec == std::errc::result_out_of_range)
        return RealFromText(inText); // beyond int32: kept as a real
    if (result.ec != std::errc())
        value = 0;
    return PDFNumber::NewInteger(value);
}

void WarnUnknownArgument(ContentStreamReader& ioReader) {
    ++ioReader.Stats().unknownArguments;
    TS_LOG_WARN("FM::parseArgument") << "unknown argument";
}

// Uses up the tokens of a container opened too deep, up to its end.
void SkipContainer(ContentStreamReader& ioReader) {
    // Starts at 1 for the container whose opening token the caller has already read. Arrays and
    // dictionaries share one counter: after "[", the tokens "<< /A 1 >> ]" take it from 1 to 2,
    // back to 1 and to 0.
    int64_t depth = 1;
    ContentToken token;
    while (depth > 0 && ioReader.nextToken(token)) {
        if (token.kind == ContentToken::kArrayStart || token.kind == ContentToken::kDictStart)
            ++depth;
        else if (token.kind == ContentToken::kArrayEnd || token.kind == ContentToken::kDictEnd)
            --depth;
    }
}

} // namespace

// Names read as written, and mended hex strings, that are logged one by one
// in one content.
constexpr int64_t kLoggedNamesAsWritten = 8;

// inCount is the number of such names seen before this one. Counts 0 to 7 are logged singly, count
// 8 gives one closing message, and later ones are silent, so damaged content cannot flood the log.
void LogContentNameAsWritten(const char* inReader, std::string_view inName, int64_t inCount) {
    if (inCount < kLoggedNamesAsWritten) {
        TS_LOG_WARN(inReader) << "content name " << PdfNameForMessage(inName)
                              << " has a '#' not followed by two hex digits; read as written";
    } else if (inCount == kLoggedNamesAsWritten) {
        TS_LOG_WARN(inReader)
            << "more content names with a '#' not followed by two hex digits; not logged one "
               "by one";
    }
}

void LogContentHexStringRepairs(const char* inReader, uint8_t inRepairs, int64_t inCount) {
    if (inCount < kLoggedNamesAsWritten) {
        // Two separate tests, because one string can need both repairs and then gives two
        // messages.
        if (inRepairs & LPdfToken::kHexSkippedBytes)
            TS_LOG_WARN(inReader) << "content hex string has a byte that is no hex digit; skipped";
        if (inRepairs & LPdfToken::kHexUnclosed)
            TS_LOG_WARN(inReader)
                << "content hex string has no '>' before the next token; ended there";
    } else if (inCount == kLoggedNamesAsWritten) {
        TS_LOG_WARN(inReader) << "more content hex strings with bytes that are no hex digits or "
                                 "without '>'; mended, not logged one by one";
    }
}

// ---- byte source ------------------------------------------------------------------

ContentStreamReader::ContentStreamReader(std::vector<TPdfElement<LPdfDict>> inStreams)
    : mStreams(std::move(inStreams)), mCount(mStreams.size()) {}

// The pieces are views, not copies: the bytes behind them must outlive the reader.
ContentStreamReader::ContentStreamReader(std::vector<std::string_view> inPieces)
    : mPieces(std::move(inPieces)), mCount(mPieces.size()) {}

ContentStreamReader::~ContentStreamReader() = default;

// All position state is reset before the range check, so opening the index one past the last
// leaves the reader at a stable end. True means only that the index exists: a stream that cannot
// be fetched leaves mStream empty, and fill() then passes over it.
bool ContentStreamReader::openStream(size_t inIndex) {
    mBufferEnd = mReadPos = 0;
    mCurrent = inIndex;
    mStream.reset();
    mPieceOffset = 0;
    mOpened = true;
    if (mCurrent >= mCount)
        return false;
    if (!mStreams.empty()) {
        const TPdfElement<LPdfDict>& dict = mStreams[mCurrent];
        if (!dict.IsEmpty() && dict->HasStream() && dict->GetStreamPtr(mStream)) {
            mStream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeDecoded);
            mStream->SetMarker(0, 0);
        }
    }
    return true;
}

// Refills the buffer with the next block, moving from stream to stream as each runs out. The first
// stream is opened lazily here. On true there is at least one byte at mReadPos, which getChar()
// relies on; once the end is reached, further calls keep returning false.
bool ContentStreamReader::fill() {
    if (!mOpened)
        openStream(0);
    while (mCurrent < mCount) {
        int64_t length = 0;
        if (!mStreams.empty()) {
            if (mStream) {
                length = int64_t(sizeof mBuffer);
                // A failed read counts as the end of this stream, so the content goes on with the
                // next one.
                if (mStream->Read(mBuffer, length) != 0)
                    length = 0;
            }
        } else {
            const std::string_view piece = mPieces[mCurrent];
            // Gives 0 once the piece is used up, which leads to the next piece below.
            length = int64_t(std::min(sizeof mBuffer, piece.size() - mPieceOffset));
            std::copy_n(piece.data() + mPieceOffset, size_t(length), mBuffer);
            mPieceOffset += size_t(length);
        }
        if (length > 0) {
            mBufferEnd = size_t(length);
            mReadPos = 0;
            // Counts bytes delivered by the streams or pieces; the line break put in between them
            // is not included.
            mStats.bytes += length;
            return true;
        }
        // The next stream begins after a line break, so that tokens at the
        // seam stay apart.
        if (!openStream(mCurrent + 1))
            return false;
        mBuffer[0] = '\n';
        mBufferEnd = 1;
        mReadPos = 0;
        return true;
    }
    return false;
}

int ContentStreamReader::getChar() {
    // Bytes put back come before the buffer, last one first. To restore two bytes in order, the
    // later one must be put back first.
    if (!mPushed.empty()) {
        const int c = mPushed.back();
        mPushed.pop_back();
        return c;
    }
    if (mReadPos < mBufferEnd)
        return mBuffer[mReadPos++];
    if (!fill())
        return -1;
    return mBuffer[mReadPos++];
}

void ContentStreamReader::ungetChar(int inByte) {
    // End of data may be passed in and is ignored, so callers can put back whatever getChar() gave
    // them without testing it.
    if (inByte >= 0)
        mPushed.push_back(uint8_t(inByte));
}

std::vector<uint8_t> ContentStreamReader::readBytes(int64_t inCount) {
    // The vector grows with the bytes that arrive and is not sized from inCount, so an image
    // claiming far more data than the content holds costs only what is there. The result is
    // shorter than asked when the data ends early.
    std::vector<uint8_t> bytes;
    for (int64_t i = 0; i < inCount; ++i) {
        const int c = getChar();
        if (c < 0)
            break;
        bytes.push_back(uint8_t(c));
    }
    return bytes;
}

std::vector<uint8_t> ContentStreamReader::readInlineImageData() {
    std::vector<uint8_t> data;
    for (;;) {
        const int c = getChar();
        if (c < 0)
            return data;
        data.push_back(uint8_t(c));
        const size_t n = data.size();
        // The end mark is white space, then EI, then white space or the end of data. Asking for
        // white space on both sides lowers the chance that sample bytes are taken for the mark.
        if (n < 3 || data[n - 1] != 'I' || data[n - 2] != 'E' || !IsWhite(data[n - 3]))
            continue;
        // The byte after EI decides. White space is used up here; any other byte is put back and
        // scanning goes on, with EI kept as data.
        const int after = getChar();
        if (after >= 0 && !IsWhite(after)) {
            ungetChar(after);
            continue;
        }
        // The data ends before the white space (and before a CR of CR LF).
        size_t end = n - 3;
        // For "AB", CR, LF, "EI" n is 6 and end starts at 3, the LF; the CR before it moves end to
        // 2, leaving "AB".
        if (data[end] == '\n' && end > 0 && data[end - 1] == '\r')
            --end;
        data.resize(end);
        return data;
    }
}

// ---- tokenizer ---------------------------------------------------------------------

bool ContentStreamReader::nextToken(ContentToken& outToken) {
    // Reads one token, skipping white space, comments and bytes that start nothing; false means
    // the end of data. Strings keep their brackets and escapes in the text, whereas names come
    // without the slash and with their #xx codes already decoded. The caller's token is reused, so
    // it is reset first.
    outToken.kind = ContentToken::kNone;
    outToken.text.clear();
    for (;;) {
        int c = getChar();
        while (IsWhite(c))
            c = getChar();
        if (c < 0)
            return false;
        std::string& text = outToken.text;
        switch (c) {
        case '(': {
            text.push_back('(');
            int depth = 1;
            bool escaped = false;
            for (;;) {
                const int b = getChar();
                if (b < 0) {
                    // A string cut off by the end of data is given its closing bracket, so that
                    // string tokens still end in one.
                    text.push_back(')');
                    break;
                }
                text.push_back(char(b));
                // The byte after a backslash is kept but not interpreted, so in "(a\)b)" the first
                // closing bracket does not end the string.
                if (escaped) {
                    escaped = false;
                } else if (b == '\\') {
                    escaped = true;
                } else if (b == '(') {
                    ++depth;
                } else if (b == ')' && --depth == 0) {
                    break;
                }
            }
            outToken.kind = ContentToken::kString;
            return true;
        }
        case '/': {
            bool nameAsWritten = false;
            for (;;) {
                const int b = getChar();
                if (b < 0)
                    break;
                if (!IsRegular(b)) {
                    ungetChar(b);
                    break;
                }
                if (b == '#') {
                    const int h1 = getChar();
                    // The second digit is read only if the first exists. "A#42" gives 4 * 16 + 2 =
                    // 66, the letter B, so the name is "AB".
                    const int h2 = h1 < 0 ? -1 : getChar();
                    if (Hex(h1) >= 0 && Hex(h2) >= 0) {
                        text.push_back(char(Hex(h1) * 16 + Hex(h2)));
                        continue;
                    }
                    // Not two hex digits: the '#' stands as written and
                    // the bytes after it are read on as they come.
                    text.push_back('#');
                    // The second byte goes back before the first, so that they are read again in
                    // their old order. In "A#4G" the 4 and the G follow the '#' as ordinary bytes.
                    ungetChar(h2);
                    ungetChar(h1);
                    nameAsWritten = true;
                    continue;
                }
                text.push_back(char(b));
            }
            if (nameAsWritten)
                LogContentNameAsWritten("FM::ContentStreamReader::nextToken", text,
                                        mStats.namesAsWritten++);
            outToken.kind = ContentToken::kName;
            return true;
        }
        case '<': {
            const int b = getChar();
            if (b == '<') {
                text = "<<";
                outToken.kind = ContentToken::kDictStart;
                return true;
            }
            // The rules of PdfLex::ReadAngle: white space is kept (the
            // string's decoding passes over it), other bytes that are no
            // hex digits are left out, and a delimiter ends a string whose
            // '>' is missing, left for the next token.
            text.push_back('<');
            uint8_t repairs = 0;
            // Starts with the byte already read to tell "<" from "<<". In "<4G8>" the G is left
            // out, the text becomes "<48>" and the repair is counted once for the string.
            for (int h = b;; h = getChar()) {
                if (h < 0 || h == '>')
                    break;
                if (PdfLex::EndsUnclosedHexString(h)) {
                    ungetChar(h);
                    repairs |= LPdfToken::kHexUnclosed;
                    break;
                }
                if (Hex(h) < 0 && !IsWhite(h)) {
                    repairs |= LPdfToken::kHexSkippedBytes;
                    continue;
                }
                text.push_back(char(h));
            }
            text.push_back('>');
            if (repairs != 0)
                LogContentHexStringRepairs("FM::ContentStreamReader::nextToken", repairs,
                                           mStats.hexStringsMended++);
            outToken.kind = ContentToken::kString;
            return true;
        }
        case '>': {
            const int b = getChar();
            if (b == '>') {
                text = ">>";
                outToken.kind = ContentToken::kDictEnd;
                return true;
            }
            // The byte after the lone ">" may start a token of its own, so it goes back before the
            // ">" is skipped.
            ungetChar(b);
            break; // a lone ">": skipped below
        }
        case '[':
            text = "[";
            outToken.kind = ContentToken::kArrayStart;
            return true;
        case ']':
            text = "]";
            outToken.kind = ContentToken::kArrayEnd;
            return true;
        case '%':
            for (int b = getChar(); b >= 0 && b != '\r' && b != '\n'; b = getChar()) {
            }
            // Continues the outer loop, not the switch: a comment yields no token, and reading
            // starts again after the line end.
            continue;
        default:
            break;
        }
        // The quote characters are operators in their own right, so they are named beside the
        // letters. Later bytes may be any regular ones, which lets "T*" and "d0" through as single
        // operators.
        if (IsLetter(c) || c == '\'' || c == '"') {
            text.push_back(char(c));
            for (;;) {
                const int b = getChar();
                if (b < 0)
                    break;
                if (!IsRegular(b)) {
                    ungetChar(b);
                    break;
                }
                text.push_back(char(b));
            }
            if (text == "true" || text == "false")
                outToken.kind = ContentToken::kBoolean;
            else if (text == "null")
                outToken.kind = ContentToken::kNull;
            else
                outToken.kind = ContentToken::kOperator;
            return true;
        }
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            // A sign only in front, at most one point: "1-2" is 1 and -2,
            // "1.5.3" is 1.5 and .3.
            bool point = c == '.';
            text.push_back(char(c));
            for (;;) {
                const int b = getChar();
                if (b >= '0' && b <= '9') {
                    text.push_back(char(b));
                } else if (b == '.' && !point) {
                    point = true;
                    text.push_back('.');
                } else {
                    // The byte that ends the number is put back, since it may begin the next
                    // token, as the "-" in "1-2" does.
                    ungetChar(b);
                    break;
                }
            }
            outToken.kind = point ? ContentToken::kReal : ContentToken::kInteger;
            return true;
        }
        // A byte that cannot begin a token: skip it and read on.
        if (mStats.skippedBytes++ < kMaxSkipWarnings) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", unsigned(c));
            TS_LOG_WARN("FM::ContentStreamReader::nextToken")
                << "skipped byte " << hex << " in content";
        }
        text.clear();
    }
}

// ---- operands ---------------------------------------------------------------------

PDFObjectPtr parseArgument(const ContentToken& inToken, ContentStreamReader& ioReader,
                           int inDepth) {
    // Turns a token that is already read into a value; only arrays and dictionaries pull further
    // tokens from the reader. An empty pointer means an unknown argument, which has been counted
    // and logged, and callers must expect it.
    switch (inToken.kind) {
    case ContentToken::kBoolean:
        return PDFBoolean::New(inToken.text == "true");
    case ContentToken::kReal:
        return RealFromText(inToken.text);
    case ContentToken::kInteger:
        return IntegerFromText(inToken.text);
    case ContentToken::kName:
        return PDFName::New(inToken.text);
    case ContentToken::kString:
        return PDFString::New(inToken.text);
    case ContentToken::kNull:
        return PDFNull::New();
    case ContentToken::kDictStart: {
        if (inDepth >= kMaxValueDepth) {
            // The contents are used up before returning, so the caller goes on after the
            // container's end and not in its middle.
            SkipContainer(ioReader);
            WarnUnknownArgument(ioReader);
            return {};
        }
        PDFDictionary::Entries entries;
        ContentToken token;
        while (ioReader.nextToken(token) && token.kind != ContentToken::kDictEnd) {
            // Anything but a name where a key is due is passed over until the next name or the
            // end.
            if (token.kind != ContentToken::kName)
                continue;
            std::string key = token.text;
            if (!ioReader.nextToken(token))
                break;
            PDFObjectPtr value = parseArgument(token, ioReader, inDepth + 1);
            // A key whose value is unknown is dropped with it.
            if (value)
                entries.emplace_back(std::move(key), std::move(value));
        }
        PDFDictionary::SortEntries(entries);
        return PDFDictionary::New(std::move(entries));
    }
    case ContentToken::kArrayStart: {
        if (inDepth >= kMaxValueDepth) {
            SkipContainer(ioReader);
            WarnUnknownArgument(ioReader);
            return {};
        }
        std::vector<PDFObjectPtr> items;
        ContentToken token;
        while (ioReader.nextToken(token) && token.kind != ContentToken::kArrayEnd) {
            PDFObjectPtr item = parseArgument(token, ioReader, inDepth + 1);
            // Unknown items leave no gap: "[1 foo 2]" becomes an array of two numbers, and foo is
            // counted as an unknown argument.
            if (item)
                items.push_back(std::move(item));
        }
        return PDFArray::New(std::move(items));
    }
    default:
        // An operator inside a container, or a closing token with no opening one, ends up here.
        WarnUnknownArgument(ioReader);
        return {};
    }
}

// ---- inline images and the command loop -------------------------------------------

namespace {

// Reads an inline image from after BI to after its EI: key and value pairs up to ID, then the
// data. The length is not written in the content, so it is worked out from the dimensions or found
// by searching for EI. Throws std::runtime_error when the entries needed for the size are missing.
PDFObjectPtr ReadInlineImage(ContentStreamReader& ioReader, const LPdfResources* inResources) {
    PDFDictionary::Entries entries;
    ContentToken token;
    while (ioReader.nextToken(token)) {
        if (token.kind == ContentToken::kOperator && token.text == "ID")
            break;
        if (token.kind != ContentToken::kName)
            continue;
        std::string key = token.text;
        if (!ioReader.nextToken(token))
            break;
        PDFObjectPtr value = parseArgument(token, ioReader);
        if (value)
            entries.emplace_back(std::move(key), std::move(value));
    }
    // Exactly one byte is taken. The data starts right after it, and a further byte that looks
    // like white space may already be a sample.
    ioReader.getChar(); // the white space after ID
    PDFDictionary::SortEntries(entries);

    // The entries are passed without a move because they are needed again for the stream object at
    // the end.
    const PDFDictionary dict(entries);
    auto pick = [&](const char* inShort, const char* inLong) {
        PDFObjectPtr value = dict.Get(inShort);
        // The short key wins only if it holds a number; otherwise the long key is tried, so a
        // damaged W does not hide a good Width.
        return value && value->AsNumber() ? value : dict.Get(inLong);
    };
    const PDFObjectPtr bpcValue = pick("BPC", "BitsPerComponent");
    const PDFObjectPtr widthValue = pick("W", "Width");
    const PDFObjectPtr heightValue = pick("H", "Height");
    bool mask = false;
    if (PDFObjectPtr im = dict.Get("IM"); im && im->AsBoolean())
        mask = im->AsBoolean()->GetValue();
    else if (PDFObjectPtr imageMask = dict.Get("ImageMask"))
        mask = PDFObject::GetBoolean(imageMask);
    // Only a mask may leave out the bits per component; bpc then keeps its default of 1.
    if (!widthValue || !heightValue || (!bpcValue && !mask))
        throw std::runtime_error("invalid inline image");
    PDFObject::GetNumber(widthValue);
    PDFObject::GetNumber(heightValue);
    int64_t components = 1;
    int64_t bpc = 1;
    if (bpcValue) {
        PDFObject::GetNumber(bpcValue);
        bpc = bpcValue->AsNumber()->GetInt();
    }
    if (!mask) {
        PDFObjectPtr space = dict.Get("CS");
        // The same fallback as in pick, but a colour space must be a name or an array.
        if (!space || !(space->AsName() || space->AsArray()))
            space = dict.Get("ColorSpace");
        components = ComponentsOfInlineSpace(space, inResources);
        // Without a component count the data length cannot be computed, and reading on would take
        // sample bytes for operators.
        if (components <= 0)
            throw std::runtime_error("invalid inline image");
    }
    const int64_t width = widthValue->AsNumber()->GetInt();
    const int64_t height = heightValue->AsNumber()->GetInt();
    int64_t size = 0;
    // A width, height or depth that is not positive leaves the size at 0, so for unfiltered data
    // nothing is read before the EI.
    if (width > 0 && height > 0 && bpc > 0)
        size = PdfPackedImageBytes(PdfPackedRowBytes(width, components, bpc), height);

    std::vector<uint8_t> data;
    // A size too large to hold is no size: the data ends at EI as with a
    // filter.
    if (!dict.Get("F") && !dict.Get("Filter") && size >= 0) {
        data = ioReader.readBytes(size);
        ioReader.nextToken(token); // the EI
    } else {
        data = ioReader.readInlineImageData();
    }
    // Taken before the data is moved away in the next statement, where argument order could not be
    // relied on.
    const int64_t length = int64_t(data.size());
    return PDFStream::New(std::move(entries),
                          std::make_shared<std::vector<uint8_t>>(std::move(data)), length);
}

} // namespace

// The command loop: operands pile up until an operator arrives and takes them all. Replaces the
// former content of outCommands. An exception from an inline image passes through, leaving the
// commands read so far.
void readCommandStream(ContentStreamReader& ioReader,
                       const std::shared_ptr<LPdfResources>& inResources,
                       PDFCommandStream& outCommands) {
    outCommands.Clear();
    std::vector<PDFObjectPtr> operands;
    ContentToken token;
    while (ioReader.nextToken(token)) {
        if (token.kind == ContentToken::kOperator) {
            if (token.text == "BI") {
                // BI takes no operands from before it; leftovers are counted and dropped so they
                // do not reach the next operator.
                ioReader.Stats().droppedOperands += int64_t(operands.size());
                operands.clear();
                const PDFObjectPtr image = ReadInlineImage(ioReader, inResources.get());
                outCommands.AddCommandWithObject("BI", image);
            } else {
                // The last operands are the ones kept, as they stand nearest the operator. With
                // 70000 of them, 70000 - 65536 = 4464 are cut from the front.
                if (operands.size() > kMaxOperands) {
                    const size_t cut = operands.size() - kMaxOperands;
                    operands.erase(operands.begin(), operands.begin() + std::ptrdiff_t(cut));
                    ioReader.Stats().droppedOperands += int64_t(cut);
                }
                outCommands.AddCommandWithObjects(token.text, operands);
                operands.clear();
            }
            continue;
        }
        // Unlike in an array, an unknown argument is kept here as an empty pointer, so the
        // operands around it do not move up.
        operands.push_back(parseArgument(token, ioReader));
        // Cutting only at twice the limit, 131072, drops 65536 at once. Erasing from the front at
        // every operand past the limit would move the whole list each time.
        if (operands.size() >= 2 * kMaxOperands) {
            operands.erase(operands.begin(), operands.begin() + std::ptrdiff_t(kMaxOperands));
            ioReader.Stats().droppedOperands += int64_t(kMaxOperands);
        }
    }
    // Operands after the last operator belong to no command and are counted as dropped.
    ioReader.Stats().droppedOperands += int64_t(operands.size());
    if (!outCommands.QAreBalanced()) {
        TS_LOG_WARN("FM::getCommandStreamFromPDFStreams") << "malformed Content stream";
        // The count before and after gives the number of Q commands added.
        const size_t before = outCommands.GetCount();
        outCommands.AppendMissingQ();
        ioReader.Stats().addedQ += int64_t(outCommands.GetCount() - before);
    }
}

void getCommandStreamFromPDFStreams(const std::vector<TPdfElement<LPdfDict>>& inStreams,
                                    const std::shared_ptr<LPdfResources>& inResources,
                                    PDFCommandStream& outCommands, ContentReadStats* outStats) {
    outCommands.Clear();
    ContentStreamReader reader(inStreams);
    // Copies the statistics out when the scope is left, so the caller gets them even if reading
    // throws. It is declared after the reader and therefore destroyed before it, while the
    // reader's statistics still exist.
    struct Report {
        ContentStreamReader& reader;
        ContentReadStats* stats;
        ~Report() {
            if (stats != nullptr)
                *stats = reader.Stats();
        }
    } report{reader, outStats};
    readCommandStream(reader, inResources, outCommands);
}

void getCommandStreamFromPDFStream(const StPdfElement& inStream,
                                   const std::shared_ptr<LPdfResources>& inResources,
                                   PDFCommandStream& outCommands, ContentReadStats* outStats) {
    // If the element does not resolve to a stream, this returns before anything is cleared, so
    // outCommands and outStats keep what they held.
    StPdfElement stream;
    if (!inStream.Resolve(stream) || !stream.isStream())
        return;
    getCommandStreamFromPDFStreams({stream.getStream()}, inResources, outCommands, outStats);
}

std::vector<TPdfElement<LPdfDict>> ContentStreamsOf(const StPdfElement& inContents) {
    std::vector<TPdfElement<LPdfDict>> streams;
    StPdfElement contents;
    if (!inContents.Resolve(contents) || contents.IsEmpty())
        return streams;
    if (contents.isStream()) {
        streams.push_back(contents.getStream());
    } else if (contents.isArray()) {
        TPdfElement<LPdfArray> array = contents.getArray();
        for (int64_t i = 0; i < array->GetCount(); ++i) {
            TPdfElement<LPdfDict> stream;
            // Array entries that are not streams are left out; the others keep their order, which
            // matters because the reader treats them as one continuous content.
            if (array->FetchStreamAt(i, stream))
                streams.push_back(stream);
        }
    }
    return streams;
}

} // namespace FM
