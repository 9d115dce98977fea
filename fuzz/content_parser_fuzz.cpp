// Fuzzes the content parser and the parsed-content cache. The first byte
// selects the mode:
//   bit 0  throwing refused, so that the logged fallbacks run;
//   bit 1  the rest is cache records (damaged records must stay within the
//          cache), else content;
//   bit 2  content split into two streams of a content array;
//   bit 3  content read back once more from what was written: the text
//          written must be stable (writing it again gives the same text).
// Content is read one operator at a time into a cache cleared before each
// operator, as the graphics accessor does; each record is checked for a
// consistent layout, read back as elements and written back.
#include "../tests/Folmarin/memory_stream_fixture.h"
#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Parsing/LPdfContentContext.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

class FuzzContext : public LPdfContentContext, public LPdfContentResources {
  public:
    LPdfContentResources* GetContentResources() override { return this; }
    bool FetchColorSpaceComponents(const std::string& inName, int32_t& outCount) override {
        if (inName.empty() || inName.size() > 4)
            return false;
        outCount = int32_t(inName.size()) - 1; // "CS0" has 2, "A" none
        return true;
    }
};

[[noreturn]] void Fail() {
    std::abort();
}

// Every record must end where its header says, with as many operand
// records as it counts (and, for a long operator, its keyword).
void CheckRecord(FMStreamCache& ioCache, uint32_t inCode) {
    ioCache.SetMarker(0, 0);
    if (ioCache.ReadTag() != kPdfData_GfxOperator)
        Fail();
    SPdfGfxOpHeader header;
    ioCache.ReadBlock(&header, sizeof(header));
    if (header.mOperator != inCode || header.mSize != ioCache.GetRemaining() || header.mCount < 0)
        Fail();
    for (int64_t i = 0; i < header.mCount; ++i) {
        if (ioCache.GetRemaining() == 0)
            Fail();
        StPdfElement operand;
        ioCache.LoadElement(operand);
    }
    if (inCode == kGfxOp_LongName) {
        // The keyword of a long operator follows its operands as a command
        // record outside the count.
        if (ioCache.PeekTag() != kPdfData_Command)
            Fail();
        StPdfElement keyword;
        ioCache.LoadElement(keyword);
    }
    if (inCode == kGfxOpInlineImage_Begin) {
        if (header.mCount != 0)
            Fail();
        const int64_t start = ioCache.GetMarker();
        StPdfElement image;
        ioCache.LoadElement(image);
        if (!image.isStream())
            Fail();
        // Every count of the image's record matches its records: the image
        // read back writes the very same record.
        FMStreamCache again(ioCache.GetDoc());
        again.SaveElement(*image);
        if (again.GetBytes() != ioCache.GetBytes().substr(size_t(start)))
            Fail();
    }
    if (ioCache.GetRemaining() != 0)
        Fail();
}

// Reads all operators of the lexer's content and writes them back. Answers
// whether any failure was raised.
bool ParseAndWrite(TestPdfDoc& ioDoc, std::unique_ptr<LPdfLexer> inLexer, size_t inBudget,
                   bool inRefused) {
    FuzzContext context;
    FMStreamCache cache(&ioDoc);
    bool failed = false;
    std::optional<LPdfParser> parser;
    try {
        parser.emplace(&ioDoc, std::move(inLexer));
    } catch (const LPdfException&) {
        if (inRefused)
            Fail();
        return true;
    }
    for (size_t round = 0;; ++round) {
        // Every call consumes input or ends: the operators cannot outnumber
        // the bytes.
        if (round > inBudget)
            Fail();
        cache.Clear();
        uint32_t code = 0;
        try {
            parser->ReadGfxOperatorToCache(cache, &context, code);
            if (code == kGfxOp_None)
                break;
            CheckRecord(cache, code);
            cache.SetMarker(0, 0);
            parser->WriteGfxOperatorFromCache(cache);
        } catch (const LPdfException&) {
            if (inRefused)
                Fail(); // nothing may be thrown while throwing is refused
            failed = true;
        }
    }
    return failed;
}

std::string ParseContent(const std::string& inContent, size_t inBudget, bool inRefused,
                         bool& outFailed) {
    TestPdfDoc doc;
    auto output = std::make_shared<MemoryPdfStream>();
    auto lexer = std::make_unique<LPdfLexer>(std::make_shared<MemoryPdfStream>(inContent), output);
    outFailed = ParseAndWrite(doc, std::move(lexer), inBudget, inRefused);
    return output->Current();
}

void ParseSplitContent(const std::string& inContent, size_t inBudget, bool inRefused) {
    TestPdfDoc doc;
    auto* array = new LPdfArray(&doc);
    StPdfElement pin(array);
    const size_t half = inContent.size() / 2;
    for (const std::string& part : {inContent.substr(0, half), inContent.substr(half)}) {
        auto* dict = new LPdfDict(&doc, nullptr, array);
        array->Append(dict);
        dict->SetStream(std::make_shared<MemoryPdfStream>(part));
    }
    std::unique_ptr<LPdfLexer> lexer;
    try {
        lexer = std::make_unique<LPdfLexer>(pin);
    } catch (const LPdfException&) {
        if (inRefused)
            Fail();
        return;
    }
    ParseAndWrite(doc, std::move(lexer), inBudget, inRefused);
}

// Cache records of any bytes: elements are read, written again and written
// as content; operator records are written as content.
void ReadCacheBytes(const std::string& inBytes, bool inRefused) {
    TestPdfDoc doc;
    FMStreamCache cache(&doc);
    cache.WriteBlock(inBytes.data(), inBytes.size());
    cache.SetMarker(0, 0);
    auto output = std::make_shared<MemoryPdfStream>();
    LPdfParser writer(&doc,
                      std::make_unique<LPdfLexer>(std::make_shared<MemoryPdfStream>(), output));
    while (cache.GetRemaining() > 0) {
        const int64_t start = cache.GetMarker();
        try {
            const int tag = cache.PeekTag();
            if (tag == kPdfData_GfxOperator) {
                writer.WriteGfxOperatorFromCache(cache);
            } else {
                StPdfElement element;
                cache.LoadElement(element);
                const int64_t end = cache.GetMarker();
                if (end > cache.GetSize())
                    Fail();
                if (!element.IsEmpty()) {
                    FMStreamCache copy(&doc);
                    copy.SaveElement(*element);
                    copy.SetMarker(0, 0);
                    writer.WriteElementFromCache(copy, (tag & 1) != 0);
                }
                cache.SetMarker(start, 0);
                cache.SkipElement();
                cache.SetMarker(end, 0);
            }
        } catch (const LPdfException&) {
            if (inRefused)
                Fail();
        }
        if (cache.GetMarker() > cache.GetSize())
            Fail();
        if (cache.GetMarker() <= start)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const bool refuse = (mode & 1) != 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t budget = 2 * input.size() + 16;

    std::optional<StPdfThrowRefused> refused;
    if (refuse)
        refused.emplace();

    if (mode & 2) {
        ReadCacheBytes(input, refuse);
        return 0;
    }
    if (mode & 4) {
        ParseSplitContent(input, budget, refuse);
        return 0;
    }
    bool failed = false;
    const std::string first = ParseContent(input, budget, refuse, failed);
    if ((mode & 8) && !refuse) {
        // Written text read and written again settles after one more round.
        bool failed2 = false, failed3 = false;
        const std::string second = ParseContent(first, 2 * first.size() + 16, false, failed2);
        const std::string third = ParseContent(second, 2 * second.size() + 16, false, failed3);
        // (A stream operand, which is not valid content, is left out: without
        // a right Length its data's last line end is ambiguous.)
        if (!failed2 && !failed3 && second != third &&
            second.find("endstream") == std::string::npos)
            Fail();
    }
    return 0;
}
