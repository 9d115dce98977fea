// Multiplies the two numbers of its command line as 64-bit signed integers,
// without a check: the AddressSanitizer build's tests give it a product
// beyond 64 bits and expect UBSan to report it and end the program.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: signed_overflow A B\n");
        return 2;
    }
    const int64_t a = std::strtoll(argv[1], nullptr, 10);
    const int64_t b = std::strtoll(argv[2], nullptr, 10);
    const int64_t product = a * b;
    std::printf("%lld\n", static_cast<long long>(product));
    return 0;
}
