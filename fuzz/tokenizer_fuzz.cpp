// The character source of every text reader: any byte sequence, in any of the
// text modes, read with any mix of the lexical routines, must never crash and
// must always come to an end.
#include "utils/parse/UAbstractParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

class Source : public UAbstractParserBase {
  public:
    explicit Source(std::istream& in) : UAbstractParserBase(in, ustring("fuzz")) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned plan = data[0];

    {
        std::istringstream in(bytes);
        ULineParser lines(in);
        ULineParser::Token token;
        std::size_t count = 0;
        while (lines.next_token(token)) {
            if (token.text.empty() || ++count > bytes.size())
                std::abort();
            if ((plan & 1) && count == 1) {
                lines.push_back_token(token);
                lines.next_token(token);
            }
        }
    }

    std::istringstream in(bytes);
    Source source(in);
    ustring text;
    bool real = false;
    char c;
    // Every routine either consumes input or reports the end; bound the loop
    // by the input size to catch a routine that stops consuming.
    for (std::size_t step = 0, limit = 4 * bytes.size() + 8; step < limit; ++step) {
        bool more = true;
        switch (((plan >> 1) + step) & 3) {
        case 0:
            more = source.read_quoted(text) || source.get_char(c);
            break;
        case 1:
            more = source.read_number(text, real) || source.get_char(c);
            break;
        case 2:
            text = source.read_rest_of_line();
            more = source.get_char(c);
            break;
        default:
            source.skip_line();
            more = source.get_nonspace_char(c);
            break;
        }
        if (!more)
            return 0;
    }
    std::abort(); // the input never ended
}
