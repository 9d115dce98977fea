// Fuzzes the PDF tokenizers: the plain tokenizer over the whole input and the
// content lexer over the input cut into several streams. Every token must
// come with progress, and names, strings and integers written back by the
// syntax writer must read back to the same value.
#include "../tests/Folmarin/memory_stream_fixture.h"
#include "Base/LPdfException.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfTokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void CheckRoundTrip(const LPdfToken& tok) {
    if (!(tok.isName() || tok.isString() || tok.isHexString() || tok.isInt()))
        return;
    std::ostringstream out;
    LPdfOLexer writer(out);
    if (tok.isName()) {
        if (tok.getTextView().find('\0') != std::string_view::npos)
            return; // names are written up to their first NUL
        writer.PutName(tok.getTextView());
    } else if (tok.isInt()) {
        writer.PutInt(tok.getInt());
    } else {
        writer.PutPdfString(tok.getTextView(), tok.isHexString());
    }
    std::istringstream in(out.str());
    LPdfTokenizer reader(in);
    LPdfToken back;
    reader.GetNextToken(back);
    if (back.getKind() != tok.getKind())
        std::abort();
    if (tok.isInt() ? back.getInt() != tok.getInt() : back.getTextView() != tok.getTextView())
        std::abort();
}

template <class Reader> void ReadAll(Reader& reader, size_t inLimit, bool inCheck) {
    LPdfToken tok;
    for (size_t i = 0; i <= inLimit; ++i) {
        try {
            reader.GetNextToken(tok);
        } catch (const LPdfException&) {
            continue; // every failure consumes at least one byte
        }
        if (tok.isEOF())
            return;
        if (inCheck)
            CheckRoundTrip(tok);
    }
    std::abort(); // more tokens than bytes: no progress
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(input);
        LPdfTokenizer tokenizer(in);
        ReadAll(tokenizer, size + 1, true);
    }
    {
        // Failures only logged: the continuations must make progress too.
        StPdfThrowRefused refused;
        std::istringstream in(input);
        LPdfTokenizer tokenizer(in);
        ReadAll(tokenizer, size + 1, false);
    }
    {
        // The content lexer over the input cut at every 0x01 byte.
        TestPdfDoc doc;
        auto* array = new LPdfArray(&doc);
        StPdfElement content(array);
        size_t start = 0;
        for (size_t i = 0; i <= size; ++i) {
            if (i == size || input[i] == '\x01') {
                auto* dict = new LPdfDict(&doc, array, array);
                dict->SetStream(std::make_shared<MemoryPdfStream>(input.substr(start, i - start)));
                array->Append(dict, true);
                start = i + 1;
            }
        }
        LPdfLexer lexer(content);
        ReadAll(lexer, size + 1, false);
    }
    return 0;
}
