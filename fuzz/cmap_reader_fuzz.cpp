// Embedded CMap programs from hostile bytes: the input is the program of a
// CMap stream (object 3) and, after a NUL byte, the program of the CMap it
// uses (object 4, named by UseCMap). The CMap splits the input into codes
// and maps them to CIDs, is written out, and the written program must read
// back with the same ranges and mappings.
#include "../tests/Folmarin/memory_stream_fixture.h"
#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfLexer.h"
#include "Resource/Font/CMap/LPdfCMap.h"
#include "Resource/Font/CMap/LPdfCMapManager.h"
#include "font_fuzz_doc.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Stream(const std::string& inKeys, const std::string& inBytes) {
    return "<< /Type /CMap /CMapName /Fuzz /CIDSystemInfo << /Registry (A) /Ordering (B)"
           " /Supplement 0 >> " +
           inKeys + " /Length " + std::to_string(inBytes.size()) + " >>\nstream\n" + inBytes +
           "\nendstream";
}

// The CMap of object 3; ioDoc keeps the document alive as long as the CMap
// (which holds its stream dictionary).
std::shared_ptr<LPdfCMap> Read(const std::vector<std::string>& inObjects,
                               std::shared_ptr<LPdfPDFDoc>& ioDoc) {
    ioDoc = OpenFontFuzzDoc(inObjects);
    if (!ioDoc)
        return {};
    LPdfPDFDoc* doc = ioDoc.get();
    StPdfElement element;
    std::shared_ptr<LPdfCMap> cmap;
    if (doc->FetchElement(3, 0, element))
        doc->GetCMapManager()->CreateCMap(element, cmap);
    return cmap;
}

template <class T> bool SameEntries(const T& inA, const T& inB) {
    for (size_t n = 0; n < inA.size(); ++n) {
        if (inA[n].size() != inB[n].size())
            return false;
        for (auto a = inA[n].begin(), b = inB[n].begin(); a != inA[n].end(); ++a, ++b)
            if (a->first != b->first || a->second.mCodeHi != b->second.mCodeHi)
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size > 100000)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string program = input.substr(0, split);
    std::vector<std::string> objects = {
        Stream(split == std::string::npos ? "" : "/UseCMap 4 0 R", program)};
    if (split != std::string::npos)
        objects.push_back(Stream("/WMode 1", input.substr(split + 1)));
    try {
        std::shared_ptr<LPdfPDFDoc> doc, backDoc;
        std::shared_ptr<LPdfCMap> cmap = Read(objects, doc);
        if (!cmap)
            return 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
        const size_t walk = std::min<size_t>(input.size(), 512);
        for (size_t i = 0; i < walk;) {
            size_t codeSize = 0;
            const uint64_t code = cmap->ReadNextCode(bytes + i, walk - i, codeSize);
            if (codeSize == 0 || codeSize > walk - i)
                std::abort();
            cmap->CodeToCID(code, codeSize);
            i += codeSize;
        }
        auto out = std::make_shared<MemoryPdfStream>();
        {
            LPdfLexer lexer(nullptr, out);
            cmap->WriteCMap(lexer);
        }
        std::shared_ptr<LPdfCMap> back = Read({Stream("", out->Current())}, backDoc);
        if (!back || !SameEntries(back->GetCodeSpaceRanges(), cmap->GetCodeSpaceRanges()) ||
            !SameEntries(back->GetCIDMappings(), cmap->GetCIDMappings()) ||
            !SameEntries(back->GetNotDefMappings(), cmap->GetNotDefMappings()) ||
            !SameEntries(back->GetGlyphMappings(), cmap->GetGlyphMappings()))
            std::abort();
    } catch (const LPdfException&) {
    }
    return 0;
}
