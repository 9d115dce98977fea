// A fuzz target with undefined behaviour on purpose, for the fuzz build's
// own check (tools/run-fuzzers --self-check, which `make fuzz` runs): an
// input "m A B" multiplies A and B as 32-bit signed integers, "c X" casts
// the double X to int, neither checked. The fuzz build must stop the target
// on each such input and keep it as a finding; a build that let it go on
// would keep none of what the real targets meet.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 64 || data[1] != ' ')
        return 0;
    // NUL-ended for the C library's readers (of the "C" locale: the target
    // never sets one).
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (data[0] == 'm') {
        char* end = nullptr;
        const int32_t a = int32_t(std::strtol(text.c_str(), &end, 10));
        const int32_t b = int32_t(std::strtol(end, nullptr, 10));
        volatile int32_t product = a * b;
        (void)product;
    } else if (data[0] == 'c') {
        volatile int value = static_cast<int>(std::strtod(text.c_str(), nullptr));
        (void)value;
    }
    return 0;
}
