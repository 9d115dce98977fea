// Inline images in content: BI, key-value pairs, ID, one white-space byte,
// the data, EI. The data has no length of its own: its extent is found by
// scanning the current content stream for a line end, "EI" and a line end,
// and, when that fails, by decoding the data until the image's expected
// decoded size is produced. The image is kept in the operator cache as the
// BI record's stream-dictionary record, with the data exactly as it stood in
// the content.
#include "Base/PdfSampleSizes.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStream.h"
#include "IO/LPdfStreamDevices.h"
#include "Parsing/LPdfContentContext.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace {

// Colour spaces may name others (an ICC profile's Alternate); the walk is
// bounded so that a circular chain ends.
constexpr int kMaxInlineColorSpaceDepth = 8;

int32_t NameComponents(const std::string& inName) {
    if (inName == "DeviceGray" || inName == "G" || inName == "CalGray")
        return 1;
    if (inName == "DeviceRGB" || inName == "RGB" || inName == "CalRGB" || inName == "Lab")
        return 3;
    if (inName == "DeviceCMYK" || inName == "CMYK")
        return 4;
    return 0;
}

int32_t ColorComponents(const StPdfElement& inColorSpace, int inDepth) {
    if (inDepth > kMaxInlineColorSpaceDepth)
        return 0;
    StPdfElement cs;
    if (!inColorSpace.Resolve(cs) || cs.IsEmpty())
        return 0;
    if (cs.isName())
        return NameComponents(cs->getName());
    if (!cs.isArray())
        return 0;
    const auto* array = static_cast<const LPdfArray*>(cs.get());
    std::string family;
    if (!array->FetchNameAt(0, family))
        return 0;
    if (family == "Indexed" || family == "I" || family == "Separation")
        return 1;
    if (family == "DeviceN") {
        TPdfElement<LPdfArray> names;
        if (!array->FetchArrayAt(1, names))
            return 0;
        return int32_t(std::min<int64_t>(names->GetCount(), 32));
    }
    if (family == "ICCBased") {
        TPdfElement<LPdfDict> profile;
        if (!array->FetchStreamAt(1, profile) && !array->FetchDictAt(1, profile))
            return 0;
        int32_t n = 0;
        if (profile->FetchIntWithKey("N", n) && (n == 1 || n == 3 || n == 4))
            return n;
        StPdfElement alternate;
        if (!profile->FetchElementWithKey("Alternate", alternate, true))
            return 0;
        return ColorComponents(alternate, inDepth + 1);
    }
    if (family == "Pattern")
        return 0;
    // [/DeviceRGB] and the like, and the CIE families with their dictionary.
    return NameComponents(family);
}

// Scans inInput from its position for a line end, "E", "I" and a line end.
// Answers the data length before that line end, or -1 when the stream ends
// first; outScanned receives the bytes looked at.
int64_t ScanForEndOfImage(LPdfStream& ioInput, int64_t& outScanned) {
    enum { kStart, kAfterLineEnd, kAfterE, kAfterI } state = kStart;
    char block[16384];
    int64_t position = 0;
    for (;;) {
        int64_t count = int64_t(sizeof(block));
        if (ioInput.Read(block, count) != 0 || count <= 0)
            break;
        for (int64_t i = 0; i < count; ++i, ++position) {
            const char c = block[i];
            if (c == '\r' || c == '\n') {
                if (state == kAfterI) {
                    outScanned = position + 1;
                    return position + 1 - 4;
                }
                state = kAfterLineEnd;
            } else if (state == kAfterLineEnd && c == 'E') {
                state = kAfterE;
            } else if (state == kAfterE && c == 'I') {
                state = kAfterI;
            } else {
                state = kStart;
            }
        }
    }
    outScanned = position;
    return -1;
}

bool IsImageWhite(int inByte) {
    return inByte == ' ' || inByte == '\t' || inByte == '\n' || inByte == '\v' || inByte == '\f' ||
           inByte == '\r';
}

// True when inCount bytes follow the position and then, white space skipped,
// EI and a white-space byte (or the end of the stream).
bool EndsWithEI(LPdfStream& ioInput, int64_t inCount) {
    char block[16384];
    for (int64_t left = inCount; left > 0;) {
        int64_t count = std::min<int64_t>(int64_t(sizeof(block)), left);
        if (ioInput.Read(block, count) != 0 || count <= 0)
            return false;
        left -= count;
    }
    int c = ioInput.GetByte();
    while (c >= 0 && IsImageWhite(c))
        c = ioInput.GetByte();
    if (c != 'E' || ioInput.GetByte() != 'I')
        return false;
    c = ioInput.GetByte();
    return c < 0 || IsImageWhite(c);
}

bool HasFilter(const LPdfDict& inDict) {
    StPdfElement filter;
    if (!inDict.FetchElementWithKey("Filter", filter, true) &&
        !inDict.FetchElementWithKey("F", filter, true))
        return false;
    return !(filter.isArray() && static_cast<const LPdfArray*>(filter.get())->GetCount() == 0) &&
           !filter.isNull();
}

bool HasNoRecord(const StPdfElement& inElement) {
    const int32_t kind = inElement.GetType();
    return kind == kPdfTypeError || kind == kPdfTypeEOF || kind == kPdfTypeNone;
}

// Takes out the error elements that a value left when its failure was only
// logged (a stream without endstream, nesting too deep): they have no cache
// record, and a container record must hold as many records as it counts.
void DropErrorElements(LPdfContainer& ioContainer) {
    for (int64_t i = ioContainer.GetCount() - 1; i >= 0; --i) {
        StPdfElement item;
        if (!ioContainer.FetchElementAt(i, item, false) || HasNoRecord(item)) {
            ioContainer.RemoveAt(i, 1);
            continue;
        }
        if (item.isArray() || item.isDict() || item.isStream())
            DropErrorElements(*static_cast<LPdfContainer*>(item.get()));
    }
}

} // namespace

int32_t LPdfParser::InlineImageDecodedSize(int32_t inWidth, int32_t inHeight, int32_t inBits,
                                           int32_t inComponents) {
    if (inWidth <= 0 || inHeight <= 0 || inBits <= 0 || inComponents <= 0)
        return -1;
    // An image whose size does not fit 32 bits is held at the largest size
    // rather than wrapped into a small one that would cut its data short.
    const int64_t size =
        PdfPackedImageBytes(PdfPackedRowBytes(inWidth, inComponents, inBits), inHeight);
    const int64_t limit = std::numeric_limits<int32_t>::max();
    return size < 0 || size > limit ? int32_t(limit) : int32_t(size);
}

int32_t LPdfParser::InlineColorComponents(const StPdfElement& inColorSpace) {
    return ColorComponents(inColorSpace, 0);
}

// ---- reading ---------------------------------------------------------------------------------

void LPdfParser::ReadInlineImageDictionary(TPdfElement<LPdfDict>& outDict) {
    // The dictionary counts as one level of nesting, so that its values nest
    // no deeper than the writers of its cache record accept.
    StPdfNestingGuard depth;
    auto* dict = new LPdfDict(GetDoc(), nullptr, nullptr);
    outDict = TPdfElement<LPdfDict>(dict);
    Advance();
    Slot value = Slot::ItemsOf(dict, true);
    mStringId = nullptr;
    {
        while (!IsKeyword(mTok1, "ID") && !mTok1.isEOF()) {
            if (!ReadDictEntry(value, "LPdfParser::ReadInlineImageDictionary"))
                break;
        }
    }
    if (IsKeyword(mTok1, "ID")) {
        Advance();
        return;
    }
    // Passed over first, so that reading goes on beyond it either way.
    Advance();
    UPdfDebugging::ThrowFmtMsg(ustring("End of file inside dictionary"));
}

bool LPdfParser::InlineImageGeometry(LPdfDict& inDict, LPdfContentContext* inContext,
                                     int32_t& outDecodedSize) {
    static const char* const kFunction = "LPdfParser::ReadInlineImageToCache";
    int32_t width = 0, height = 0, bits = 0;
    if (!PDF_ASSERT_IN(kFunction,
                       inDict.FetchIntWithKey("Width", width) || inDict.FetchIntWithKey("W", width),
                       kPdfErrAssert,
                       "!( theDict->FetchIntWithKey( \"Width\", theInlineImageWidth ) || "
                       "theDict->FetchIntWithKey( \"W\", theInlineImageWidth ) )"))
        return false;
    if (!PDF_ASSERT_IN(kFunction,
                       inDict.FetchIntWithKey("Height", height) ||
                           inDict.FetchIntWithKey("H", height),
                       kPdfErrAssert,
                       "!( theDict->FetchIntWithKey( \"Height\", theInlineImageHeight ) || "
                       "theDict->FetchIntWithKey( \"H\", theInlineImageHeight ) )"))
        return false;
    if (!PDF_ASSERT_IN(kFunction,
                       inDict.FetchIntWithKey("BitsPerComponent", bits) ||
                           inDict.FetchIntWithKey("BPC", bits),
                       kPdfErrAssert,
                       "!( theDict->FetchIntWithKey( \"BitsPerComponent\", theBPC ) || "
                       "theDict->FetchIntWithKey( \"BPC\", theBPC ) )"))
        return false;

    int32_t components = 0;
    bool mask = false;
    if (!inDict.FetchBoolWithKey("ImageMask", mask))
        inDict.FetchBoolWithKey("IM", mask);
    if (mask) {
        components = 1;
    } else {
        StPdfElement cs;
        if (!PDF_ASSERT_IN(kFunction,
                           inDict.FetchElementWithKey("ColorSpace", cs, true) ||
                               inDict.FetchElementWithKey("CS", cs, true),
                           kPdfErrAssert,
                           "!( theDict->FetchElementWithKey( \"ColorSpace\", elemCS, true ) || "
                           "theDict->FetchElementWithKey( \"CS\", elemCS, true ) )"))
            return false;
        components = InlineColorComponents(cs);
        if (components == 0) {
            // A resource name: the content's resources say what it is.
            if (!PDF_ASSERT_IN(kFunction, cs.isName(), kPdfErrAssert, "!( elemCS.isName() )"))
                return false;
            if (!PDF_ASSERT_IN(kFunction, inContext != nullptr, kPdfErrNull,
                               "( inContext ) == NULL"))
                return false;
            LPdfContentResources* resources = inContext->GetContentResources();
            if (!PDF_ASSERT_IN(kFunction, resources != nullptr, kPdfErrAssert, "!( objRes )"))
                return false;
            if (!PDF_ASSERT_IN(
                    kFunction, resources->FetchColorSpaceComponents(cs->getName(), components),
                    kPdfErrAssert, "!( objRes->FetchColorSpace( elemCS.getName(), objCS ) )"))
                return false;
        }
        if (!PDF_ASSERT_IN(kFunction, components != 0, kPdfErrAssert, "theCompCount == 0"))
            return false;
    }
    outDecodedSize = InlineImageDecodedSize(width, height, bits, components);
    return true;
}

int32_t LPdfParser::ExpectedInlineImageSize(LPdfDict& inDict, LPdfContentContext* inContext) {
    int32_t size = -1;
    bool valid = false;
    try {
        valid = InlineImageGeometry(inDict, inContext, size);
    } catch (...) {
        // Whatever failed, the caller learns that the dictionary is unusable.
        StPdfRethrowAllowed allow;
        UPdfDebugging::ThrowFmtMsg(ustring("Invalid Inline Image Dictionary"));
        return -1;
    }
    if (!valid) {
        // The failure was only logged; so is this one, and reading goes on
        // without an expected size.
        UPdfDebugging::ThrowFmtMsg(ustring("Invalid Inline Image Dictionary"));
        return -1;
    }
    return size;
}

int64_t LPdfParser::ScanForImageEnd(const std::shared_ptr<LPdfStream>& inInput, int64_t inStart,
                                    int64_t& outPresent) {
    // The first match at or after a later start within the same stream is
    // the one found before, as long as it does not lie before that start;
    // and a stream without a match has none after any later start either.
    // So each byte of a stream is scanned once however many images it holds.
    SPdfImageScan& memo = mImageScan;
    const bool reuse = memo.mStream == inInput && inStart >= memo.mStart &&
                       (memo.mMatch < 0 ? memo.mEnd >= inStart : inStart <= memo.mMatch);
    if (!reuse) {
        inInput->SetMarker(inStart, 0);
        int64_t scanned = 0;
        const int64_t length = ScanForEndOfImage(*inInput, scanned);
        memo.mStream = inInput;
        memo.mStart = inStart;
        memo.mMatch = length >= 0 ? inStart + length : -1;
        memo.mEnd = inStart + scanned;
    }
    if (memo.mMatch < 0) {
        outPresent = memo.mEnd - inStart;
        return -1;
    }
    outPresent = memo.mMatch + 4 - inStart;
    return memo.mMatch - inStart;
}

void LPdfParser::ResyncAfterInlineImage() {
    if (!PDF_ASSERT_IN("LPdfParser::ReadInlineImageToCache", mInlineImg == 2, kPdfErrAssert,
                       "mInlineImg != 2"))
        return;
    mTok1.Clear();
    mTok2.Clear();
    mLexer->SkipToEI(mTok1, &mTok1Pos);
    mInlineImg = 0;
    mLexer->GetNextToken(mTok2, &mTok2Pos);
}

void LPdfParser::ReadInlineImageToCache(FMStreamCache& ioCache, LPdfContentContext* inContext) {
    TPdfElement<LPdfDict> dict;
    ReadInlineImageDictionary(dict);
    const int32_t expected = ExpectedInlineImageSize(*dict, inContext);

    const std::shared_ptr<LPdfStream> input = mLexer->GetInputStreamPtr();
    std::shared_ptr<LPdfPDFStream> stream;
    if (input) {
        const int64_t dataStart = input->GetMarker();
        int64_t present = 0;
        int64_t length = -1;
        // Data without filter is exactly as long as the decoded image: when EI
        // follows there, that is the extent, also when the data itself holds
        // a line end, EI and a line end (which would end a scan early).
        if (expected > 0 && !HasFilter(*dict) && EndsWithEI(*input, expected)) {
            length = expected;
            present = expected;
        } else {
            length = ScanForImageEnd(input, dataStart, present);
        }
        input->SetMarker(dataStart, 0);
        try {
            LPdfStreamIStream in(*input, dataStart);
            stream = LPdfPDFStream::NewInlineImage(in, GetDoc(), dict.get(), length, expected);
        } catch (...) {
            // The data could not be taken: go on after it as far as EI can
            // be found, so that the next call reads the operator after EI.
            input->SetMarker(dataStart, 0);
            ResyncAfterInlineImage();
            Advance();
            throw;
        }
        // The data lies within this stream.
        length = std::clamp<int64_t>(length, 0, present);
        input->SetMarker(dataStart + length, 0);
    } else {
        std::istringstream none;
        int64_t length = 0;
        stream = LPdfPDFStream::NewInlineImage(none, GetDoc(), dict.get(), length, expected);
    }
    // The stream is not opened here: opening decodes, and nothing reads the
    // decoded image until a user of the record makes the image from it.
    if (stream)
        dict->SetStream(stream);
    DropErrorElements(*dict);
    dict->SetModified(false);
    dict->WriteToCache(ioCache);
    ResyncAfterInlineImage();
}

// ---- writing back ----------------------------------------------------------------------------

void LPdfParser::WriteInlineImageFromCache(FMStreamCache& ioCache) {
    const int tag = ioCache.ReadTag();
    if (tag < 0)
        return;
    if (!PDF_ASSERT_IN("LPdfParser::WriteInlineImageFromCache",
                       tag == kPdfData_StreamDict || tag == kPdfData_Dict, kPdfErrAssert,
                       "( theOp != kPdfData_StreamDict ) && ( theOp != kPdfData_Dict )"))
        return;
    uint64_t count = ioCache.Get<uint64_t>();
    uint64_t bodySize = ioCache.Get<uint64_t>();
    if (!ioCache.CheckAvailable(bodySize))
        bodySize = uint64_t(ioCache.GetRemaining());
    const int64_t end = ioCache.GetMarker() + int64_t(bodySize);
    count = std::min(count, bodySize);

    LPdfLexer& out = *mLexer;
    out.PutString("BI");
    out.PutChar('\n');
    for (uint64_t i = 0; i < count && ioCache.GetMarker() < end; ++i) {
        out.PutName(ioCache.ReadCountedString());
        out.PutChar(' ');
        WriteElementFromCache(ioCache, false);
        out.PutChar('\n');
    }
    // Without its ID an image could not be read again, so a record without
    // data still gets one (with no data after it).
    out.PutString("ID");
    out.PutChar(' ');
    if (tag == kPdfData_StreamDict) {
        uint64_t dataCount = ioCache.Get<uint64_t>();
        if (!ioCache.CheckAvailable(dataCount))
            dataCount = uint64_t(ioCache.GetRemaining());
        CopyCacheToOutput(ioCache, dataCount);
    }
    out.PutChar('\n');
    out.PutString("EI");
}
