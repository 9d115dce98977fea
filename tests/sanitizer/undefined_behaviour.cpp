// Undefined behaviour on purpose, with the operands from the command line
// so that the compiler cannot see it coming: the sanitizer builds' tests
// give it operands out of range and expect UBSan to report it and end the
// program (a report that lets the program go on would leave a test that
// meets the same fault passing).
//
//   undefined_behaviour multiply A B    A * B as 64-bit signed integers
//   undefined_behaviour int X           100 * X (a double) cast to int
//   undefined_behaviour int64 X         X (a double) cast to a 64-bit integer
//   undefined_behaviour unsigned X      X (a double) cast to unsigned
//
// The numbers are read without the locale (strtod of the "C" locale: the
// program never sets one).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "multiply") == 0) {
        const int64_t a = std::strtoll(argv[2], nullptr, 10);
        const int64_t b = std::strtoll(argv[3], nullptr, 10);
        const int64_t product = a * b;
        std::printf("%lld\n", static_cast<long long>(product));
        return 0;
    }
    if (argc == 3) {
        const double x = std::strtod(argv[2], nullptr);
        if (std::strcmp(argv[1], "int") == 0) {
            std::printf("%d\n", static_cast<int>(100 * x));
            return 0;
        }
        if (std::strcmp(argv[1], "int64") == 0) {
            std::printf("%lld\n", static_cast<long long>(static_cast<int64_t>(x)));
            return 0;
        }
        if (std::strcmp(argv[1], "unsigned") == 0) {
            std::printf("%u\n", static_cast<unsigned>(x));
            return 0;
        }
    }
    std::fprintf(stderr, "usage: undefined_behaviour multiply A B | int|int64|unsigned X\n");
    return 2;
}
