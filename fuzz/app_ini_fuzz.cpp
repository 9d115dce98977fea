// The one-time ini file's reader over arbitrary bytes.
#include "app/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : parseIniText(text))
        if (key.empty() || value.empty())
            __builtin_trap(); // the reader never keeps an empty key or value
    return 0;
}
