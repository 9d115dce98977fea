/*
 * Runs a buffer through zlib's crc32_z, answering the null case before zlib is called.
 */
#include "utils/system/Checksums.h"

#include <zlib.h>

std::uint32_t crc32_checksum(const void* bytes, std::uint32_t length, std::uint32_t running) {
    if (bytes == nullptr) {
        return 0;
    }
    return static_cast<std::uint32_t>(
        ::crc32_z(running, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(length)));
}
