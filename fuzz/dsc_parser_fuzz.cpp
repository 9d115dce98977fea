// The PostScript comment parsers over arbitrary bytes: with the first byte
// odd the rest goes behind a DOS EPS header whose PostScript section covers
// it, else it is the whole stream. Both the normaliser's header parser and
// the placed-EPS parser run; either finishes or fails with its one text,
// and the level stack stays within its bound.
#include "plugins/FillPluginReport.h"
#include "plugins/PSCommentParser.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string dosEps(const uint8_t* data, size_t size) {
    std::string bytes(30, '\0');
    const unsigned char signature[] = {0xC5, 0xD0, 0xD3, 0xC6};
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(signature[i]);
    const uint32_t fields[] = {30, uint32_t(size)};
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 4; ++i)
            bytes[4 + 4 * f + i] = char((fields[f] >> (8 * i)) & 0xFF);
    return bytes + std::string(reinterpret_cast<const char*>(data), size);
}

template <class Parser> void check(Parser& parser) {
    try {
        parser.parse();
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "cannot parse EPS") != 0)
            std::abort();
        return;
    }
    if (parser.levels.empty() || parser.levels.size() > UPSCommentParser::kMaxLevels ||
        parser.depth < 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string bytes = (data[0] & 1)
                                  ? dosEps(data + 1, size - 1)
                                  : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        std::istringstream stream(bytes);
        AInputParser parser(stream);
        check(parser);
    }
    {
        std::istringstream stream(bytes);
        umessage item;
        BPlacedEPSParser parser(stream, item);
        check(parser);
        // The profile files go with the input.
        const ustring profile = item.string_value("iccPath");
        if (!profile.empty())
            ::unlink(profile.str().c_str());
    }
    return 0;
}
