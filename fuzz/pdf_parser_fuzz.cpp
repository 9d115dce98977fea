// Fuzzes the file-object parser: objects are read one after the other until
// the end of input (a failure starts a fresh parser where the tokenizer
// stands), half of the inputs with throwing refused so that the fallbacks
// run, and every object read is written back through the syntax writer.
#include "../tests/Folmarin/memory_stream_fixture.h"
#include "Base/LPdfException.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool refuse = data[0] & 1;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::optional<StPdfThrowRefused> refused;
    if (refuse)
        refused.emplace();
    TestPdfDoc doc;
    doc.mEncrypted = (data[0] & 2) != 0;
    std::istringstream in(input);
    LPdfTokenizer tokenizer(in);
    SPdfObjRef id(1, 0);
    int64_t lastPos = -2;
    for (size_t round = 0; round <= size; ++round) {
        int64_t pos = tokenizer.Tell();
        if (pos == lastPos)
            break; // the previous parser failed without moving on
        lastPos = pos;
        try {
            LPdfIParser parser(&doc, &tokenizer);
            for (size_t i = 0; i <= size && !parser.GetCurrentToken().isEOF(); ++i) {
                StPdfElement element;
                parser.ReadElement(element, &id, nullptr, &id);
                std::ostringstream out;
                LPdfOLexer writer(out);
                element->Commit(writer, false);
            }
            break;
        } catch (const LPdfException&) {
            if (refuse)
                std::abort(); // nothing may be thrown while throwing is refused
        }
    }
    return 0;
}
