// Fuzzes the decoder of the shared database file in each accepted form: the
// first byte picks the form the rest is dressed as (raw, plain header, the
// position-key scrambling, the page-pad header, or an encoded copy of the
// rest whose decoding must give the rest back).
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/PageCodec.h"
#include "tsdb/source/TSDBException.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

// A copy larger than this is refused, as the access refuses one larger than
// its limit; small, so that an inflating input cannot exhaust the memory.
constexpr uint64_t kLimit = 64u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::ostringstream* sink = [] {
        auto* s = new std::ostringstream;
        tsu::g_logger.redirect_sink_for_testing(s);
        return s;
    }();
    sink->str(std::string());
    static const DBKeySettings keys = DBKeySettings::defaults();
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string input;
    switch (data[0] % 5) {
    case 0:
        input = rest;
        break;
    case 1:
        input = "SQLite" + rest;
        break;
    case 2:
        input = "SQLite" + rest;
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<char>(input[i] ^ keys.mirrorKey[i % 32]);
        break;
    case 3: {
        input = "SQLite" + rest;
        tsdb::pageTransform(reinterpret_cast<unsigned char*>(input.data()), 6, 0, keys.pagePad());
        break;
    }
    case 4: {
        std::istringstream plain(rest);
        std::ostringstream encoded;
        tsdb::encodeStream(plain, encoded, keys);
        std::istringstream in(encoded.str());
        std::ostringstream out;
        tsdb::decodeSharedStream(in, out, keys, kLimit);
        if (out.str() != rest)
            std::abort();
        return 0;
    }
    }
    std::istringstream in(input);
    std::ostringstream out;
    try {
        tsdb::decodeSharedStream(in, out, keys, kLimit);
    } catch (const TSDBException&) {
    }
    return 0;
}
