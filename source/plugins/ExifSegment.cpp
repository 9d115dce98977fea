/*
 * Reads the first directory of an Exif segment into a message, under the names of the seven tags
 * it knows. Behind the six-byte marker stands a TIFF header, which fixes the byte order of the
 * later reads and is the point from which offsets count. The directory is checked against the
 * segment once as a whole, and values stored elsewhere are checked one by one. A bad header ends
 * the reading with nothing added; a bad entry is only skipped.
 */
#include "plugins/FillPluginReport.h"

#include "plugins/GraphicBytes.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

using placeditem::bigEndian;
using placeditem::littleEndian;
using umessage_details::type_double;
using umessage_details::type_int;

const char* exifTagName(std::uint16_t tag) {
    switch (tag) {
    case 256:
        return "ImageWidth";
    case 257:
        return "ImageLength";
    case 258:
        return "BitsPerSample";
    case 259:
        return "Compression";
    case 282:
        return "XResolution";
    case 283:
        return "YResolution";
    case 296:
        return "ResolutionUnit";
    default:
        return nullptr;
    }
}

} // namespace

namespace FillPluginReport {

void readExifSegment(const unsigned char* data, std::size_t size, umessage& exif) {
    if (size < 6 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return;
    const unsigned char* tiff = data + 6;
    const std::uint64_t n = size - 6;
    if (n < 8)
        return;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return;
    // Checks no bounds itself: the caller must already know that at + bytes lies within n.
    auto read = [&](std::uint64_t at, int bytes) {
        return big ? bigEndian(tiff + at, bytes) : littleEndian(tiff + at, bytes);
    };
    if (read(2, 2) != 42)
        return;
    const std::uint64_t ifd = read(4, 4);
    if (ifd < 8 || ifd + 2 > n)
        return;
    const std::uint64_t count = read(ifd, 2);
    // Either all entries fit or none is read. With ifd 8 and count 3 they start at 10, 22 and 34,
    // so n must be at least 46.
    if (count == 0 || ifd + 2 + 12 * count > n)
        return;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = ifd + 2 + 12 * i;
        const std::uint16_t tag = static_cast<std::uint16_t>(read(entry, 2));
        const std::uint32_t type = read(entry + 2, 2);
        const std::uint32_t valueCount = read(entry + 4, 4);
        const std::uint32_t value = read(entry + 8, 4);
        const char* name = exifTagName(tag);
        if (!name) {
            TS_LOG_DEBUG("stringifyTag") << "EXIF tag " << tag;
            continue;
        }
        switch (type) {
        case 2: { // ASCII at the offset, up to its zero byte
            if (value >= n)
                break;
            const std::uint64_t limit =
                std::min<std::uint64_t>(n, std::uint64_t(value) + valueCount);
            std::uint64_t end = value;
            while (end < limit && tiff[end] != 0)
                ++end;
            // Erasing first lets a repeated tag replace the earlier value instead of adding a
            // second one.
            exif.erase(name);
            exif.add_string(name, ustring(std::string_view(
                                      reinterpret_cast<const char*>(tiff + value), end - value)));
            break;
        }
        case 3: // SHORT: the first 16 bits of the value field
            exif.erase(name);
            // Read anew as two bytes because value spans all four: in big-endian order a 6 stored
            // as 00 06 00 00 makes value 393216.
            exif.append<int>(name, type_int, static_cast<int>(read(entry + 8, 2)));
            break;
        case 4:
            exif.erase(name);
            exif.add_whole(name, value);
            break;
        case 5: { // RATIONAL at the offset
            if (std::uint64_t(value) + 8 > n)
                break;
            const std::uint32_t numerator = read(value, 4);
            const std::uint32_t denominator = read(std::uint64_t(value) + 4, 4);
            if (denominator == 0)
                break;
            exif.erase(name);
            exif.append<double>(name, type_double, double(numerator) / double(denominator));
            break;
        }
        default:
            break;
        }
    }
}

} // namespace FillPluginReport
