/*
 * Draws sixteen random bytes, stamps the version and variant bits over them, and writes such bytes
 * out as grouped hexadecimal text.
 */
#include "utils/system/Uuid.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

Uuid uuid_create() {
    Uuid id{};
    std::size_t filled = 0;
    while (filled < id.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each pass
        // requests only the rest.
        const ssize_t n = getrandom(id.data() + filled, id.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled < id.size()) {
        // getrandom is unavailable (very old kernel): fall back to the C++
        // library's nondeterministic source.
        std::random_device rd;
        for (uint8_t& b : id)
            b = static_cast<uint8_t>(rd());
    }
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40); // version 4
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

ustring uuid_text(const Uuid& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    char text[36];
    std::size_t out = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens precede bytes 4, 6, 8 and 10; with the 32 digits they fill the 36 characters
        // exactly, leaving no terminator.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[out++] = '-';
        text[out++] = kHex[bytes[i] >> 4];
        text[out++] = kHex[bytes[i] & 0x0F];
    }
    return ustring(text, out);
}
