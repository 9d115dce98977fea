// The local server's record reader over arbitrary bytes.
#include "desktop/LocalRequest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto request = readLocalRequest(bytes)) {
        // Base64 never decodes to more bytes than it had.
        if (request->message.size() > size)
            __builtin_trap();
    }
    parseWindowHandle(bytes);
    return 0;
}
