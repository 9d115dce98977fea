// The open-file dialogs' filter test: the first byte gives the length of
// the extension, the rest of the input is the filter. The answer must not
// depend on the ASCII case of the extension, and an extension the filter
// lists in a ";;" piece of its own must pass.
#include "widgets/FileFilters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string flipAsciiCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t length = std::min<size_t>(data[0], size - 1);
    const std::string extension(reinterpret_cast<const char*>(data + 1), length);
    const std::string filter(reinterpret_cast<const char*>(data + 1 + length), size - 1 - length);
    const ustring ext(extension.data(), extension.size());
    const ustring flipped(flipAsciiCase(extension).c_str(), extension.size());
    const ustring text(filter.data(), filter.size());
    const bool accepted = filterAcceptsExtension(ext, text);
    if (filterAcceptsExtension(flipped, text) != accepted)
        std::abort();
    // An extension without separators, listed on its own, is accepted.
    if (extension.find_first_of(" \t\r\n;()") == std::string::npos) {
        const std::string listed = filter + ";;Listed (*." + extension + ")";
        if (!extension.empty() &&
            !filterAcceptsExtension(ext, ustring(listed.data(), listed.size())))
            std::abort();
    }
    return 0;
}
