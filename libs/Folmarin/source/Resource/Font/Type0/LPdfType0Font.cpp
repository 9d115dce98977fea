// Type 0 fonts: CID widths and string boxes.
#include "Resource/Font/Type0/LPdfType0Font.h"

#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Entries of a W array read at most (a damaged array cannot make the font
// hold more).
constexpr int64_t kMaxWidthItems = 1 << 20;
// Mappings kept at most from an embedded CMap, and UseCMap steps followed.
constexpr size_t kMaxCMapEntries = 1 << 16;
constexpr int kMaxUseCMap = 4;

// The tokens of CMap text that matter here: hex strings "<...>" (as their
// bytes' value and length), numbers, names and keywords.
struct CMapToken {
    enum Kind { kEnd, kHex, kNumber, kWord } kind = kEnd;
    uint32_t value = 0;
    size_t length = 0;
    std::string word;
};

class CMapLexer {
  public:
    explicit CMapLexer(const std::string& inText) : mText(inText) {}
    CMapToken Next() {
        CMapToken token;
        while (mPos < mText.size()) {
            const char c = mText[mPos];
            if (c == '%') {
                while (mPos < mText.size() && mText[mPos] != '\n' && mText[mPos] != '\r')
                    ++mPos;
            } else if (c == '<' && mPos + 1 < mText.size() && mText[mPos + 1] != '<') {
                ++mPos;
                token.kind = CMapToken::kHex;
                size_t digits = 0;
                while (mPos < mText.size() && mText[mPos] != '>') {
                    const char h = mText[mPos++];
                    int v = -1;
                    if (h >= '0' && h <= '9')
                        v = h - '0';
                    else if (h >= 'a' && h <= 'f')
                        v = h - 'a' + 10;
                    else if (h >= 'A' && h <= 'F')
                        v = h - 'A' + 10;
                    if (v >= 0 && digits < 8) {
                        token.value = (token.value << 4) | uint32_t(v);
                        ++digits;
                    }
                }
                ++mPos;
                token.length = (digits + 1) / 2;
                return token;
            } else if (c >= '0' && c <= '9') {
                token.kind = CMapToken::kNumber;
                while (mPos < mText.size() && mText[mPos] >= '0' && mText[mPos] <= '9')
                    token.value = token.value * 10 + uint32_t(mText[mPos++] - '0');
                return token;
            } else if (c == '/' || std::isalpha(uint8_t(c))) {
                token.kind = CMapToken::kWord;
                token.word.push_back(mText[mPos++]);
                while (mPos < mText.size() && !std::strchr(" \t\r\n\f/<>[](){}%", mText[mPos]))
                    token.word.push_back(mText[mPos++]);
                return token;
            } else {
                ++mPos;
            }
        }
        return token;
    }

  private:
    const std::string& mText;
    size_t mPos = 0;
};

double Finite(double inValue) {
    return std::isfinite(inValue) ? inValue : 0.0;
}

} // namespace

std::shared_ptr<LPdfFont> LPdfType0Font::New(const TPdfElement<LPdfDict>& inFontDict) {
    auto font = std::make_shared<LPdfType0Font>(inFontDict, eFont_Type0);
    font->InitType0Font();
    return font;
}

void LPdfType0Font::InitType0Font() {
    InitEncodedFont();
    if (mEncoding.isName()) {
        const std::string& name = mEncoding.getName();
        mVertical = name.size() >= 2 && name.compare(name.size() - 2, 2, "-V") == 0;
        if (name != "Identity-H" && name != "Identity-V") {
            static const char* const kMixed[] = {"RKSJ",  "EUC",   "GBK",    "GBpc", "GBT",
                                                 "B5",    "ETen",  "HKscs",  "KSC",  "UHC",
                                                 "HKdla", "HKdlb", "HKgccs", "HKm"};
            mCMapKind = kTwoBytes;
            for (const char* family : kMixed) {
                if (name.find(family) != std::string::npos)
                    mCMapKind = kMixedBytes;
            }
        }
    } else if (mEncoding.isStream()) {
        int32_t mode = 0;
        mVertical = mEncoding.getStream()->FetchIntWithKey("WMode", mode) && mode == 1;
        mCMapKind = kEmbedded;
        ReadEmbeddedCMap(mEncoding.getStream(), 0);
    }
    TPdfElement<LPdfArray> descendants;
    TPdfElement<LPdfDict> cidFont;
    if (!mFontDict->FetchArrayWithKey("DescendantFonts", descendants) ||
        !descendants->FetchDictAt(0, cidFont))
        return;
    double dw = 0.0;
    if (cidFont->FetchNumberWithKey("DW", dw))
        mDefaultWidth = Finite(dw);
    TPdfElement<LPdfArray> dw2;
    double v = 0.0, w1 = 0.0;
    if (cidFont->FetchArrayWithKey("DW2", dw2) && dw2->FetchNumberAt(0, v) &&
        dw2->FetchNumberAt(1, w1)) {
        mDefaultVerticalY = Finite(v);
        mDefaultVerticalAdvance = Finite(w1);
    }
    TPdfElement<LPdfArray> w;
    if (!cidFont->FetchArrayWithKey("W", w))
        return;
    const int64_t count = std::min<int64_t>(w->GetCount(), kMaxWidthItems);
    for (int64_t i = 0; i < count;) {
        int32_t first = 0;
        if (!w->FetchIntAt(i, first) || first < 0)
            break;
        TPdfElement<LPdfArray> list;
        if (w->FetchArrayAt(i + 1, list)) {
            const int64_t n = std::min<int64_t>(list->GetCount(), kMaxWidthItems);
            for (int64_t k = 0; k < n; ++k) {
                double width = 0.0;
                if (list->FetchNumberAt(k, width))
                    mWidths[uint32_t(first) + uint32_t(k)] = Finite(width);
            }
            i += 2;
            continue;
        }
        int32_t last = 0;
        double width = 0.0;
        if (!w->FetchIntAt(i + 1, last) || !w->FetchNumberAt(i + 2, width))
            break;
        if (last >= first)
            mRanges.push_back({uint32_t(first), uint32_t(last), Finite(width)});
        i += 3;
    }
}

void LPdfType0Font::ReadEmbeddedCMap(const TPdfElement<LPdfDict>& inCMap, int inDepth) {
    // A CMap that uses another: the other's ranges first.
    TPdfElement<LPdfDict> used;
    if (inDepth < kMaxUseCMap && inCMap->FetchStreamWithKey("UseCMap", used) &&
        used.get() != inCMap.get())
        ReadEmbeddedCMap(used, inDepth + 1);
    std::shared_ptr<LPdfPDFStream> stream;
    if (!inCMap->GetStreamPtr(stream))
        return;
    const std::string text = stream->GetDecodedBytes();
    CMapLexer lexer(text);
    enum { kNone, kCodespace, kCidRange, kCidChar } section = kNone;
    std::vector<CMapToken> pending;
    for (CMapToken token = lexer.Next(); token.kind != CMapToken::kEnd; token = lexer.Next()) {
        if (token.kind == CMapToken::kWord) {
            if (token.word == "begincodespacerange")
                section = kCodespace;
            else if (token.word == "begincidrange")
                section = kCidRange;
            else if (token.word == "begincidchar")
                section = kCidChar;
            else if (token.word.compare(0, 3, "end") == 0)
                section = kNone;
            else if (token.word == "/WMode") {
                const CMapToken mode = lexer.Next();
                if (mode.kind == CMapToken::kNumber && mode.value == 1)
                    mVertical = true;
            }
            pending.clear();
            continue;
        }
        if (section == kNone)
            continue;
        pending.push_back(token);
        const size_t need = section == kCidChar ? 2 : 3;
        if (section == kCodespace && pending.size() == 2) {
            if (pending[0].kind == CMapToken::kHex && pending[1].kind == CMapToken::kHex &&
                pending[0].length >= 1 && pending[0].length <= 4 &&
                mCodeRanges.size() < kMaxCMapEntries)
                mCodeRanges.push_back({pending[0].value, pending[1].value, pending[0].length});
            pending.clear();
        } else if (section != kCodespace && pending.size() == need) {
            const CMapToken& low = pending[0];
            const CMapToken& high = section == kCidChar ? pending[0] : pending[1];
            const CMapToken& cid = pending[need - 1];
            if (low.kind == CMapToken::kHex && high.kind == CMapToken::kHex &&
                cid.kind == CMapToken::kNumber && mCidRanges.size() < kMaxCMapEntries)
                mCidRanges.push_back({low.value, high.value, low.length, cid.value});
            pending.clear();
        }
    }
}

void LPdfType0Font::ReadCode(const std::string& inBytes, size_t inPos, size_t& outLength,
                             int64_t& outCid) const {
    const size_t left = inBytes.size() - inPos;
    auto codeOf = [&](size_t inLength) {
        uint32_t code = 0;
        for (size_t i = 0; i < inLength; ++i)
            code = (code << 8) | uint8_t(inBytes[inPos + i]);
        return code;
    };
    outCid = -1;
    switch (mCMapKind) {
    case kIdentity:
        outLength = std::min<size_t>(2, left);
        outCid = codeOf(outLength);
        return;
    case kTwoBytes:
        outLength = std::min<size_t>(2, left);
        return;
    case kMixedBytes: {
        const uint8_t lead = uint8_t(inBytes[inPos]);
        outLength = (lead >= 0x81 && lead <= 0xFE && left >= 2) ? 2 : 1;
        return;
    }
    case kEmbedded:
        break;
    }
    // The shortest code that falls in a codespace range of its length.
    outLength = 0;
    for (size_t length = 1; length <= 4 && length <= left && outLength == 0; ++length) {
        const uint32_t code = codeOf(length);
        for (const CodeRange& range : mCodeRanges) {
            if (range.length == length && code >= range.low && code <= range.high) {
                outLength = length;
                break;
            }
        }
    }
    if (outLength == 0) {
        // No range matches: as many bytes as the shortest range, at least one.
        size_t shortest = 4;
        for (const CodeRange& range : mCodeRanges)
            shortest = std::min(shortest, range.length);
        outLength = std::max<size_t>(1, std::min(mCodeRanges.empty() ? 2 : shortest, left));
        return;
    }
    const uint32_t code = codeOf(outLength);
    for (const CidRange& range : mCidRanges) {
        if (range.length == outLength && code >= range.low && code <= range.high) {
            outCid = int64_t(range.cid) + (code - range.low);
            return;
        }
    }
}

double LPdfType0Font::GetGlyphWidth(uint32_t inCode) const {
    // inCode is a CID.
    if (auto it = mWidths.find(inCode); it != mWidths.end())
        return it->second;
    for (const WidthRange& range : mRanges) {
        if (inCode >= range.first && inCode <= range.last)
            return range.width;
    }
    return mDefaultWidth;
}

double LPdfType0Font::GetStringWidth(const std::string& inBytes, int64_t& outChars,
                                     int64_t& outSpaces) const {
    outChars = outSpaces = 0;
    double width = 0.0;
    for (size_t i = 0; i < inBytes.size();) {
        size_t length = 1;
        int64_t cid = -1;
        ReadCode(inBytes, i, length, cid);
        // A space is a one-byte code 32 only.
        if (length == 1 && uint8_t(inBytes[i]) == 32)
            ++outSpaces;
        else
            ++outChars;
        width += cid >= 0 ? GetGlyphWidth(uint32_t(cid)) : mDefaultWidth;
        i += std::max<size_t>(length, 1);
    }
    return GlyphSpaceToTextSpace(width);
}

void LPdfType0Font::GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                                    int64_t& outSpaces, bool& outVertical) const {
    outVertical = mVertical;
    if (!mVertical) {
        ioBox.x = 0.0;
        ioBox.width = GetStringWidth(inBytes, outChars, outSpaces);
        ioBox.y = GlyphSpaceToTextSpace(-200.0);
        ioBox.height = GlyphSpaceToTextSpace(1000.0);
        return;
    }
    // Vertical: glyphs centred on the origin line, advancing downwards.
    GetStringWidth(inBytes, outChars, outSpaces);
    const double advance =
        GlyphSpaceToTextSpace(mDefaultVerticalAdvance) * double(outChars + outSpaces);
    ioBox.x = GlyphSpaceToTextSpace(-mDefaultWidth / 2.0);
    ioBox.width = GlyphSpaceToTextSpace(mDefaultWidth);
    ioBox.y = advance;
    ioBox.height = -advance;
}
