// LPdfParser: operands read as elements (the object syntax it shares with the
// file-object parser is in TPdfObjectReader.cpp), and the operator cache
// (records in, content syntax out). Inline images are in
// LPdfParserInlineImage.cpp.
#include "Parsing/LPdfParser.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfDocServices.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStream.h"
#include "IO/LPdfStreamDevices.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParseServices.h"
#include "Parsing/PdfStreamKeywords.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// The keywords of one content stream, listed when the first stream in it
// without a usable Length is met: the data of such a stream ends within the
// content (PdfStreamEnds), found by a lookup.
class ContentStreamEnds : public PdfStreamEndFinder {
  public:
    explicit ContentStreamEnds(std::shared_ptr<LPdfStream> inInput) : mInput(std::move(inInput)) {}
    const LPdfStream* Input() const { return mInput.get(); }

    PdfStreamEnds::End FindStreamEnd(int64_t inDataStart, PdfStreamContainer inContainer) override {
        const int64_t marker = mInput->GetMarker();
        PdfStreamEnds::End end;
        {
            LPdfStreamIStream in(*mInput, 0);
            if (mEnds == nullptr)
                mEnds = std::make_unique<PdfStreamEnds>(in, 0);
            end = mEnds->Find(inDataStart, -1, inContainer, in);
        }
        mInput->SetMarker(marker, 0);
        return end;
    }

  private:
    std::shared_ptr<LPdfStream> mInput;
    std::unique_ptr<PdfStreamEnds> mEnds;
};

// Sets what holds the items read while it lives, and puts the former back.
class StItemsOf {
  public:
    StItemsOf(PdfStreamContainer& ioItemsOf, PdfStreamContainer inContainer)
        : mItemsOf(ioItemsOf), mSaved(ioItemsOf) {
        mItemsOf = inContainer;
    }
    ~StItemsOf() { mItemsOf = mSaved; }
    StItemsOf(const StItemsOf&) = delete;
    StItemsOf& operator=(const StItemsOf&) = delete;

  private:
    PdfStreamContainer& mItemsOf;
    PdfStreamContainer mSaved;
};

// Writes bytes at an earlier position of the cache and comes back.
void PatchAt(FMStreamCache& ioCache, int64_t inPosition, const void* inBytes, uint64_t inCount) {
    StPdfRestoreMarker restore(ioCache);
    ioCache.SetMarker(inPosition, 0);
    ioCache.WriteBlock(inBytes, inCount);
}

// The 16-byte header of an array or dictionary record.
void PatchContainerHeader(FMStreamCache& ioCache, int64_t inHeaderPos, uint64_t inCount) {
    const int64_t bodyStart = inHeaderPos + 16;
    const uint64_t header[2] = {inCount, uint64_t(ioCache.GetMarker() - bodyStart)};
    PatchAt(ioCache, inHeaderPos, header, sizeof(header));
}

// Reads the 16-byte header of a container record and answers where the
// record's body ends; the count is held to the body's size (one byte at
// least per item), the body to the bytes present.
int64_t ReadContainerHeader(FMStreamCache& ioCache, uint64_t& outCount) {
    outCount = ioCache.Get<uint64_t>();
    uint64_t bodySize = ioCache.Get<uint64_t>();
    if (!ioCache.CheckAvailable(bodySize))
        bodySize = uint64_t(ioCache.GetRemaining());
    outCount = std::min(outCount, bodySize);
    return ioCache.GetMarker() + int64_t(bodySize);
}

void FailUnknownElement() {
    UPdfDebugging::ThrowFmtMsg(ustring("Unknown element type"));
}

} // namespace

LPdfParser::LPdfParser(LPdfDocServices* inDoc, std::unique_ptr<LPdfLexer> inLexer,
                       LPdfObject* inHolder, LPdfContainer* inParent)
    : TPdfObjectReader(inDoc, inHolder, inParent), mLexer(std::move(inLexer)) {
    ReadFreshTokens(); // the current token and the look-ahead
}

LPdfParser::~LPdfParser() = default;

LPdfDocServices* LPdfParser::GetDoc() const {
    PDF_ASSERT_IN("LPdfParser::GetDoc", mDoc != nullptr, kPdfErrAssert, "!( doc != nullptr )");
    return mDoc;
}

// ---- elements --------------------------------------------------------------------------------

bool LPdfParser::ReadElement(StPdfElement& outElement, LPdfContainer* inParent,
                             const SPdfObjRef* inStringId) {
    mStringId = inStringId;
    ReadRoot(outElement, inParent);
    return true;
}

bool LPdfParser::MakeContentStream(LPdfDict& ioDict, PdfStreamContainer inContainer,
                                   int64_t& outDataStart, int64_t& outLength, bool& outEndMissing) {
    mLexer->SkipToEndOfLine();
    outDataStart = 0;
    outLength = 0;
    outEndMissing = false;
    const std::shared_ptr<LPdfStream> input = mLexer->GetInputStreamPtr();
    if (!input)
        return false;
    outDataStart = input->GetMarker();
    // The keywords of the content are listed once for all its streams.
    auto* ends = static_cast<ContentStreamEnds*>(mStreamEnds.get());
    if (ends == nullptr || ends->Input() != input.get()) {
        mStreamEnds = std::make_unique<ContentStreamEnds>(input);
        ends = static_cast<ContentStreamEnds*>(mStreamEnds.get());
    }
    PdfStreamPlace place;
    place.mContainer = inContainer;
    place.mFinder = ends;
    place.mOrigin = outDataStart;
    int64_t length = 0;
    bool made = false;
    {
        LPdfStreamIStream in(*input, outDataStart);
        if (mServices) {
            made = mServices->NewStreamFromInput(in, ioDict, length, SPdfObjRef(), -1, place);
        } else {
            std::shared_ptr<LPdfPDFStream> stream =
                LPdfPDFStream::NewFromFile(in, mDoc, &ioDict, length, SPdfObjRef(), -1, &place);
            made = stream != nullptr;
            if (made)
                ioDict.SetStream(stream);
        }
    }
    outEndMissing = place.mEnding == PdfStreamEnds::Ending::kNone;
    // The data lies within this stream: find how much of the length it holds
    // by reading, since the stream's size may be that of its pending output.
    input->SetMarker(outDataStart, 0);
    int64_t present = 0;
    if (made && length > 0) {
        char block[4096];
        while (present < length) {
            int64_t count = std::min<int64_t>(int64_t(sizeof(block)), length - present);
            if (input->Read(block, count) != 0 || count <= 0)
                break;
            present += count;
        }
    }
    outLength = present;
    input->SetMarker(outDataStart + present, 0);
    return made;
}

bool LPdfParser::ReadStreamData(LPdfDict& ioDict, PdfStreamContainer inContainer,
                                bool& outEndMissing) {
    int64_t dataStart = 0, length = 0;
    return MakeContentStream(ioDict, inContainer, dataStart, length, outEndMissing);
}

// ---- operands into the cache -----------------------------------------------------------------

bool LPdfParser::ReadElementToCache(FMStreamCache& ioCache, bool inStop, int32_t& outKind) {
    // Tokens that are no operand are passed over one by one; each pass
    // consumes a token, so the loop ends at the latest at the end of input.
    for (;;) {
        SettleTokens();
        outKind = int32_t(mTok1.getKind());
        switch (mTok1.getKind()) {
        case LPdfToken::kBool:
            ioCache.Put<uint8_t>(kPdfData_Bool);
            ioCache.Put<uint8_t>(mTok1.getBool() ? 1 : 0);
            Advance();
            return true;
        case LPdfToken::kInt: {
            const int32_t value = mTok1.getInt();
            Advance();
            if (mTok1.isInt() && IsKeyword(mTok2, "R")) {
                ioCache.Put<uint8_t>(kPdfData_Ref);
                ioCache.Put<int32_t>(value);
                ioCache.Put<int32_t>(mTok1.getInt());
                outKind = kPdfTypeRef;
                Advance();
                Advance();
            } else {
                ioCache.Put<uint8_t>(kPdfData_Int);
                ioCache.Put<int32_t>(value);
            }
            return true;
        }
        case LPdfToken::kReal:
            ioCache.Put<uint8_t>(kPdfData_Real);
            ioCache.Put<double>(mTok1.getReal());
            Advance();
            return true;
        case LPdfToken::kName:
        case LPdfToken::kString:
        case LPdfToken::kHexString: {
            const uint8_t tag = mTok1.isName()     ? kPdfData_Name
                                : mTok1.isString() ? kPdfData_String
                                                   : kPdfData_HexString;
            ioCache.Put<uint8_t>(tag);
            ioCache.PutCounted(mTok1.getText(), mTok1.getTextLength());
            Advance();
            return true;
        }
        case LPdfToken::kNull:
            ioCache.Put<uint8_t>(kPdfData_Null);
            Advance();
            return true;
        case LPdfToken::kCommand:
            if (IsKeyword(mTok1, "[")) {
                if (ReadArrayToCache(ioCache)) {
                    outKind = kPdfTypeArray;
                    return true;
                }
                continue;
            }
            if (IsKeyword(mTok1, "<<")) {
                if (ReadDictToCache(ioCache, inStop ? PdfStreamContainer::kObject : mItemsOf,
                                    outKind))
                    return true;
                continue;
            }
            if (inStop)
                return false;
            ioCache.Put<uint8_t>(kPdfData_Command);
            ioCache.PutCounted(mTok1.getText(), mTok1.getTextLength());
            Advance();
            return true;
        case LPdfToken::kEOF:
            return false;
        default:
            // Passed over first, so that a caller reading on makes progress
            // whether the failure is thrown or not.
            Advance();
            FailUnknownElement();
            continue;
        }
    }
}

bool LPdfParser::ReadArrayToCache(FMStreamCache& ioCache) {
    // Past the bracket first, so that the parser has moved on also when the
    // depth check throws.
    Advance();
    StPdfNestingGuard depth;
    if (depth.IsTooDeep()) {
        // Not thrown: the items are read as operands of their own.
        return false;
    }
    ioCache.Put<uint8_t>(kPdfData_Array);
    const int64_t headerPos = ioCache.GetMarker();
    const uint64_t zeros[2] = {0, 0};
    ioCache.WriteBlock(zeros, sizeof(zeros));
    uint64_t count = 0;
    const StItemsOf items(mItemsOf, PdfStreamContainer::kArray);
    for (SettleTokens(); !IsKeyword(mTok1, "]"); SettleTokens()) {
        if (mTok1.isEOF()) {
            PatchContainerHeader(ioCache, headerPos, count);
            UPdfDebugging::ThrowFmtMsg(ustring("End of file inside array"));
            return true;
        }
        int32_t kind = 0;
        if (ReadElementToCache(ioCache, false, kind))
            ++count;
    }
    Advance();
    PatchContainerHeader(ioCache, headerPos, count);
    return true;
}

bool LPdfParser::ReadDictToCache(FMStreamCache& ioCache, PdfStreamContainer inContainer,
                                 int32_t& outKind) {
    Advance();
    StPdfNestingGuard depth;
    if (depth.IsTooDeep())
        return false;
    outKind = kPdfTypeDict;
    const int64_t recordPos = ioCache.GetMarker();
    ioCache.Put<uint8_t>(kPdfData_Dict);
    const int64_t headerPos = ioCache.GetMarker();
    const uint64_t zeros[2] = {0, 0};
    ioCache.WriteBlock(zeros, sizeof(zeros));
    uint64_t count = 0;
    std::optional<StItemsOf> values(std::in_place, mItemsOf, PdfStreamContainer::kDictionary);
    for (SettleTokens(); !IsKeyword(mTok1, ">>") && !mTok1.isEOF(); SettleTokens()) {
        if (!mTok1.isName()) {
            TS_LOG_ERROR("LPdfParser::ReadElementToCache")
                << "Dictionary key must be a name object";
            break;
        }
        const int64_t keyPos = ioCache.GetMarker();
        ioCache.PutCounted(mTok1.getText(), mTok1.getTextLength());
        Advance();
        bool haveValue = false;
        if (!mTok1.isEOF() && !mTok1.isError()) {
            int32_t kind = 0;
            haveValue = ReadElementToCache(ioCache, false, kind);
        }
        if (!haveValue) {
            // A key without a value is taken back, so that the record stays
            // whole whatever happens to the failure.
            ioCache.SetMarker(keyPos, 0);
            ioCache.SetSize(keyPos);
            PatchContainerHeader(ioCache, headerPos, count);
            PDF_ASSERT_IN("LPdfParser::ReadElementToCache", !(mTok1.isEOF() || mTok1.isError()),
                          kPdfErrAssert, "mTok1.isEOF() || mTok1.isError()");
            break;
        }
        ++count;
    }
    values.reset();
    PatchContainerHeader(ioCache, headerPos, count);
    if (mTok1.isEOF()) {
        UPdfDebugging::ThrowFmtMsg(ustring("End of file inside dictionary"));
        return true;
    }
    if (IsKeyword(mTok2, kPdfKeywordStream)) {
        ReadStreamToCache(ioCache, recordPos, count, inContainer);
        outKind = kPdfTypeStreamDict;
        return true;
    }
    // Past ">>", or past the token that ended the dictionary in its place.
    Advance();
    return true;
}

void LPdfParser::ReadStreamToCache(FMStreamCache& ioCache, int64_t inRecordPos, uint64_t inCount,
                                   PdfStreamContainer inContainer) {
    // The dictionary as read so far gives the stream its Length and filters.
    StPdfElement dictElement;
    {
        StPdfRestoreMarker restore(ioCache);
        ioCache.SetMarker(inRecordPos, 0);
        ioCache.LoadElement(dictElement);
    }
    int64_t dataStart = 0, length = 0;
    bool made = false;
    bool endMissing = false;
    if (dictElement.isDict() || dictElement.isStream())
        made = MakeContentStream(*static_cast<LPdfDict*>(dictElement.get()), inContainer, dataStart,
                                 length, endMissing);
    if (made) {
        // The data as it stands in the content, then the record becomes a
        // stream-dictionary record.
        const std::shared_ptr<LPdfStream> input = mLexer->GetInputStreamPtr();
        const int64_t countPos = ioCache.GetMarker();
        ioCache.Put<uint64_t>(0);
        uint64_t copied = 0;
        if (input) {
            input->SetMarker(dataStart, 0);
            char block[4096];
            while (int64_t(copied) < length) {
                int64_t count = std::min<int64_t>(int64_t(sizeof(block)), length - int64_t(copied));
                if (input->Read(block, count) != 0 || count <= 0)
                    break;
                ioCache.WriteBlock(block, uint64_t(count));
                copied += uint64_t(count);
            }
        }
        PatchAt(ioCache, countPos, &copied, sizeof(copied));
        const uint8_t tag = kPdfData_StreamDict;
        PatchAt(ioCache, inRecordPos, &tag, 1);
        PatchContainerHeader(ioCache, inRecordPos + 1, inCount);
    }
    if (PassStreamEnd(made, endMissing))
        return;
    UPdfDebugging::ThrowFmtMsg(ustring("Missing 'endstream'"));
}

// ---- operators into the cache ----------------------------------------------------------------

bool LPdfParser::ReadGfxOperatorToCache(FMStreamCache& ioCache, LPdfContentContext* inContext,
                                        uint32_t& outOperator) {
    outOperator = kGfxOp_None;
    ioCache.Put<uint8_t>(kPdfData_GfxOperator);
    const int64_t headerPos = ioCache.GetMarker();
    const SPdfGfxOpHeader zero;
    ioCache.WriteBlock(&zero, sizeof(zero));
    const int64_t bodyStart = ioCache.GetMarker();

    int64_t count = 0;
    int32_t kind = 0;
    while (ReadElementToCache(ioCache, true, kind))
        ++count;
    if (mTok1.isEOF())
        return false;
    if (!mTok1.isCmd()) {
        TS_LOG_FAULT("LPdfParser::ReadGfxOperatorToCache") << "theObjType != kPdfTypeCommand";
    }

    SPdfGfxOpHeader header;
    header.mOperator = PdfGfxOperatorCode(mTok1.getTextView());
    if (header.mOperator == kGfxOpInlineImage_Begin) {
        if (count != 0) {
            // BI takes no operands; its record holds only the image, as
            // every reader of the record expects.
            TS_LOG_WARN("LPdfParser::ReadGfxOperatorToCache") << "unknown argument";
            ioCache.SetMarker(bodyStart, 0);
            ioCache.SetSize(bodyStart);
            count = 0;
        }
        ReadInlineImageToCache(ioCache, inContext);
    }
    if (header.mOperator == kGfxOp_LongName) {
        // The keyword itself follows the operands (a command record outside
        // the operand count), so that the operator can be written back.
        const std::string_view keyword = mTok1.getTextView();
        ioCache.Put<uint8_t>(kPdfData_Command);
        ioCache.PutCounted(keyword.data(), keyword.size());
    }
    header.mSize = ioCache.GetMarker() - bodyStart;
    header.mCount = count;
    PatchAt(ioCache, headerPos, &header, sizeof(header));
    Advance();
    outOperator = header.mOperator;
    return true;
}

// ---- records back to content syntax ----------------------------------------------------------

void LPdfParser::CopyCacheToOutput(FMStreamCache& ioCache, uint64_t inCount) {
    const std::shared_ptr<LPdfStream> output = mLexer->GetOutputStreamPtr();
    if (output)
        ioCache.CopyToStream(*output, int64_t(inCount), 0, 1);
    else
        ioCache.SetMarker(int64_t(inCount), 1);
}

void LPdfParser::WriteElementFromCache(FMStreamCache& ioCache, bool inInline) {
    const int tag = ioCache.ReadTag();
    LPdfLexer& out = *mLexer;
    switch (tag) {
    case -1:
        return;
    case kPdfData_Null:
        out.PutString("null");
        return;
    case kPdfData_Bool:
        out.PutBool(ioCache.Get<uint8_t>() != 0);
        return;
    case kPdfData_Int:
        out.PutInt(ioCache.Get<int32_t>());
        return;
    case kPdfData_Real:
        out.PutDouble(ioCache.Get<double>());
        return;
    case kPdfData_Name:
        out.PutName(ioCache.ReadCountedString());
        return;
    case kPdfData_Command: {
        // A keyword operand as it was read (one token of regular characters).
        const std::string keyword = ioCache.ReadCountedString();
        out.WriteBlock(keyword.data(), keyword.size());
        return;
    }
    case kPdfData_Ref: {
        const int32_t number = ioCache.Get<int32_t>();
        const int32_t generation = ioCache.Get<int32_t>();
        out.PutInt(number);
        out.PutChar(' ');
        out.PutInt(generation);
        out.PutChar(' ');
        out.PutString("R");
        return;
    }
    case kPdfData_String:
    case kPdfData_HexString:
        out.PutPdfString(std::string_view(ioCache.ReadCountedString()), tag == kPdfData_HexString);
        return;
    case kPdfData_Array:
    case kPdfData_Dict:
    case kPdfData_StreamDict:
        break;
    default:
        FailUnknownElement();
        return;
    }

    uint64_t count = 0;
    const int64_t end = ReadContainerHeader(ioCache, count);
    StPdfNestingGuard depth;
    if (depth.IsTooDeep()) {
        ioCache.SetMarker(end, 0);
        return;
    }
    if (tag == kPdfData_Array) {
        out.PutString("[");
        out.PutSeparator(inInline);
        for (uint64_t i = 0; i < count && ioCache.GetMarker() < end; ++i) {
            WriteElementFromCache(ioCache, true);
            out.PutSeparator(inInline);
        }
        out.PutString("]");
        return;
    }
    out.PutString("<<");
    out.PutSeparator(inInline);
    for (uint64_t i = 0; i < count && ioCache.GetMarker() < end; ++i) {
        const std::string key = ioCache.ReadCountedString();
        if (tag == kPdfData_StreamDict && key == "Length") {
            // The length as read may be missing, indirect or wrong (the data
            // was then found by its "endstream"); the data's own count is
            // written after the other entries instead.
            ioCache.SkipElement();
            continue;
        }
        out.PutName(key);
        out.PutChar(' ');
        WriteElementFromCache(ioCache, inInline);
        out.PutSeparator(inInline);
    }
    uint64_t dataCount = 0;
    if (tag == kPdfData_StreamDict) {
        // The data follows the dictionary's entries in the record.
        dataCount = ioCache.Get<uint64_t>();
        if (!ioCache.CheckAvailable(dataCount))
            dataCount = uint64_t(ioCache.GetRemaining());
        char digits[24];
        const auto printed = std::to_chars(digits, digits + sizeof digits, dataCount);
        out.PutName("Length");
        out.PutChar(' ');
        out.PutString(std::string_view(digits, size_t(printed.ptr - digits)));
        out.PutSeparator(inInline);
    }
    out.PutString(">>");
    if (tag == kPdfData_StreamDict) {
        out.PutChar('\n');
        out.PutString("stream");
        out.PutChar('\n');
        CopyCacheToOutput(ioCache, dataCount);
        out.PutChar('\n');
        out.PutString("endstream");
    }
}

bool LPdfParser::WriteGfxOperatorFromCache(FMStreamCache& ioCache) {
    const int tag = ioCache.ReadTag();
    if (tag < 0)
        return false;
    if (!PDF_ASSERT_IN("LPdfParser::WriteGfxOperatorFromCache", tag == kPdfData_GfxOperator,
                       kPdfErrAssert, "theOp != kPdfData_GfxOperator"))
        return false;
    SPdfGfxOpHeader header;
    if (ioCache.CheckAvailable(sizeof(header)))
        ioCache.ReadBlock(&header, sizeof(header));
    else
        ioCache.SetMarker(0, 2);
    if (!PDF_ASSERT_IN("LPdfParser::WriteGfxOperatorFromCache", header.mOperator != kGfxOp_None,
                       kPdfErrAssert, "opHeader.mOperator == kGfxOp_None"))
        return false;
    uint64_t size = uint64_t(std::max<int64_t>(header.mSize, 0));
    if (!ioCache.CheckAvailable(size))
        size = uint64_t(ioCache.GetRemaining());
    const int64_t end = ioCache.GetMarker() + int64_t(size);
    const uint64_t count = std::min(uint64_t(std::max<int64_t>(header.mCount, 0)), size);

    if (header.mOperator == kGfxOpInlineImage_Begin) {
        // BI records hold no operands; any a record carries are passed over.
        for (uint64_t i = 0; i < count && ioCache.GetMarker() < end; ++i)
            ioCache.SkipElement();
        if (ioCache.GetMarker() < end)
            WriteInlineImageFromCache(ioCache);
    } else {
        for (uint64_t i = 0; i < count && ioCache.GetMarker() < end; ++i) {
            WriteElementFromCache(ioCache, true);
            mLexer->PutChar(' ');
        }
        // The keyword's bytes as they were read (one token of regular
        // characters), so that an operator the library does not know is
        // read back as the same operator.
        if (header.mOperator == kGfxOp_LongName && ioCache.GetMarker() < end &&
            ioCache.PeekTag() == kPdfData_Command) {
            ioCache.ReadTag();
            const std::string keyword = ioCache.ReadCountedString();
            mLexer->WriteBlock(keyword.data(), keyword.size());
        } else {
            char chars[4];
            size_t n = 0;
            for (int shift = 24; shift >= 0; shift -= 8) {
                const char c = char((header.mOperator >> shift) & 0xFF);
                if (c != 0)
                    chars[n++] = c;
            }
            mLexer->WriteBlock(chars, n);
        }
    }
    mLexer->PutChar('\n');
    // The next record starts where this one ends, whatever its contents did.
    if (ioCache.GetMarker() != end)
        ioCache.SetMarker(end, 0);
    return true;
}
