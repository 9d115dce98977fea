// Fuzzes the PostScript calculator function: the input is the program text;
// its first byte chooses the number of inputs (1 to 4) and outputs (1 to
// 8). The program is compiled and evaluated at ordinary and extreme inputs
// (NaN, infinities, the ends of the Domain). Odd first bytes run with
// throwing refused, so every fallback runs and nothing may throw.
#include "Base/LPdfException.h"
#include "Resource/Functions/LPdfPostscriptFunction.h"
#include "colour_fuzz_doc.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    colourfuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    if (inSize < 1)
        return 0;
    const uint8_t control = inData[0];
    const size_t inputs = 1 + (control >> 1) % 4;
    const size_t outputs = 1 + (control >> 3) % 8;
    const std::string_view program(reinterpret_cast<const char*>(inData + 1), inSize - 1);
    PdfDoubles domain, range;
    for (size_t i = 0; i < inputs; ++i)
        domain.insert(domain.end(), {-100.0, 100.0});
    for (size_t i = 0; i < outputs; ++i)
        range.insert(range.end(), {-1e6, 1e6});
    const bool refused = (control & 1) != 0;
    auto run = [&] {
        auto function = LPdfPostscriptFunction::NewFromProgram(program, domain, range);
        if (!function)
            return;
        const double values[] = {
            0.0, 0.5, -1.0, 99.5, std::nan(""), std::numeric_limits<double>::infinity(), -1e300};
        for (const double v : values) {
            PdfDoubles in(inputs, v), out;
            try {
                function->Calculate(in, out);
            } catch (const LPdfException&) {
                if (refused)
                    __builtin_trap();
            }
        }
    };
    if (refused) {
        StPdfThrowRefused refuse;
        run();
    } else {
        try {
            run();
        } catch (const LPdfException&) {
        }
    }
    return 0;
}
