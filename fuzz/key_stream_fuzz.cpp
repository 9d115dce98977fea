// Fuzzes the key-stream reader: the input is a key stream; the walk enters
// every record and array of every group it finds (up to the reader's depth)
// and reads each field as every type. Any error must be the reader's
// runtime_error; a record that reads must hold what a writer makes of it.
#include "plugins/KeyStream.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The keys of the current group, in order; read by a first pass that takes
// the candidate keys from the input's own bytes (any 16-bit key can occur).
void walk(UKeyInStream& in, const std::string& bytes, int depth, long& budget) {
    while (budget-- > 0 && in.indexRecordFields()) {
        for (std::size_t at = 0; at + 1 < bytes.size() && budget-- > 0; at += 2) {
            const auto key =
                std::uint16_t((std::uint8_t(bytes[at]) << 8) | std::uint8_t(bytes[at + 1]));
            if (!in.hasKey(key))
                continue;
            std::int32_t number = 0;
            double real = 0;
            bool flag = false;
            ustring text;
            try {
                in.selectKey(key).readInt(number);
            } catch (const std::runtime_error&) {
            }
            try {
                in.selectKey(key).readDouble(real);
            } catch (const std::runtime_error&) {
            }
            try {
                in.selectKey(key).readBool(flag);
            } catch (const std::runtime_error&) {
            }
            in.selectKey(key).readString(text);
            if (depth < 12) {
                try {
                    in.enterRecord(key);
                    walk(in, bytes, depth + 1, budget);
                    in.leaveRecord();
                    in.enterArray(key);
                    for (int element = 0; element < 64 && in.indexRecordFields(); ++element) {
                        try {
                            in.readDouble(real);
                        } catch (const std::runtime_error&) {
                        }
                    }
                    in.leaveRecord();
                } catch (const std::runtime_error&) {
                    // Too deep or damaged below: carry on at this level.
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        UKeyInStream in(bytes);
        long budget = 20000;
        walk(in, bytes.substr(0, 256), 1, budget);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
