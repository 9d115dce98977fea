// Feeds arbitrary bytes, as a converter's output or log, to the finder of
// the converter's "Error:" line: whole, and again in pieces cut where the
// input's first bytes say. Both readings must find the same line, and the
// shown text must be well-formed UTF-8 within its bound.
#include "fuzz_utf8.h"
#include "utils/string/LineAfterPrefix.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kBound = 200;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::size_t step = 1 + data[0] % 17;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    LineAfterPrefixFinder whole("Error:", kBound);
    whole.feed(text);
    LineAfterPrefixFinder pieces("Error:", kBound);
    for (std::size_t at = 0; at < text.size(); at += step)
        pieces.feed(text.substr(at, step));

    if (whole.found() != pieces.found() || whole.text() != pieces.text())
        std::abort();
    const std::string shown = whole.text();
    // The bound, plus the three bytes of an ellipsis.
    if (shown.size() > kBound + 3 || !FuzzUtf8WellFormed(shown))
        std::abort();
    return 0;
}
