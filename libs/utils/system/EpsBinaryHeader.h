// The 30-byte header of a DOS EPS binary file: the magic C5 D0 D3 C6, then
// the offset and length of the PostScript section, of the Windows metafile
// preview and of the TIFF preview (32-bit little-endian each, offset 0 when a
// preview is absent) and a 16-bit checksum (FFFF when absent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

struct EpsBinaryHeader {
    static constexpr std::size_t kSize = 30;

    std::uint8_t bytes[kSize] = {};

    // Sets all 30 bytes to zero.
    void clear();
    // The first four bytes are the magic.
    bool has_magic() const;

    // Takes the first 30 bytes; false (and a cleared header) when fewer.
    bool assign(const void* data, std::size_t size);
    // Reads 30 bytes from the stream's position; false (and a cleared
    // header) when the stream ends before.
    bool read(std::istream& stream);

    std::uint32_t postscript_offset() const { return u32(4); }
    std::uint32_t postscript_length() const { return u32(8); }
    std::uint32_t metafile_offset() const { return u32(12); }
    std::uint32_t metafile_length() const { return u32(16); }
    std::uint32_t tiff_offset() const { return u32(20); }
    std::uint32_t tiff_length() const { return u32(24); }
    std::uint16_t checksum() const {
        return static_cast<std::uint16_t>(bytes[28] | (bytes[29] << 8));
    }

  private:
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(bytes[at]) |
               (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    }
};
