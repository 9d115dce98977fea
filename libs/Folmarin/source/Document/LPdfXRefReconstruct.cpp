// Rebuilding the cross-reference table of a damaged file by one pass over the
// whole file: every line that begins with an object header ("12 0 obj")
// becomes a slot at the line's start (the last definition of a number wins,
// as incremental updates mean), and so does every header that follows an
// "endobj" on a line (objects written one after another on a line; the file
// structure's pass over the file finds them). A header followed by what
// cannot begin an object (the ")" of a string it stands in, a keyword) is
// text in another object's data and is passed over. A header inside the
// data of a stream whose Length is right (the Length ends the data where
// "endstream" follows), wherever it stands, never replaces an object whose
// header lies outside such data; a number whose only headers lie inside it
// is taken from there, since a Length can be wrong and still end where a
// later stream's data meets its "endstream", spanning whole objects. Every
// "trailer" dictionary outside such data is merged into the trailer, later
// trailers winning key by key; those inside count only in a file that has
// no other. Cross-reference streams the scan finds add the trailer entries
// no classic trailer gave, object streams it finds give their objects, and
// when no trailer names a usable catalog the newest catalog object is
// taken.
//
// The same scan mends the offsets of a table whose cross-reference data
// parsed but pointed beside its objects.
#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Document/PdfFileStructure.h"
#include "Document/PdfMemoryInput.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"
#include "Parsing/PdfLexRules.h"
#include "Parsing/PdfStreamKeywords.h"
#include "Parsing/PdfWindowBuffer.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kMaxLine = 255;
// Unreadable trailers after which the scan no longer steps back to re-read
// what the parser passed over.
constexpr int kMaxFailedTrailers = 8;

bool IsSpace(char inByte) {
    return std::isspace(static_cast<unsigned char>(inByte)) != 0;
}
bool IsDigit(char inByte) {
    return inByte >= '0' && inByte <= '9';
}

// Decimal digits at ioPos as a number held to 32 bits; ioPos moves past them.
int32_t TakeNumber(const char*& ioPos) {
    int64_t value = 0;
    while (IsDigit(*ioPos)) {
        if (value <= std::numeric_limits<int32_t>::max())
            value = value * 10 + (*ioPos - '0');
        ++ioPos;
    }
    return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : int32_t(value);
}

// "n g obj" after optional white space: the number and generation, and in
// outStart and outEnd where the header begins and "obj" ends in the line.
bool ParseHeader(const char* inLine, int32_t& outNumber, int32_t& outGeneration, int& outStart,
                 int& outEnd) {
    const char* p = inLine;
    while (*p != '\0' && IsSpace(*p))
        ++p;
    outStart = int(p - inLine);
    if (!IsDigit(*p))
        return false;
    outNumber = TakeNumber(p);
    if (!IsSpace(*p))
        return false;
    while (*p != '\0' && IsSpace(*p))
        ++p;
    if (!IsDigit(*p))
        return false;
    outGeneration = TakeNumber(p);
    if (!IsSpace(*p))
        return false;
    while (*p != '\0' && IsSpace(*p))
        ++p;
    outEnd = int(p - inLine) + 3;
    return std::strncmp(p, "obj", 3) == 0;
}

// Bytes of white space and comments passed over after a header at most,
// and the longest word told apart (true, false, null).
constexpr int kMaxWordAfterHeader = 5;

// True when what the tokenizer reads after a header, from inAfter of the
// file on, can begin an object: a number, a string, a hex string or
// dictionary, a name, an array, true, false or null. A header followed by
// anything else (")" of the string it stands in, "endstream", binary bytes)
// is not an object's: it is text inside another object's data. Only the
// token's first bytes are read, and white space and comments end where the
// next line's header begins, so the checks of all headers read the file
// about once.
bool BeginsObject(std::streambuf& ioBuffer, int64_t inAfter) {
    const std::streampos saved = ioBuffer.pubseekoff(0, std::ios::cur, std::ios::in);
    bool begins = false;
    if (ioBuffer.pubseekpos(std::streampos(inAfter), std::ios::in) == std::streampos(inAfter)) {
        auto next = [&ioBuffer]() {
            const auto c = ioBuffer.sbumpc();
            return c == std::char_traits<char>::eof() ? -1 : int(uint8_t(c));
        };
        int c = next();
        // "obj" stands as a keyword only before a delimiter.
        if (c >= 0 && PdfLex::kDelimiter[size_t(c)] != 0) {
            for (bool comment = false; c >= 0 && (comment || PdfLex::IsSkippedWhite(c) || c == '%');
                 c = next())
                comment = c == '%' || (comment && c != '\r' && c != '\n');
        }
        if (c >= 0) {
            switch (PdfLex::kCharClass[size_t(c)]) {
            case PdfLex::kClassNumber:
            case PdfLex::kClassLiteral:
            case PdfLex::kClassName:
            case PdfLex::kClassAngle:
            case PdfLex::kClassOpenBracket:
                begins = true;
                break;
            case PdfLex::kClassRegular: {
                std::string word(1, char(c));
                for (c = next(); c >= 0 && PdfLex::kDelimiter[size_t(c)] == 0 &&
                                 int(word.size()) <= kMaxWordAfterHeader;
                     c = next())
                    word += char(c);
                begins = word == "true" || word == "false" || word == "null";
                break;
            }
            default:
                break;
            }
        }
    }
    ioBuffer.pubseekpos(saved, std::ios::in);
    return begins;
}

// Tokens of one object read at most to classify it; a catalog or object
// stream dictionary is far shorter.
constexpr int kMaxPeekTokens = 4096;
// Bytes of one object read at most to classify it. An object is also read
// only up to the next object the scan found, so that a dictionary left open
// does not make every object after it be read again for each header before
// it: the peeks of all objects together read the file once.
constexpr int64_t kMaxPeekBytes = int64_t(256) << 10;

// What the first tokens of an object tell: the Type name of its top-level
// dictionary and whether it has a Pages entry.
struct ObjectPeek {
    bool mDict = false;
    std::string mType;
    bool mPages = false;
    // Filter /Standard, O and U strings: an encryption dictionary.
    bool mStandardFilter = false;
    bool mO = false;
    bool mU = false;
    // Where the dictionary ends (after its ">>"), -1 when it is not closed
    // within what was read; and whether "stream" follows it.
    int64_t mDictEnd = -1;
    bool mStream = false;
    // Where the stream's data begins (after the line end that follows
    // "stream", as the parser reads it); -1 when no line end was read.
    int64_t mDataStart = -1;
    // The top-level Length: an integer (-1 for none or another value), or
    // a reference (number -1 for none).
    int64_t mLength = -1;
    int32_t mLengthNumber = -1;
    int32_t mLengthGeneration = 0;
    bool IsEncryptDict() const { return mDict && mStandardFilter && mO && mU; }
};

// Reads the top-level dictionary at the tokenizer's position (after the
// object header) without building it.
ObjectPeek PeekObject(LPdfTokenizer& ioTokenizer) {
    ObjectPeek peek;
    try {
        LPdfToken token;
        ioTokenizer.GetNextToken(token);
        if (!token.isCmd("<<"))
            return peek;
        peek.mDict = true;
        int depth = 1;
        // Tracks the nesting of every token read; false at the end of input.
        auto nest = [&depth](const LPdfToken& inToken) {
            if (inToken.isCmd("<<") || inToken.isCmd("["))
                ++depth;
            else if (inToken.isCmd(">>") || inToken.isCmd("]"))
                --depth;
            return !inToken.isEOF() && !inToken.isError();
        };
        // A Length of "12 0 R" reads as three tokens: the number read as the
        // value, then the generation and "R". Tokens of an integer Length
        // read so far (1 or 2), 0 when none is pending.
        int lengthTokens = 0;
        for (int i = 0; i < kMaxPeekTokens && depth > 0; ++i) {
            ioTokenizer.GetNextToken(token);
            const bool key = depth == 1 && token.isName();
            if (!nest(token))
                break;
            if (lengthTokens == 1 && token.isInt()) {
                peek.mLengthGeneration = token.getInt();
                lengthTokens = 2;
                continue;
            }
            if (lengthTokens == 2) {
                // Two integers without "R" are no Length at all.
                if (token.isCmd("R"))
                    peek.mLengthNumber = int32_t(peek.mLength);
                peek.mLength = -1;
            }
            lengthTokens = 0;
            if (!key)
                continue;
            const std::string_view name = token.getTextView();
            if (name != "Type" && name != "Pages" && name != "Filter" && name != "O" &&
                name != "U" && name != "Length")
                continue;
            LPdfToken value;
            ioTokenizer.GetNextToken(value);
            if (name == "Type" && value.isName())
                peek.mType = std::string(value.getTextView());
            else if (name == "Length") {
                // A later Length replaces an earlier one, as in the parsed
                // dictionary.
                peek.mLength = value.isInt() && value.getInt() >= 0 ? value.getInt() : -1;
                peek.mLengthNumber = -1;
                lengthTokens = peek.mLength >= 0 ? 1 : 0;
            } else if (name == "Pages")
                peek.mPages = value.isInt() || value.isRef() || value.isCmd("<<");
            else if (name == "Filter")
                peek.mStandardFilter = value.isName() && value.getTextView() == "Standard";
            else if (name == "O")
                peek.mO = value.isString() || value.isHexString();
            else if (name == "U")
                peek.mU = value.isString() || value.isHexString();
            if (!nest(value))
                break;
        }
        if (depth == 0) {
            peek.mDictEnd = ioTokenizer.Tell();
            ioTokenizer.GetNextToken(token);
            peek.mStream = token.isCmd("stream");
            if (peek.mStream) {
                const int64_t afterKeyword = ioTokenizer.Tell();
                ioTokenizer.SkipToEndOfLine();
                // Only a line end read begins the data (the window may end
                // first).
                const int64_t at = ioTokenizer.Tell();
                if (at > afterKeyword) {
                    ioTokenizer.Seek(at - 1);
                    const int last = ioTokenizer.GetByte();
                    if (last == '\n' || last == '\r')
                        peek.mDataStart = at;
                }
            }
        }
    } catch (const std::exception&) {
        // What was read so far stands.
    }
    return peek;
}

// Every entry of a trailer dictionary into ioTrailer, replacing the values
// of earlier trailers.
void MergeTrailer(const StPdfElement& inTrailer, LPdfXRefTable::TrailerMap& ioTrailer) {
    if (!inTrailer.isDict())
        return;
    const auto* dict = static_cast<const LPdfDict*>(inTrailer.get());
    for (int64_t i = 0; i < dict->GetCount(); ++i) {
        const ustring key = dict->KeyAt(i);
        StPdfElement value;
        if (dict->FetchElementAt(i, value, false))
            ioTrailer[std::string(key.c_str(), key.size())] = value;
    }
}

// The object whose bytes are [inFrom, inTo) of inBytes, after its header
// when inHeader is set.
ObjectPeek PeekBytes(const char* inBytes, int64_t inFrom, int64_t inTo, bool inHeader) {
    const int64_t length = std::clamp<int64_t>(inTo - inFrom, 0, kMaxPeekBytes);
    PdfMemoryIStream input(inBytes + inFrom, length);
    LPdfTokenizer tokenizer(input);
    if (inHeader) {
        LPdfToken skip;
        for (int i = 0; i < 3; ++i)
            tokenizer.GetNextToken(skip);
    }
    return PeekObject(tokenizer);
}

// The bytes of the file from inFrom up to inTo, at most kMaxPeekBytes.
std::string ReadWindow(std::istream& ioInput, int64_t inFrom, int64_t inTo) {
    const int64_t length = std::clamp<int64_t>(inTo - inFrom, 0, kMaxPeekBytes);
    std::string bytes(size_t(length), '\0');
    ioInput.clear();
    ioInput.seekg(std::streamoff(inFrom), std::ios::beg);
    ioInput.read(bytes.data(), std::streamsize(length));
    bytes.resize(size_t(std::max<std::streamsize>(ioInput.gcount(), 0)));
    ioInput.clear();
    return bytes;
}

// The Root, Info, ID and Encrypt entries of a cross-reference stream's
// dictionary into ioTrailer; inBytes hold the object from its header, and
// the dictionary ends at inDictEnd, so its data is not read.
void MergeXRefStreamKeys(LPdfDocServices* inDoc, const char* inBytes, int64_t inDictEnd,
                         LPdfXRefTable::TrailerMap& ioTrailer) {
    PdfMemoryIStream input(inBytes, inDictEnd);
    LPdfTokenizer tokenizer(input);
    StPdfElement dict;
    try {
        LPdfToken skip;
        for (int i = 0; i < 3; ++i)
            tokenizer.GetNextToken(skip);
        // Cross-reference streams are never encrypted: no string is
        // decrypted.
        LPdfIParser parser(inDoc, &tokenizer, nullptr);
        parser.ReadElement(dict);
    } catch (const std::exception&) {
        return;
    }
    if (!dict.isDict())
        return;
    const auto* entries = static_cast<const LPdfDict*>(dict.get());
    for (const char* key : {"Root", "Info", "ID", "Encrypt"}) {
        StPdfElement value;
        if (entries->FetchElementWithKey(key, value, false))
            ioTrailer[key] = value;
    }
}

// The object whose header begins the bytes [inFrom, inTo) of the file,
// read through a window so that only the tokens looked at are read.
ObjectPeek PeekFileObject(std::streambuf& ioFile, int64_t inFrom, int64_t inTo) {
    PdfWindowBuffer window(ioFile, inFrom, inTo);
    std::istream input(&window);
    LPdfTokenizer tokenizer(input);
    try {
        LPdfToken skip;
        for (int i = 0; i < 3; ++i)
            tokenizer.GetNextToken(skip);
    } catch (const std::exception&) {
        return {};
    }
    ObjectPeek peek = PeekObject(tokenizer);
    if (peek.mDataStart >= 0)
        peek.mDataStart += inFrom;
    return peek;
}

// Bytes of an integer object read at most: its header, the number and
// "endobj", with room for the white space between them.
constexpr int64_t kMaxIntegerObjectBytes = 256;

// The value of the integer object "n g obj 123 endobj" whose header begins
// the bytes [inFrom, inTo) of the file (at most kMaxIntegerObjectBytes of
// them); -1 when they hold something else.
int64_t IntegerObjectValue(std::streambuf& ioFile, int64_t inFrom, int64_t inTo, int32_t inNumber,
                           int32_t inGeneration) {
    PdfWindowBuffer window(ioFile, inFrom, std::min(inTo, inFrom + kMaxIntegerObjectBytes));
    std::istream input(&window);
    LPdfTokenizer tokenizer(input);
    try {
        LPdfToken token[5];
        for (LPdfToken& each : token)
            tokenizer.GetNextToken(each);
        if (!token[0].isInt() || token[0].getInt() != inNumber || !token[1].isInt() ||
            token[1].getInt() != inGeneration || !token[2].isCmd("obj") || !token[3].isInt() ||
            token[3].getInt() < 0 || !token[4].isCmd("endobj"))
            return -1;
        return token[3].getInt();
    } catch (const std::exception&) {
        return -1;
    }
}

// White space between a stream's data and "endstream" at most for the
// rebuild to take the stream's Length: the line end writers put there, with
// room for a few spaces. It bounds what each check reads.
constexpr int64_t kMaxWhiteBeforeEndstream = 64;

// Passes over the stream data at most, each reading the file once, for the
// Length objects to be those of the rebuilt table.
constexpr int kMaxLengthPasses = 3;

bool IsCatalog(const ObjectPeek& inPeek) {
    return inPeek.mDict && inPeek.mPages && (inPeek.mType.empty() || inPeek.mType == "Catalog");
}

} // namespace

void LPdfXRefTable::ScanFile(std::istream& ioInput, std::vector<ScannedObject>& outObjects,
                             std::vector<ScannedTrailer>& outTrailers) {
    ioInput.clear();
    ioInput.seekg(0, std::ios::beg);
    std::streambuf* buf = ioInput.rdbuf();
    int failedTrailers = 0;
    char line[kMaxLine + 1];
    while (buf != nullptr) {
        const int64_t lineStart = int64_t(buf->pubseekoff(0, std::ios::cur, std::ios::in));
        int length = 0;
        while (length < kMaxLine) {
            const auto c = buf->sbumpc();
            if (c == std::char_traits<char>::eof())
                break;
            line[length++] = char(c);
            if (c == '\n' || c == '\r')
                break;
        }
        if (length == 0)
            break;
        line[length] = '\0';

        if (length >= 7 && std::memcmp(line, "trailer", 7) == 0 &&
            (length == 7 || std::isalpha(static_cast<unsigned char>(line[7])) == 0)) {
            LPdfTokenizer tokenizer(ioInput);
            tokenizer.SetPosition(lineStart + 7);
            StPdfElement trailer;
            bool read = false;
            int64_t after = -1;
            try {
                LPdfIParser parser(mDoc, &tokenizer, nullptr);
                parser.ReadElement(trailer);
                // The parser reads ahead; the scan resumes at the first
                // token after the dictionary so no header line is lost.
                after = parser.GetCurrentTokenPos();
                read = true;
            } catch (const std::exception& e) {
                // A cut-off trailer contributes nothing; the scan goes on
                // after its line.
                TS_LOG_WARN("LPdfXRefTable::RebuildByScan") << "unreadable trailer: " << e.what();
            }
            if (!read && failedTrailers < kMaxFailedTrailers) {
                // A trailer cut off or damaged: the entries read before the
                // damage still count (the file identifier of an encrypted
                // file is needed to decrypt it).
                try {
                    StPdfThrowRefused refuse;
                    LPdfTokenizer again(ioInput);
                    again.SetPosition(lineStart + 7);
                    LPdfIParser parser(mDoc, &again, nullptr);
                    parser.ReadElement(trailer);
                } catch (const std::exception&) {
                    trailer.Reset();
                }
                outTrailers.push_back({lineStart, trailer});
            }
            if (!read) {
                // Usually the scan goes on after the trailer's line. A file
                // full of unreadable trailers (each one running to the end
                // of the file, say inside an unterminated string) would make
                // that quadratic, so past a few of them the scan goes on
                // where the parser stopped instead.
                ioInput.clear();
                if (++failedTrailers <= kMaxFailedTrailers)
                    buf->pubseekpos(std::streampos(lineStart + length), std::ios::in);
                continue;
            }
            // A dictionary followed by "stream" is a stream's, not a
            // trailer: text in another object's data, which the scan reads
            // on from the next line.
            if (trailer.isStream()) {
                ioInput.clear();
                buf->pubseekpos(std::streampos(lineStart + length), std::ios::in);
                continue;
            }
            outTrailers.push_back({lineStart, trailer});
            // A trailer read as a dictionary ends the object before it.
            if (trailer.isDict())
                NoteSectionAt(lineStart);
            ioInput.clear();
            if (after > lineStart)
                buf->pubseekpos(std::streampos(after), std::ios::in);
            continue;
        }

        int32_t number = 0, generation = 0;
        int start = 0, end = 0;
        if (ParseHeader(line, number, generation, start, end) &&
            BeginsObject(*buf, lineStart + int64_t(end)))
            outObjects.push_back({number, generation, lineStart, lineStart + int64_t(start)});
    }
    ioInput.clear();
    ioInput.seekg(0, std::ios::beg);
}

void LPdfXRefTable::ScanObjects(std::istream& ioInput, std::vector<ScannedObject>& outObjects,
                                TrailerMap& outTrailer, TrailerMap& outInData) {
    std::vector<ScannedTrailer> trailers;
    ScanFile(ioInput, outObjects, trailers);
    if (mStructure != nullptr)
        AddHeadersAfterEndobj(ioInput, outObjects);
    std::vector<std::pair<int64_t, int64_t>> passed;
    PassOverStreamData(ioInput, outObjects, passed);
    // A "trailer" line in the data of a stream passed over is most likely
    // that stream's text, as a header there is: it goes apart, for a file
    // that has no other trailer. The ranges are in file order and do not
    // overlap.
    for (const ScannedTrailer& trailer : trailers) {
        const auto after =
            std::upper_bound(passed.begin(), passed.end(), trailer.mAt,
                             [](int64_t inAt, const std::pair<int64_t, int64_t>& inRange) {
                                 return inAt < inRange.first;
                             });
        const bool inData = after != passed.begin() && trailer.mAt < std::prev(after)->second;
        MergeTrailer(trailer.mTrailer, inData ? outInData : outTrailer);
    }
    ioInput.clear();
    ioInput.seekg(0, std::ios::beg);
}

void LPdfXRefTable::AddHeadersAfterEndobj(std::istream& ioInput,
                                          std::vector<ScannedObject>& ioObjects) {
    const std::vector<PdfStreamEnds::Header>& headers = mStructure->Ends().HeadersAfterEndobj();
    if (headers.empty())
        return;
    std::vector<int64_t> known;
    known.reserve(ioObjects.size());
    for (const ScannedObject& object : ioObjects)
        known.push_back(object.mHeaderAt);
    std::sort(known.begin(), known.end());
    std::vector<ScannedObject> after;
    ioInput.clear();
    for (const PdfStreamEnds::Header& header : headers) {
        if (std::binary_search(known.begin(), known.end(), header.mAt) ||
            ioInput.rdbuf() == nullptr || !BeginsObject(*ioInput.rdbuf(), header.mEnd))
            continue;
        after.push_back({header.mNumber, header.mGeneration, header.mAt, header.mAt});
    }
    // Both lists are in file order; merged, the last definition of a number
    // still comes last.
    std::vector<ScannedObject> merged;
    merged.reserve(ioObjects.size() + after.size());
    std::merge(ioObjects.begin(), ioObjects.end(), after.begin(), after.end(),
               std::back_inserter(merged), [](const ScannedObject& inA, const ScannedObject& inB) {
                   return inA.mHeaderAt < inB.mHeaderAt;
               });
    ioObjects.swap(merged);
    ioInput.clear();
}

void LPdfXRefTable::PassOverStreamData(std::istream& ioInput, std::vector<ScannedObject>& ioObjects,
                                       std::vector<std::pair<int64_t, int64_t>>& outPassed) {
    std::streambuf* file = ioInput.rdbuf();
    if (file == nullptr || ioObjects.empty())
        return;
    ioInput.clear();
    const size_t count = ioObjects.size();
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    const auto key = [](int32_t inNumber, int32_t inGeneration) {
        return (uint64_t(uint32_t(inNumber)) << 32) | uint32_t(inGeneration);
    };
    // The last header of each number and generation, and of each number.
    std::unordered_map<uint64_t, size_t> lastOf;
    std::unordered_map<int32_t, size_t> lastOfNumber;
    lastOf.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        lastOf[key(ioObjects[k].mNumber, ioObjects[k].mGeneration)] = k;
        lastOfNumber[ioObjects[k].mNumber] = k;
    }
    const auto found = [](const std::unordered_map<uint64_t, size_t>& inMap, uint64_t inKey) {
        const auto at = inMap.find(inKey);
        return at == inMap.end() ? kNone : at->second;
    };
    // Each header's bytes end where the next header begins.
    const auto endOf = [&](size_t inIndex) {
        return inIndex + 1 < count ? ioObjects[inIndex + 1].mOffset : mFileSize;
    };
    // The values of the integer objects read so far, by index: each is read
    // once however many streams (and passes) name it.
    std::unordered_map<size_t, int64_t> integers;

    // Whether each header lies in data passed over, and the numbers with a
    // header outside all such data.
    std::vector<char> inData(count, 0);
    std::unordered_set<int32_t> outside;
    // The header the rebuilt table gives each number and generation, as the
    // pass before found it; used by the next pass, if any.
    std::unordered_map<uint64_t, size_t> tableOf;
    for (int pass = 1;; ++pass) {
        std::fill(inData.begin(), inData.end(), char(0));
        outside.clear();
        outPassed.clear();
        // The last header of each number and generation outside the data
        // passed over so far.
        std::unordered_map<uint64_t, size_t> lastOutside;
        // Each Length given by reference that was read, and the header it
        // was taken from (kNone: none).
        std::vector<std::pair<uint64_t, size_t>> named;
        // Headers before dataEnd lie in the data of the stream passed over
        // last.
        int64_t dataEnd = -1;
        for (size_t k = 0; k < count; ++k) {
            const ScannedObject& object = ioObjects[k];
            if (object.mHeaderAt < dataEnd) {
                inData[k] = 1;
                continue;
            }
            outside.insert(object.mNumber);
            lastOutside[key(object.mNumber, object.mGeneration)] = k;
            // Each object's dictionary is read only up to the next header:
            // the reads of all objects together read the file once.
            const ObjectPeek peek = PeekFileObject(
                *file, object.mOffset, std::min(endOf(k), object.mOffset + kMaxPeekBytes));
            if (!peek.mStream || peek.mDataStart < 0)
                continue;
            int64_t length = peek.mLength;
            if (length < 0 && peek.mLengthNumber >= 0) {
                const uint64_t ref = key(peek.mLengthNumber, peek.mLengthGeneration);
                size_t index = kNone;
                if (pass > 1) {
                    index = found(tableOf, ref);
                } else {
                    // The table takes a number's last header outside the
                    // data passed over, else its last header. Headers before
                    // this one are known to be in such data or not; those
                    // after it are taken to be outside (the pass checks
                    // that once it knows).
                    const auto lastNumber = lastOfNumber.find(peek.mLengthNumber);
                    const bool later = lastNumber != lastOfNumber.end() && lastNumber->second > k;
                    const size_t last = found(lastOf, ref);
                    if (later && last != kNone && last > k)
                        index = last;
                    else if (later || outside.count(peek.mLengthNumber) != 0)
                        index = found(lastOutside, ref);
                    else
                        index = last;
                }
                named.emplace_back(ref, index);
                if (index == kNone)
                    continue;
                auto value = integers.find(index);
                if (value == integers.end()) {
                    const ScannedObject& integer = ioObjects[index];
                    value = integers
                                .emplace(index,
                                         IntegerObjectValue(*file, integer.mOffset, endOf(index),
                                                            integer.mNumber, integer.mGeneration))
                                .first;
                }
                length = value->second;
                // An integer object inside the data it would measure is part
                // of it.
                const int64_t at = ioObjects[index].mHeaderAt;
                if (length >= 0 && at >= peek.mDataStart && at - peek.mDataStart < length)
                    continue;
            }
            if (length < 0 || length > mFileSize - peek.mDataStart ||
                !PdfEndstreamFollows(ioInput, peek.mDataStart + length, kMaxWhiteBeforeEndstream))
                continue;
            dataEnd = peek.mDataStart + length;
            outPassed.emplace_back(peek.mDataStart, dataEnd);
        }
        // The header the rebuilt table gives each number and generation:
        // its last one outside the data passed over, else (a number with no
        // header outside) its last one.
        std::unordered_map<uint64_t, size_t> table;
        table.reserve(count);
        for (size_t k = 0; k < count; ++k)
            if (inData[k] == 0 || outside.count(ioObjects[k].mNumber) == 0)
                table[key(ioObjects[k].mNumber, ioObjects[k].mGeneration)] = k;
        const bool agree = std::all_of(named.begin(), named.end(), [&](const auto& inNamed) {
            return found(table, inNamed.first) == inNamed.second;
        });
        // A Length object that data passed over later took in, while its
        // number has a header outside, gives another Length: the pass is
        // made again with the table's objects. Each pass reads the file
        // once; passes that keep disagreeing (Length objects in the data of
        // each other's streams) end with the last.
        if (agree || pass == kMaxLengthPasses) {
            if (!agree)
                TS_LOG_WARN("LPdfXRefTable::PassOverStreamData")
                    << "Length objects inside stream data passed over still differ after " << pass
                    << " passes";
            break;
        }
        tableOf.swap(table);
    }

    std::vector<ScannedObject> kept;
    kept.reserve(count);
    size_t dropped = 0;
    size_t taken = 0;
    for (size_t k = 0; k < count; ++k) {
        if (inData[k] == 0) {
            kept.push_back(ioObjects[k]);
        } else if (outside.count(ioObjects[k].mNumber) == 0) {
            kept.push_back(ioObjects[k]);
            kept.back().mInData = true;
            ++taken;
        } else {
            ++dropped;
        }
    }
    if (dropped > 0)
        TS_LOG_WARN("LPdfXRefTable::PassOverStreamData")
            << dropped << " object headers inside stream data passed over";
    if (taken > 0)
        TS_LOG_WARN("LPdfXRefTable::PassOverStreamData")
            << taken << " object headers found only inside stream data passed over are taken";
    ioObjects.swap(kept);
    ioInput.clear();
}

void LPdfXRefTable::SetScannedSlot(int32_t inNumber, int32_t inGeneration, int64_t inOffset) {
    if (!Reserve(inNumber))
        return;
    LPdfXRef*& slot = mSlots[size_t(inNumber)];
    if (slot != nullptr) {
        if (slot->GetGeneration() > inGeneration || slot->GetElement() != nullptr)
            return;
        delete slot;
        slot = nullptr;
    }
    slot = new LPdfXRef(mDoc, this, inNumber, inOffset, inGeneration, true, nullptr);
}

bool LPdfXRefTable::HeaderAt(std::istream& ioInput, int64_t inOffset, int32_t inNumber,
                             int32_t inGeneration) const {
    int32_t number = 0, generation = 0;
    int64_t end = 0;
    return ReadHeaderAt(ioInput, inOffset, number, generation, end) && number == inNumber &&
           generation == inGeneration;
}

void LPdfXRefTable::RebuildByScan(std::istream& ioInput) {
    std::vector<ScannedObject> objects;
    TrailerMap inData;
    ScanObjects(ioInput, objects, mTrailerDict, inData);
    for (const ScannedObject& object : objects) {
        NoteObjectAt(object.mOffset);
        SetScannedSlot(object.mNumber, object.mGeneration, object.mOffset);
    }
    CompleteRebuild(ioInput, objects, inData);
    ioInput.clear();
    ioInput.seekg(0, std::ios::beg);
    if (!mSlots.empty() && mSlots[0] == nullptr)
        SetSlot(0, 65535, 0, true);
    if (mRootNum < 0)
        UPdfDebugging::ThrowFmtMsg("no root object");
}

void LPdfXRefTable::CompleteRebuild(std::istream& ioInput,
                                    const std::vector<ScannedObject>& inObjects,
                                    const TrailerMap& inInData) {
    // Where each object that won its slot begins, the newest first, and
    // what its dictionary says.
    struct Found {
        int64_t mPosition; // of the object, or of the object stream holding it
        int32_t mIndex;    // within the object stream, -1 for a plain object
        ObjectPeek mPeek;
        // Its header (or its object stream's) lies in data passed over.
        bool mInData = false;
    };
    std::map<int32_t, Found> found;
    struct ObjectStream {
        int64_t mOffset;
        int32_t mNumber;
        bool mInData;
    };
    std::vector<ObjectStream> objectStreams;
    // Trailer entries of cross-reference streams, for the keys that no
    // classic trailer gave; a later stream wins. Only the dictionary is
    // read, from the bytes the peek read. Those of streams in data passed
    // over go apart, as the trailers there do.
    TrailerMap fromStreams;
    TrailerMap fromStreamsInData;
    for (size_t k = 0; k < inObjects.size(); ++k) {
        const ScannedObject& object = inObjects[k];
        if (object.mNumber < 0 || size_t(object.mNumber) >= mSlots.size())
            continue;
        LPdfXRef* slot = mSlots[size_t(object.mNumber)];
        if (slot == nullptr || slot->GetOffset() != object.mOffset)
            continue;
        if (!HeaderAt(ioInput, object.mOffset, object.mNumber, object.mGeneration))
            continue;
        // The scan found the headers in file order: the object ends before
        // the next one.
        const int64_t end = k + 1 < inObjects.size() ? inObjects[k + 1].mOffset : mFileSize;
        const std::string window = ReadWindow(ioInput, object.mOffset, end);
        mRebuildPeekBytes += int64_t(window.size());
        Found entry{object.mOffset, -1, PeekBytes(window.data(), 0, int64_t(window.size()), true),
                    object.mInData};
        const ObjectPeek& peek = entry.mPeek;
        if (peek.mType == "ObjStm" && peek.mStream && object.mGeneration == 0) {
            objectStreams.push_back({object.mOffset, object.mNumber, object.mInData});
        } else if (peek.mType == "XRef" && peek.mStream) {
            mXRefStreamNumbers.insert(object.mNumber);
            MergeXRefStreamKeys(mDoc, window.data(), peek.mDictEnd,
                                object.mInData ? fromStreamsInData : fromStreams);
        }
        found[object.mNumber] = std::move(entry);
    }
    for (auto& [key, value] : fromStreams)
        mTrailerDict.emplace(key, value);
    // A file with no trailer outside the data passed over takes those found
    // inside it: the data may be a stream whose Length is wrong by chance,
    // spanning the file's real trailer. Their Encrypt counts only where it
    // names an encryption dictionary, so that text in a page's content
    // cannot make the file encrypted.
    if (mTrailerDict.empty() && (!inInData.empty() || !fromStreamsInData.empty())) {
        mTrailerDict = inInData;
        for (auto& [key, value] : fromStreamsInData)
            mTrailerDict.emplace(key, value);
        const auto encrypt = mTrailerDict.find("Encrypt");
        if (encrypt != mTrailerDict.end()) {
            const auto named = encrypt->second.isRef()
                                   ? found.find(encrypt->second.getRef().mObjNum)
                                   : found.end();
            if (named == found.end() || !named->second.mPeek.IsEncryptDict())
                mTrailerDict.erase(encrypt);
        }
        TS_LOG_WARN("LPdfXRefTable::RebuildByScan")
            << "no trailer outside stream data passed over; taking the trailers inside it";
    }

    // A file whose trailers are lost but that holds an encryption
    // dictionary is encrypted: read in the clear it would give encrypted
    // bytes as its text and data. One in data passed over is that data's
    // text.
    if (mTrailerDict.find("Encrypt") == mTrailerDict.end()) {
        int32_t encryptNumber = -1;
        int64_t encryptAt = -1;
        for (const auto& [number, entry] : found) {
            if (!entry.mInData && entry.mPeek.IsEncryptDict() && entry.mPosition > encryptAt) {
                encryptNumber = number;
                encryptAt = entry.mPosition;
            }
        }
        if (encryptNumber >= 0) {
            TS_LOG_WARN("LPdfXRefTable::RebuildByScan")
                << "no trailer names the encryption dictionary; taking object " << encryptNumber;
            const SPdfObjRef ref(encryptNumber, mSlots[size_t(encryptNumber)]->GetGeneration());
            mTrailerDict["Encrypt"] =
                StPdfElement(LPdfSimpleElement::NewRef(mDoc, ref, nullptr, nullptr));
        }
    }

    // Objects of object streams; they replace older plain definitions. The
    // streams of an encrypted file cannot be decoded before it is unlocked.
    const auto encrypt = mTrailerDict.find("Encrypt");
    const bool encrypted = encrypt != mTrailerDict.end() && !encrypt->second.IsEmpty() &&
                           encrypt->second.GetType() != kPdfTypeNull;
    if (!encrypted) {
        for (const auto& [offset, streamNumber, streamInData] : objectStreams) {
            DecodedObjectStream decoded;
            decoded.mNumber = streamNumber;
            try {
                StPdfElement stream;
                if (!FetchElement(ioInput, streamNumber, 0, stream) || !stream.isStream() ||
                    !DecodeObjectStream(stream, decoded))
                    continue;
            } catch (const std::exception&) {
                continue;
            }
            ++mCacheFills;
            // Each object of the stream ends where the next one begins.
            std::vector<int64_t> starts;
            starts.reserve(decoded.mOffsets.size());
            for (const auto& entry : decoded.mOffsets)
                starts.push_back(entry.second);
            std::sort(starts.begin(), starts.end());
            const auto size = int64_t(decoded.mBytes->size());
            int32_t index = 0;
            for (const auto& [number, at] : decoded.mOffsets) {
                const int32_t position = index++;
                if (number <= 0 || number == streamNumber || !Reserve(number))
                    continue;
                LPdfXRef*& slot = mSlots[size_t(number)];
                // A newer definition stays. A stream in data passed over
                // gives no object that has a definition outside it, and a
                // definition in it gives way to a stream outside.
                const auto known = found.find(number);
                const bool stays = known == found.end() ? streamInData
                                   : known->second.mInData != streamInData
                                       ? streamInData
                                       : known->second.mPosition > offset;
                if (slot != nullptr && (slot->GetElement() != nullptr || stays))
                    continue;
                delete slot;
                slot = new LPdfXRef(mDoc, this, number, streamNumber, position);
                ObjectPeek peek;
                if (at >= 0 && at < size) {
                    const auto next = std::upper_bound(starts.begin(), starts.end(), at);
                    peek = PeekBytes(decoded.mBytes->data(), at,
                                     next == starts.end() ? size : std::min(*next, size), false);
                }
                found[number] = Found{offset, position, std::move(peek), streamInData};
            }
            AddToCache(std::move(decoded));
        }
    }

    // The root: the trailer's when it names a catalog with pages; else the
    // newest such catalog of the file; else the trailer's when it names an
    // object not known to be something else than a catalog (a dictionary
    // with Pages and a damaged Type counts as one: the catalog's own check
    // then tells what is wrong).
    const auto root = mTrailerDict.find("Root");
    bool trailerRoot = false;
    SPdfObjRef trailerRef;
    bool trailerComplete = false;
    if (root != mTrailerDict.end() && root->second.isRef()) {
        trailerRef = root->second.getRef();
        const auto known = found.find(trailerRef.mObjNum);
        LPdfXRef* slot = nullptr;
        const ObjectPeek* peek = known == found.end() ? nullptr : &known->second.mPeek;
        if (FetchXRef(trailerRef.mObjNum, trailerRef.mGenNum, slot) && slot->IsInUse() &&
            (peek == nullptr ||
             (peek->mDict && (peek->mType.empty() || peek->mType == "Catalog" || peek->mPages)))) {
            trailerRoot = true;
            trailerComplete = peek == nullptr || peek->mPages;
        }
    }
    if (trailerRoot && trailerComplete) {
        mRootNum = trailerRef.mObjNum;
        mRootGen = trailerRef.mGenNum;
        return;
    }
    // A catalog outside the data passed over comes before one in it.
    const Found* newest = nullptr;
    int32_t newestNumber = -1;
    for (const auto& [number, entry] : found) {
        if (!IsCatalog(entry.mPeek) || entry.mPeek.mType.empty())
            continue;
        if (newest == nullptr || (newest->mInData && !entry.mInData) ||
            (newest->mInData == entry.mInData &&
             (entry.mPosition > newest->mPosition ||
              (entry.mPosition == newest->mPosition && entry.mIndex > newest->mIndex)))) {
            newest = &entry;
            newestNumber = number;
        }
    }
    if (newest == nullptr) {
        if (trailerRoot) {
            mRootNum = trailerRef.mObjNum;
            mRootGen = trailerRef.mGenNum;
        } else if (root != mTrailerDict.end() && !root->second.isRef()) {
            UPdfDebugging::ThrowFmtMsg("Not a Ref");
        }
        return;
    }
    LPdfXRef* slot = mSlots[size_t(newestNumber)];
    TS_LOG_WARN("LPdfXRefTable::RebuildByScan")
        << "no trailer names a usable catalog; taking object " << newestNumber;
    mRootNum = newestNumber;
    mRootGen = slot->GetGeneration();
    mTrailerDict["Root"] = StPdfElement(
        LPdfSimpleElement::NewRef(mDoc, SPdfObjRef(mRootNum, mRootGen), nullptr, nullptr));
}

bool LPdfXRefTable::RepairOffsetsByScan(std::istream& ioInput) {
    if (mOffsetsRepaired)
        return false;
    mOffsetsRepaired = true;
    TS_LOG_WARN("LPdfXRefTable::RepairOffsetsByScan")
        << "an object is not at its offset; scanning the file for object headers";
    std::vector<ScannedObject> objects;
    TrailerMap ignored;
    TrailerMap ignoredInData;
    try {
        ScanObjects(ioInput, objects, ignored, ignoredInData);
    } catch (const std::exception& e) {
        TS_LOG_WARN("LPdfXRefTable::RepairOffsetsByScan") << "scan failed: " << e.what();
        return true;
    }
    // The last definition of each number and generation, and of each number.
    std::map<std::pair<int32_t, int32_t>, int64_t> last;
    std::map<int32_t, ScannedObject> lastOfNumber;
    for (const ScannedObject& object : objects) {
        NoteObjectAt(object.mOffset);
        last[{object.mNumber, object.mGeneration}] = object.mOffset;
        lastOfNumber.insert_or_assign(object.mNumber, object);
    }
    // The table does not grow: walks in progress (a save's) hold marks by
    // number for its size, and references beyond it read as null anyway.
    for (const auto& [number, object] : lastOfNumber) {
        if (number < 0 || size_t(number) >= mSlots.size())
            continue;
        if (mSlots[size_t(number)] == nullptr) {
            SetSlot(number, object.mGeneration, object.mOffset, false);
            continue;
        }
        LPdfXRef* slot = mSlots[size_t(number)];
        if (!slot->IsInUse() || slot->GetElement() != nullptr || slot->GetOffset() < 0 ||
            HeaderAt(ioInput, slot->GetOffset(), number, slot->GetGeneration()))
            continue;
        // The entry is wrong: its generation's last definition, else the
        // number's last definition with its generation.
        const auto same = last.find({number, slot->GetGeneration()});
        if (same != last.end()) {
            slot->SetOffset(same->second);
        } else {
            slot->SetOffset(object.mOffset);
            slot->SetGeneration(object.mGeneration);
        }
    }
    return true;
}
