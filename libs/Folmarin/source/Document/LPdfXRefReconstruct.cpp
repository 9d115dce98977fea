// Rebuilding the cross-reference table of a damaged file by one pass over the
// whole file: every line that begins with an object header ("12 0 obj")
// becomes a slot at the line's start, and every "trailer" dictionary is merged
// into the trailer, later trailers winning key by key.
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"
#include "Support/Error/UPdfDebugging.h"
#include "utils/log/Logger.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>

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

// "n g obj" after optional white space: the number and generation.
bool ParseHeader(const char* inLine, int32_t& outNumber, int32_t& outGeneration) {
    const char* p = inLine;
    while (*p != '\0' && IsSpace(*p))
        ++p;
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
    return std::strncmp(p, "obj", 3) == 0;
}

} // namespace

void LPdfXRefTable::RebuildByScan(std::istream& ioInput) {
    ioInput.clear();
    ioInput.seekg(0, std::ios::beg);
    std::streambuf* buf = ioInput.rdbuf();
    bool rootFound = false;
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
            if (trailer.isDict()) {
                const auto* dict = static_cast<const LPdfDict*>(trailer.get());
                for (int64_t i = 0; i < dict->GetCount(); ++i) {
                    const ustring key = dict->KeyAt(i);
                    StPdfElement value;
                    if (dict->FetchElementAt(i, value, false))
                        mTrailerDict[std::string(key.c_str(), key.size())] = value;
                }
                const auto root = mTrailerDict.find("Root");
                if (root != mTrailerDict.end()) {
                    if (!root->second.isRef()) {
                        UPdfDebugging::ThrowFmtMsg("Not a Ref");
                    } else {
                        const SPdfObjRef ref = root->second.getRef();
                        mRootNum = ref.mObjNum;
                        mRootGen = ref.mGenNum;
                        rootFound = true;
                    }
                }
            }
            ioInput.clear();
            if (after > lineStart)
                buf->pubseekpos(std::streampos(after), std::ios::in);
            continue;
        }

        int32_t number = 0, generation = 0;
        if (ParseHeader(line, number, generation))
            SetSlot(number, generation, lineStart, false);
    }
    ioInput.clear();
    ioInput.seekg(0, std::ios::beg);
    if (!mSlots.empty() && mSlots[0] == nullptr)
        SetSlot(0, 65535, 0, true);
    if (!rootFound)
        UPdfDebugging::ThrowFmtMsg("no root object");
}
