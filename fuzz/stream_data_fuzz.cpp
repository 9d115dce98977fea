// Fuzzes the loading and decoding of stream data: the input's first bytes
// choose a Filter array (from the standard names, abbreviations and an
// unknown one), a declared length, a decoded-size limit and whether the data
// is a file stream or an inline image; the rest is the data that follows the
// "stream" line (or "ID"). The stream is decoded, read through a device,
// changed, re-encoded and decoded again. Decoding is bounded at 4 MB, so
// data that expands without end stops there.
#include "Base/LPdfException.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/LPdfStreamServices.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

class FuzzDoc : public LPdfDocServices, public LPdfStreamServices {
  public:
    bool FetchElement(const SPdfObjRef&, StPdfElement& outElement) override {
        outElement.Reset();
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

const char* const kNames[] = {
    "FlateDecode",    "Fl",        "LZWDecode", "ASCIIHexDecode", "A85", "RL",
    "CCITTFaxDecode", "DCTDecode", "JPXDecode", "JBIG2Decode",    "AHx", "RunLengthDecode"};

void Exercise(FuzzDoc& ioDoc, LPdfDict& ioDict, const std::string& inData, bool inInline,
              int64_t inLimit) {
    std::istringstream input(inData);
    int64_t length = -1;
    std::shared_ptr<LPdfPDFStream> stream =
        inInline
            ? LPdfPDFStream::NewInlineImage(input, &ioDoc, &ioDict, length, inLimit)
            : LPdfPDFStream::NewFromFile(input, &ioDoc, &ioDict, length, SPdfObjRef(3, 0), inLimit);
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
            names->Append(LPdfSimpleElement::NewName(
                &doc, kNames[data[3 + i] % (sizeof(kNames) / sizeof(kNames[0]))], dict.get(),
                names.get()));
        dict->AssignElementWithKey(inlineImage ? "F" : "Filter", names.get());
        Exercise(doc, *dict, body, inlineImage, limit);
    } catch (const LPdfException&) {
    }
    return 0;
}
