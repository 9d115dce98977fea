// String table files lie outside the program: reading one must never crash,
// and a failure must surface only as the reader's runtime_error.
#include "utils/string/StringTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    string_table table;
    try {
        read_string_table(in, table);
    } catch (const std::runtime_error&) {
    }
    for (std::size_t i = 1; i < table.size(); ++i)
        if (!(table[i - 1].first < table[i].first))
            std::abort(); // the table must stay sorted with unique keys
    return 0;
}
