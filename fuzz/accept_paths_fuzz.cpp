// The accept-paths reader over arbitrary bytes: it ends (linear in the
// input), throws nothing but its parse error, keeps each name once and
// never more entries than its bound.
#include "documentWindow/AcceptPaths.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    AcceptPathList list;
    // Every other folder "exists", so skipped and kept pairs both occur.
    std::size_t asked = 0;
    try {
        readAcceptPathStream(input, list,
                             [&asked](const UFileSpecCore&) { return ++asked % 2 == 1; });
    } catch (const std::runtime_error&) {
    }
    if (list.size() > kMaxAcceptPaths)
        __builtin_trap();
    std::set<std::string> names;
    for (const AcceptPathEntry& entry : list)
        if (!names.insert(entry.name.str()).second)
            __builtin_trap();
    return 0;
}
