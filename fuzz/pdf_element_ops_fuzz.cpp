// Fuzzes the element tree on hostile objects: the first object of the input
// is parsed, made indirect object 1 of a document (so that "1 0 R" inside it
// refers back to itself), and then written, cached, described item by item,
// cloned into a second document, compacted and edited. Half of the inputs run
// with throwing refused, so that every fallback runs; then nothing may throw.
#include "../tests/Folmarin/element_fixture.h"
#include "../tests/Folmarin/memory_stream_fixture.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every element of the tree, breadth first, at most inLimit of them.
std::vector<StPdfElement> Elements(const StPdfElement& inRoot, size_t inLimit) {
    std::vector<StPdfElement> all{inRoot};
    for (size_t i = 0; i < all.size() && all.size() < inLimit; ++i) {
        if (!all[i]->IsArray() && all[i].GetType() != kPdfTypeDict && !all[i]->IsStream())
            continue;
        const auto container = all[i].StaticCast<LPdfContainer>();
        for (int64_t k = 0; k < container->GetCount() && all.size() < inLimit; ++k) {
            StPdfElement item;
            if (container->FetchElementAt(k, item, false))
                all.push_back(item);
        }
    }
    return all;
}

void Exercise(elemtest::Doc& ioSource, TestPdfDoc& ioParseDoc, const StPdfElement& inRoot,
              const uint8_t* inOps, size_t inOpCount) {
    std::ostringstream out;
    LPdfOLexer writer(out);
    inRoot->Commit(writer, false);
    inRoot->Commit(writer, true);
    elemtest::BytesSink sink;
    inRoot->WriteToCache(sink);
    if (sink.mPos != int64_t(sink.mBytes.size()))
        std::abort(); // a record must end where the cache ends

    std::vector<StPdfElement> all = Elements(inRoot, 4096);
    for (const StPdfElement& element : all)
        (void)PdfDescribe(*element);

    elemtest::Doc target;
    LPdfCloneMap map;
    StPdfElement clone(inRoot->NewClone(&target, nullptr, nullptr, &map));
    if (!clone.IsEmpty()) {
        clone->Commit(writer, false);
        clone->Compact(false);
    }

    // Edits chosen by the remaining bytes.
    for (size_t i = 0; i + 1 < inOpCount; i += 2) {
        StPdfElement& element = all[inOps[i + 1] % all.size()];
        const uint8_t op = inOps[i] % 8;
        if (element.IsEmpty())
            continue;
        if (op == 0) {
            element.ChangeType(&ioSource, kPdfTypeArray);
        } else if (op == 1) {
            element.ChangeType(&ioSource, kPdfTypeStreamDict);
        } else if (op == 2 && element->IsArray()) {
            element.StaticCast<LPdfArray>()->RemoveAt(0, 1);
        } else if (op == 3 && element.GetType() == kPdfTypeDict) {
            element.StaticCast<LPdfDict>()->RemoveAt(0, 1);
        } else if (op == 4 && element->IsArray()) {
            element.StaticCast<LPdfArray>()->SetRefAt(0, SPdfObjRef(1, 0));
        } else if (op == 5 && element.GetType() == kPdfTypeDict) {
            element.StaticCast<LPdfDict>()->SetDictWithKey("Copy", inRoot.getDict());
        } else if (op == 6) {
            element->DeleteReferencedObjects();
        } else {
            element.Reset();
        }
    }
    inRoot->Commit(writer, false);
    (void)ioParseDoc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library logs every refused failure; keep the fuzzer's output readable.
    static std::ostream discard(nullptr);
    tsu::g_logger.redirect_sink_for_testing(&discard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const bool refuse = data[0] & 1;
    const size_t opCount = std::min<size_t>(data[1], size - 2);
    const uint8_t* ops = data + 2;
    const std::string input(reinterpret_cast<const char*>(data) + 2 + opCount, size - 2 - opCount);

    std::optional<StPdfThrowRefused> refused;
    if (refuse)
        refused.emplace();
    TestPdfDoc parseDoc;
    elemtest::Doc source;
    try {
        std::istringstream in(input);
        LPdfTokenizer tokenizer(in);
        LPdfIParser parser(&parseDoc, &tokenizer);
        StPdfElement element;
        parser.ReadElement(element);
        if (!element.IsEmpty()) {
            source.AddElement(element.get());
            parseDoc.mObjects[SPdfObjRef(1, 0)] = element;
            Exercise(source, parseDoc, element, ops, opCount);
        }
    } catch (const LPdfException&) {
        if (refuse)
            std::abort(); // nothing may be thrown while throwing is refused
    }
    parseDoc.mObjects.clear();
    return 0;
}
