// Reads arbitrary bytes as the user fields file and as the types file.
#include "ticketHandling/UserSchema.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream input(text);
        std::vector<UserFieldEntry> entries;
        try {
            readUserFieldEntries(input, "TSFields.txt", entries);
        } catch (const std::runtime_error&) {
            // a syntax error is the expected answer to most inputs
        }
    }
    std::istringstream input(text);
    const auto types = readUserFieldTypes(input);
    for (const auto& [code, columns] : types)
        if (columns.size() != 5 || columns[2] != code)
            __builtin_trap();
    return 0;
}
