// Fuzzes function dictionaries, sampled functions first: the input holds up
// to four objects separated by "\n%%\n" (objects 2 to 5 of a document; text
// after a NUL byte is an object's stream data, so "/FunctionType 0 … \0
// samples" is a sampled function). The function of object 2 is built and
// evaluated at ordinary and extreme inputs; its sub-functions may refer to
// the other objects or to itself.
#include "Resource/Functions/LPdfFunction.h"
#include "colour_fuzz_doc.h"

#include <cmath>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    colourfuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    auto doc = colourfuzz::OpenObjects(colourfuzz::SplitObjects(inData, inSize, 4));
    if (!doc)
        return 0;
    try {
        StPdfElement element;
        if (!doc->FetchElement(2, 0, element))
            return 0;
        auto function = LPdfFunction::NewFunction(element);
        if (!function)
            return 0;
        const int64_t inputs = std::min<int64_t>(function->GetInputCount(), 64);
        PdfDoubles domain, range, out;
        function->GetDomain(domain);
        function->GetRange(range);
        const double values[] = {0.0,  0.37,         1.0,
                                 -5.0, std::nan(""), std::numeric_limits<double>::infinity()};
        for (const double v : values) {
            PdfDoubles in(size_t(inputs), v);
            try {
                function->Calculate(in, out);
            } catch (const LPdfException&) {
            }
        }
    } catch (const LPdfException&) {
    }
    return 0;
}
