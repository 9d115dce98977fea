// Fuzzes the loading and decoding of stream data: the input's first bytes
// choose a Filter array (from every standard name and abbreviation, unknown
// names, and references to an object that cannot be read or is missing), a
// DecodeParms array whose last item is the unreadable object, a declared
// length, a decoded-size limit, whether the data is a file stream or an
// inline image and whether a file stream is nested in an array or
// dictionary; the rest is the data that follows the "stream" line (or
// "ID"). A stream whose chain cannot be built fails with its filters freed. The stream is decoded,
// read through a device, changed, re-encoded and decoded again. Decoding is bounded at 4 MB, so
// data that expands without end stops there. The search for where the data ends must end it within
// the bytes at a keyword that may end it.
#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/LPdfStreamServices.h"
#include "Parsing/PdfStreamEndSearch.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Object kUnreadable fails to load as a damaged object does; every other
// number is missing.
constexpr int32_t kUnreadable = 9;
constexpr int32_t kMissing = 8;

class FuzzDoc : public LPdfDocServices, public LPdfStreamServices {
  public:
    bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) override {
        outElement.Reset();
        if (inRef.mObjNum == kUnreadable)
            UPdfDebugging::ThrowFmtMsg("object 9 cannot be read");
        return false;
    }
    bool CreateNewClone(const StPdfElement&, StPdfElement&, int32_t, LPdfCloneMap*) override {
        return false;
    }
    bool DeleteElement(const SPdfObjRef&) override { return false; }
    LPdfFilterManager* GetFilterManager() override { return &mManager; }
    int64_t GetDecodedSizeCap() const override { return 4 << 20; }

    LPdfFilterManager mManager;
};

// The items of a Filter array: every standard name and abbreviation, names
// without a filter, and the two references (kRefItems).
const char* const kNames[] = {"FlateDecode",
                              "Fl",
                              "LZWDecode",
                              "LZW",
                              "ASCIIHexDecode",
                              "AHx",
                              "A85",
                              "ASCII85Decode",
                              "RL",
                              "RunLengthDecode",
                              "CCF",
                              "CCITTFaxDecode",
                              "DCT",
                              "DCTDecode",
                              "JPXDecode",
                              "JBIG2Decode",
                              "Crypt",
                              "UnknownDecode",
                              "@unreadable",
                              "@missing"};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

// An item of a Filter or DecodeParms array.
LPdfElement* NewItem(LPdfDocServices* inDoc, const char* inName, LPdfDict& ioDict,
                     LPdfArray& ioArray) {
    if (std::string_view(inName) == "@unreadable")
        return LPdfSimpleElement::NewRef(inDoc, SPdfObjRef(kUnreadable, 0), &ioDict, &ioArray);
    if (std::string_view(inName) == "@missing")
        return LPdfSimpleElement::NewRef(inDoc, SPdfObjRef(kMissing, 0), &ioDict, &ioArray);
    return LPdfSimpleElement::NewName(inDoc, inName, &ioDict, &ioArray);
}

// The data ends within the bytes searched, at "endstream", "endobj", "xref",
// "trailer", "startxref" or an object header's number.
void CheckEndSearch(const std::string& inData, bool inNested) {
    PdfStreamEndSearch search(inNested);
    size_t fed = 0;
    while (fed < inData.size() && !search.Feed(inData[fed]))
        ++fed;
    if (fed == inData.size())
        search.Finish();
    else
        ++fed;
    const int64_t end = search.End();
    if (search.Bound() < 0 || search.Bound() > int64_t(fed) || end >= int64_t(fed))
        __builtin_trap();
    if (end < 0)
        return;
    const std::string_view rest = std::string_view(inData).substr(size_t(end));
    bool keyword = !rest.empty() && rest[0] >= '0' && rest[0] <= '9';
    for (const std::string_view word : {"endstream", "endobj", "xref", "trailer", "startxref"})
        keyword = keyword || rest.substr(0, word.size()) == word;
    if (!keyword)
        __builtin_trap();
}

void Exercise(FuzzDoc& ioDoc, LPdfDict& ioDict, const std::string& inData, bool inInline,
              bool inNested, int64_t inLimit) {
    if (!inInline)
        CheckEndSearch(inData, inNested);
    std::istringstream input(inData);
    int64_t length = -1;
    std::shared_ptr<LPdfPDFStream> stream =
        inInline ? LPdfPDFStream::NewInlineImage(input, &ioDoc, &ioDict, length, inLimit)
                 : LPdfPDFStream::NewFromFile(input, &ioDoc, &ioDict, length, SPdfObjRef(3, 0),
                                              inLimit, inNested);
    if (!inInline && length > int64_t(inData.size()))
        __builtin_trap();
    ioDict.SetStream(stream);
    stream->Open(1);
    LPdfStreamIStream in(*stream);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stream->CanDecode();
    stream->GetJPXBitsPerComponent();
    auto copy = LPdfPDFStream::NewCopy(&ioDoc, *stream, &ioDict);
    stream->Open(7);
    int64_t count = int64_t(std::min<size_t>(text.size(), 4096));
    stream->Write(text.data(), count);
    stream->UpdateFilterEntries();
    std::ostringstream out;
    stream->WriteData(out);
    copy->SetSize(copy->GetSize() / 2);
    copy->MakeFlate();
    copy->UpdateFilterEntries();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size < 4)
        return 0;
    const uint8_t flags = data[0];
    const bool refuse = (flags & 1) != 0;
    const bool inlineImage = (flags & 2) != 0;
    const int filterCount = (flags >> 2) & 3;
    const int32_t declared = (flags & 0x10) != 0 ? int32_t(data[1]) : -1;
    const int64_t limit = (flags & 0x20) != 0 ? int64_t(data[2]) * 97 : -1;
    const bool nested = (flags & 0x40) != 0;
    const bool unreadableParms = (flags & 0x80) != 0;
    const size_t start = std::min<size_t>(3 + size_t(filterCount), size);
    const std::string body(reinterpret_cast<const char*>(data) + start, size - start);

    std::optional<StPdfThrowRefused> refused;
    if (refuse)
        refused.emplace();
    FuzzDoc doc;
    try {
        TPdfElement<LPdfDict> dict(new LPdfDict(&doc));
        if (declared >= 0)
            dict->SetIntWithKey(inlineImage ? "L" : "Length", declared);
        TPdfElement<LPdfArray> names(new LPdfArray(&doc, dict.get(), dict.get()));
        for (int i = 0; i < filterCount && 3 + i < int(size); ++i)
            names->Append(NewItem(&doc, kNames[data[3 + i] % kNameCount], *dict, *names));
        dict->AssignElementWithKey(inlineImage ? "F" : "Filter", names.get());
        if (unreadableParms && filterCount > 0) {
            TPdfElement<LPdfArray> parms(new LPdfArray(&doc, dict.get(), dict.get()));
            for (int i = 0; i + 1 < filterCount; ++i)
                parms->Append(
                    LPdfSimpleElement::NewDefault(&doc, kPdfTypeNull, dict.get(), parms.get()));
            parms->Append(NewItem(&doc, "@unreadable", *dict, *parms));
            dict->AssignElementWithKey(inlineImage ? "DP" : "DecodeParms", parms.get());
        }
        Exercise(doc, *dict, body, inlineImage, nested, limit);
    } catch (const LPdfException&) {
    }
    return 0;
}
