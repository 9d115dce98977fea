// Stored letter texts and EPS headers come from outside: decoding must never
// crash, and what decodes must encode back to the same letters.
#include "utils/system/EpsBinaryHeader.h"
#include "utils/system/Scrambler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ustring text(std::string_view(reinterpret_cast<const char*>(data), size));
    const ustring bytes = letters_to_bytes(text);
    // An empty result skips the comparison, so text that yields no bytes is accepted; any other
    // result must give back the exact input letters.
    if (!bytes.empty() && bytes_to_letters(bytes.data(), bytes.size()) != text) {
        std::abort();
    }

    EpsBinaryHeader header;
    // The fields are read only after assign has accepted the bytes.
    if (header.assign(data, size)) {
        (void)header.has_magic();
        (void)(header.postscript_offset() + header.postscript_length() + header.tiff_offset() +
               header.tiff_length() + header.checksum());
    }

    // Scrambling works in place, so it runs on a copy and leaves data intact for the final
    // comparison.
    std::vector<std::uint8_t> buffer(data, data + size);
    KeyedScrambler writer;
    // Separate objects with the same key let the reader start from a fresh state, not one already
    // used for scrambling.
    KeyedScrambler reader;
    keyed_scrambler_init(writer, size > 0 ? ustring("k") : ustring());
    keyed_scrambler_init(reader, size > 0 ? ustring("k") : ustring());
    keyed_scrambler_scramble(writer, buffer.data(), buffer.size());
    keyed_scrambler_unscramble(reader, buffer.data(), buffer.size());
    if (!std::equal(buffer.begin(), buffer.end(), data)) {
        std::abort();
    }
    return 0;
}
