// The configuration file's reader over arbitrary bytes (also UTF-16 ones).
#include "app/ConfigFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::map<ustring, ustring> values;
    readConfigText(in, values);
    for (const auto& [key, value] : values)
        if (key.empty() || value.empty())
            __builtin_trap(); // the reader never keeps an empty key or value
    return 0;
}
