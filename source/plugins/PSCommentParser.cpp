#include "plugins/PSCommentParser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace {

bool isLineEnd(int c) {
    return c == '\r' || c == '\n';
}
bool isBlank(int c) {
    return c == ' ' || c == '\t';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(int c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

[[noreturn]] void cannotParse() {
    throw std::runtime_error("cannot parse EPS");
}

// A leading decimal integer as the C library's atoll reads it (leading white
// space, a sign, digits; anything else gives 0), saturating at the limits
// instead of overflowing. overflow tells whether it did.
std::int64_t leadingInteger(std::string_view text, bool* overflow = nullptr) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    bool saturated = false;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && isDigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10) {
            value = kMax;
            saturated = true;
        } else if (!saturated) {
            value = value * 10 + digit;
        }
    }
    if (overflow)
        *overflow = saturated;
    return negative ? -value : value;
}

std::int32_t clampToInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A leading real number as atof reads it, without the process locale.
double leadingReal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i < text.size() && text[i] == '-')
        return 0; // "+-1" is no number
    double value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as strtod does.
        value = 0;
        for (const char* p = first; p < last && (isDigit(*p) || *p == '.'); ++p)
            if (*p >= '1' && *p <= '9') {
                std::string_view rest(p, last - p);
                const std::size_t e = rest.find_first_of("eE");
                value = (e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-')
                            ? 0.0
                            : HUGE_VAL;
                break;
            }
    } else if (ec != std::errc()) {
        value = 0;
    }
    (void)ptr;
    return negative ? -value : value;
}

const char* const kKeywords[] = {
    "%%+",
    "%%BeginBinary:",
    "%%BeginData:",
    "%%BeginDocument:",
    "%%BeginFont:",
    "%%BeginICCProfile:",
    "%%BeginObject:",
    "%%BeginResource:",
    "%%BeginSetup",
    "%%BlackPlate:",
    "%%BoundingBox:",
    "%%CMYKCustomColor:",
    "%%CMYKProcessColor:",
    "%%Creator:",
    "%%CyanPlate:",
    "%%DocumentCustomColors:",
    "%%DocumentData:",
    "%%DocumentFonts:",
    "%%DocumentNeededFonts:",
    "%%DocumentNeededResources:",
    "%%DocumentProcessColors:",
    "%%DocumentSuppliedFonts:",
    "%%DocumentSuppliedResources:",
    "%%EOF",
    "%%EndBinary",
    "%%EndComments",
    "%%EndDocument",
    "%%EndFont",
    "%%EndObject",
    "%%EndResource",
    "%%EndSetup",
    "%%HiResBoundingBox:",
    "%%LanguageLevel:",
    "%%MagentaPlate:",
    "%%PlateFile:",
    "%%TSColorStyle:",
    "%%TSColorStyleLiteralName:",
    "%%TSHighest_C_Percentage:",
    "%%TSHighest_K_Percentage:",
    "%%TSHighest_M_Percentage:",
    "%%TSHighest_Y_Percentage:",
    "%%TSOperatorID:",
    "%%TSPrintFormat:",
    "%%RGBCustomColor:",
    "%%Title:",
    "%%YellowPlate:",
    "%/Adobe_desc",
    "%AI5_BeginRaster",
    "%AI5_EndRaster",
    "%ALDImageColor:",
    "%ALDImageColorType:",
    "%ALDImageCropRect:",
    "%ALDImageDimensions:",
    "%ALDImageFileName:",
    "%ALDImagePosition:",
    "%ALDImageResolution:",
    "%ALDImageTint:",
    "%ALDImageType:",
    "%BeginImageDetails:",
    "%BeginPhotoshop:",
    "%EndPhotoshop",
    "%ImageData:",
    "%MVImageData:",
    "%MVImageForOPI:",
    "%MVSharedData:",
    "%MVTagDate:",
    "%TSIPreviewLocation:",
    "%ZVNBeginComments:",
    "%ZVNBogusColour:",
    "%ZVNCBounds:",
    "%ZVNCBoundsX:",
    "%ZVNCColour:",
    "%ZVNCColourSpace:",
    "%ZVNCCustomScreen",
    "%ZVNCExtraError:",
    "%ZVNCExtraWarning:",
    "%ZVNCFlag:",
    "%ZVNCFont:",
    "%ZVNCFontEmbedded:",
    "%ZVNCFrameWidth:",
    "%ZVNCImageEncoding:",
    "%ZVNCInkWeight:",
    "%ZVNCIsMVImage:",
    "%ZVNCNonPropScaled",
    "%ZVNCFLORNExpired",
    "%ZVNCResolution:",
    "%ZVNCTextOverflow",
    "%ZVNCisDCS",
    "%ZVNCommentEncoding:",
    "%ZVNComponent:",
    "%ZVNComponentBegin:",
    "%ZVNComponentEnd:",
    "%ZVNComponentID:",
    "%ZVNContainsMVImages",
    "%ZVNDestinationStart",
    "%ZVNDistillerStuff:",
    "%ZVNDocumentFormat:",
    "%ZVNDocumentLocation:",
    "%ZVNEndComments:",
    "%ZVNFontLocation:",
    "%ZVNFrameInset:",
    "%ZVNHasBleed",
    "%ZVNHighest_CMYK_Percentages:",
    "%ZVNIntendedBounds:",
    "%ZVNJBleed:",
    "%ZVNJColumns:",
    "%ZVNJCountry:",
    "%ZVNJDepth:",
    "%ZVNJOperator:",
    "%ZVNJPages:",
    "%ZVNJPublication:",
    "%ZVNJPublisher:",
    "%ZVNJSection:",
    "%ZVNJStatus:",
    "%ZVNJStyle:",
    "%ZVNJWidth:",
    "%ZVNNamedSize:",
    "%ZVNScaleAndTranslate",
    "%ZVNSpotColourName:",
    "%ZVNWarning:",
    "",
};

struct KeywordIndex {
    std::vector<ustring> table;
    std::unordered_map<std::string_view, std::int32_t> index;
    std::array<bool, 256> secondBytes{};

    KeywordIndex() {
        for (const char* keyword : kKeywords)
            table.emplace_back(keyword);
        for (std::size_t i = 0; i + 1 < table.size(); ++i) {
            index.emplace(std::string_view(kKeywords[i]), static_cast<std::int32_t>(i));
            secondBytes[static_cast<unsigned char>(kKeywords[i][1])] = true;
        }
    }
};

// Built when the program is loaded, only read afterwards.
const KeywordIndex gKeywords;

std::int32_t lookUp(std::string_view token) {
    const auto found = gKeywords.index.find(token);
    return found == gKeywords.index.end() ? -1 : found->second;
}

const char* const kApplications[] = {"Illustrator", "QuarkXPress", "Photoshop",
                                     "Freehand",    "InDesign",    "Helios"};

constexpr std::size_t kArgumentLength = 1024;
constexpr std::size_t kCommentLength = 40;

} // namespace

namespace dsc {

const std::vector<ustring>& keywordTable() {
    return gKeywords.table;
}

std::int32_t findKeyword(const ustring& token) {
    return lookUp(token.view());
}

bool startsWithNoCase(std::string_view token, std::string_view name) {
    if (token.size() < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(token[i]) != lower(name[i]))
            return false;
    }
    return true;
}

} // namespace dsc

// ---- UBufferParser -----------------------------------------------------------------

UBufferParser::UBufferParser(std::istream& stream)
    : stream_(stream), buffer_(new char[kBufferSize]), read_(buffer_.get()), end_(buffer_.get()) {}

UBufferParser::~UBufferParser() = default;

bool UBufferParser::refill() {
    if (atEnd_)
        return false;
    bufferOffset_ += static_cast<std::uint64_t>(end_ - buffer_.get());
    read_ = end_ = buffer_.get();
    stream_.read(buffer_.get(), static_cast<std::streamsize>(kBufferSize));
    const std::streamsize got = stream_.gcount();
    if (got <= 0) {
        atEnd_ = true;
        return false;
    }
    end_ = buffer_.get() + got;
    return true;
}

bool UBufferParser::atStreamEnd() {
    return read_ == end_ && !refill();
}

void UBufferParser::seek(std::uint64_t offset) {
    // Inside the bytes at hand only the read pointer moves.
    const std::uint64_t held = static_cast<std::uint64_t>(end_ - buffer_.get());
    if (offset >= bufferOffset_ && offset - bufferOffset_ <= held) {
        read_ = buffer_.get() + (offset - bufferOffset_);
        return;
    }
    stream_.clear();
    if (offset <= static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()))
        stream_.seekg(static_cast<std::streamoff>(offset));
    else
        stream_.setstate(std::ios::failbit);
    bufferOffset_ = offset;
    read_ = end_ = buffer_.get();
    // A place the stream cannot go to reads as its end.
    atEnd_ = !stream_;
}

void UBufferParser::unreadChar() {
    if (read_ > buffer_.get()) {
        --read_;
        return;
    }
    if (bufferOffset_ > 0)
        seek(bufferOffset_ - 1);
}

void UBufferParser::skipLine() {
    for (;;) {
        if (read_ == end_ && !refill())
            return;
        char* p = read_;
        while (p < end_ && *p != '\r' && *p != '\n')
            ++p;
        if (p == end_) {
            read_ = end_;
            continue;
        }
        const char first = *p;
        read_ = p + 1;
        const int next = getChar();
        if (next >= 0 && !((first == '\r' && next == '\n') || (first == '\n' && next == '\r')))
            unreadChar();
        return;
    }
}

void UBufferParser::skipBlanks() {
    int c;
    do
        c = getChar();
    while (isBlank(c));
    putBack(c);
}

std::string UBufferParser::readToken(std::size_t maxLength) {
    skipBlanks();
    std::string token;
    for (;;) {
        const int c = getChar();
        if (c < 0)
            break;
        if (isBlank(c) || isLineEnd(c)) {
            unreadChar();
            break;
        }
        if (token.size() < maxLength)
            token.push_back(static_cast<char>(c));
    }
    return token;
}

std::int32_t UBufferParser::readInteger() {
    return clampToInt32(leadingInteger(readToken(kArgumentLength)));
}

double UBufferParser::readReal() {
    return leadingReal(readToken(kArgumentLength));
}

std::string UBufferParser::readText(std::size_t maxLength, char stop) {
    std::string text;
    for (;;) {
        const int c = getChar();
        if (c < 0)
            break;
        if (isLineEnd(c) || c == static_cast<unsigned char>(stop)) {
            unreadChar();
            break;
        }
        if (text.size() < maxLength)
            text.push_back(static_cast<char>(c));
    }
    return text;
}

ustring UBufferParser::readLine() {
    return ustring(readText(kArgumentLength, '\r'));
}

std::string UBufferParser::readParenthesized() {
    skipBlanks();
    std::string text;
    int c = getChar();
    if (c != '(') {
        putBack(c);
        return text;
    }
    int nesting = 0;
    for (;;) {
        c = getChar();
        if (c < 0)
            break;
        if (isLineEnd(c)) {
            unreadChar();
            break;
        }
        if (c == '\\') {
            c = getChar();
            if (c < 0)
                break;
            if (isLineEnd(c)) {
                unreadChar();
                break;
            }
        } else if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (nesting == 0)
                break;
            --nesting;
        }
        if (text.size() < kArgumentLength)
            text.push_back(static_cast<char>(c));
    }
    return text;
}

// ---- UPSCommentParser ---------------------------------------------------------------

UPSCommentParser::UPSCommentParser(std::istream& stream) : UBufferParser(stream) {}

UPSCommentParser::~UPSCommentParser() = default;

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
                unreadChar();
                break;
            }
            if (c == ' ')
                break;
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
                if (kept >= 4 && token[1] == '!' && token[2] == 'P' && token[3] == 'S') {
                    handlePostScriptHeader();
                } else if (kept >= 2 && valid && count < kCommentLength) {
                    static const auto& secondBytes = gKeywords.secondBytes;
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

void UPSCommentParser::skipCounted(std::int64_t count) {
    skipLine();
    if (count > 0)
        seek(position() + std::uint64_t(count));
}

void UPSCommentParser::skipBinary() {
    skipCounted(readInteger());
}

void UPSCommentParser::skipData() {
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

void UPSCommentParser::readCreator() {
    detectCreatorApplication(innermostLevel());
}

void UPSCommentParser::detectCreatorApplication(DocumentLevel& level) {
    const std::uint64_t start = position();
    level.creatorLine = readLine();
    seek(start);
    level.application = ustring();
    level.majorVersion = 0;
    for (;;) {
        const std::string token = readToken(kArgumentLength);
        if (token.empty())
            break;
        if (level.majorVersion == 0) {
            // "%hd.%hd" from the first digit on.
            std::size_t i = 0;
            while (i < token.size() && !isDigit(static_cast<unsigned char>(token[i])))
                ++i;
            if (i < token.size()) {
                auto number = [&](std::size_t& at) {
                    std::int64_t value = 0;
                    for (; at < token.size() && isDigit(static_cast<unsigned char>(token[at]));
                         ++at)
                        value = std::min<std::int64_t>(value * 10 + (token[at] - '0'), 32767);
                    return static_cast<std::int16_t>(value);
                };
                level.majorVersion = number(i);
                if (i + 1 < token.size() && token[i] == '.' &&
                    isDigit(static_cast<unsigned char>(token[i + 1]))) {
                    ++i;
                    level.minorVersion = number(i);
                }
            }
        }
        if (level.application.empty()) {
            for (const char* name : kApplications)
                if (dsc::startsWithNoCase(token, name)) {
                    level.application = name;
                    break;
                }
        }
    }
}

void UPSCommentParser::readPlateFile() {
    const std::string name = readParenthesized();
    const std::string kind = readToken(kArgumentLength);
    if (kind != "EPS")
        cannotParse();
    const std::string location = readToken(kArgumentLength);
    if (!location.empty() && location[0] == '#') {
        bool offsetOverflow = false;
        const std::int64_t offset =
            leadingInteger(std::string_view(location).substr(1), &offsetOverflow);
        // A negative or overflowing offset announces no plate.
        const bool offsetUsable = offset >= 0 && !offsetOverflow;
        if (offsetUsable) {
            plateOffsets.push_back(std::uint64_t(offset));
            if (nextPlateOffset == -1)
                nextPlateOffset = offset;
        }
        const std::string length = readToken(kArgumentLength);
        handlePlateFileEmbedded(name, kind, location, length);
        bool lengthOverflow = false;
        const std::int64_t size = leadingInteger(length, &lengthOverflow);
        if (offsetUsable && size >= 0 && !lengthOverflow &&
            offset <= std::numeric_limits<std::int64_t>::max() - size) {
            const std::uint64_t end = std::uint64_t(offset) + std::uint64_t(size);
            if (parseLimit == kNoLimit || parseLimit < end)
                parseLimit = end;
        }
        return;
    }
    if (location == "Local") {
        skipBlanks();
        handlePlateFileLocal(name, kind, location, readText(kArgumentLength, '\r'));
        return;
    }
    cannotParse();
}

// ---- AInputParser -------------------------------------------------------------------

AInputParser::AInputParser(std::istream& stream) : UPSCommentParser(stream) {}

AInputParser::~AInputParser() = default;

void AInputParser::handleComment(std::int32_t keyword) {
    if (keyword == dsc::kEndComments)
        keepParsing = false;
}
