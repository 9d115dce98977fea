// File names in both sanitiser modes: a sanitised name is accepted as it is
// when sanitised again.
#include "Output/SanitizeFilename.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int mode : {kSanitizeStrict, kSanitizeLenient}) {
        ustring name(reinterpret_cast<const char*>(data), size);
        SanitizeFilename(name, mode, "pdf");
        ustring again = name;
        if (SanitizeFilename(again, mode, "pdf") != 0 || again != name)
            std::abort();
        if (name.empty())
            std::abort();
    }
    return 0;
}
