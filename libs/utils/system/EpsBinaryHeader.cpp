/*
 * Fills the header from memory or from a stream and tests its magic; neither way of filling looks
 * at the magic, so that takes a separate has_magic() call.
 */
#include "utils/system/EpsBinaryHeader.h"

#include <cstring>
#include <istream>

namespace {
constexpr std::uint8_t kMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
}

void EpsBinaryHeader::clear() {
    std::memset(bytes, 0, kSize);
}

bool EpsBinaryHeader::has_magic() const {
    return std::memcmp(bytes, kMagic, sizeof kMagic) == 0;
}

bool EpsBinaryHeader::assign(const void* data, std::size_t size) {
    if (data == nullptr || size < kSize) {
        clear();
        return false;
    }
    std::memcpy(bytes, data, kSize);
    return true;
}

bool EpsBinaryHeader::read(std::istream& stream) {
    // A short read fails the stream, so part of a header never reaches bytes.
    char buffer[kSize];
    if (!stream.read(buffer, kSize)) {
        clear();
        return false;
    }
    std::memcpy(bytes, buffer, kSize);
    return true;
}
