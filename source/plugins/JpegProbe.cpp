/*
 * Fills a placed item's record with a JPEG's compression, colour space, resolution and pixel size,
 * reading the header and decoding no pixels. probeJpeg calls readJpegHeader, during which libjpeg
 * hands each APP1 segment to jpegApp1; both put their results in one JpegHeader, reached through
 * client_data. A library error jumps back into readJpegHeader, and the item then gets none of
 * these fields. An EXIF resolution takes precedence over the JFIF density.
 */
#include "plugins/FillPluginReport.h"

#include "plugins/PlacedItemFields.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <memory>

using namespace placeditem;

namespace {

// manager must stay the first member: the library passes back only a pointer to it, which
// jpegErrorExit casts to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// What the header read gives; plain data, so that a long jump out of the
// library passes no object that needs destroying.
struct JpegHeader {
    // A segment's 16-bit length counts its own two bytes, so at most 65533 bytes of content arrive
    // and jpegApp1 cannot overrun the array.
    unsigned char exif[65536];
    std::size_t exifSize = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    unsigned width = 0;
    unsigned height = 0;
    int densityUnit = 0;
    unsigned xDensity = 0;
    unsigned yDensity = 0;
};

void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void jpegNoMessage(j_common_ptr) {}

// The next byte of the source, -1 when the library has none.
int jpegByte(j_decompress_ptr info) {
    jpeg_source_mgr* source = info->src;
    if (source->bytes_in_buffer == 0 && !source->fill_input_buffer(info))
        return -1;
    if (source->bytes_in_buffer == 0)
        return -1;
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// APP1: keeps the first segment that begins "Exif" for the EXIF reader;
// the bytes of any other segment are skipped, not read one by one.
boolean jpegApp1(j_decompress_ptr info) {
    JpegHeader& header = *static_cast<JpegHeader*>(info->client_data);
    const int high = jpegByte(info);
    const int low = jpegByte(info);
    if (high < 0 || low < 0)
        return TRUE;
    const long length = (long(high) << 8 | low) - 2;
    if (length <= 0)
        return TRUE;
    if (header.exifSize != 0) {
        info->src->skip_input_data(info, length);
        return TRUE;
    }
    long kept = 0;
    for (; kept < length; ++kept) {
        const int c = jpegByte(info);
        if (c < 0)
            return TRUE;
        header.exif[kept] = static_cast<unsigned char>(c);
        // At index 5 six bytes are in, enough for the signature. On a mismatch length - 6 bytes
        // remain to skip, and exifSize stays 0 so that a later APP1 segment can still be taken.
        if (kept == 5 && std::memcmp(header.exif, "Exif\0\0", 6) != 0) {
            info->src->skip_input_data(info, length - 6);
            return TRUE;
        }
    }
    if (kept >= 6)
        header.exifSize = static_cast<std::size_t>(kept);
    return TRUE;
}

// Reads the header; false when the library refused it.
bool readJpegHeader(std::FILE* file, JpegHeader& header) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegNoMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.client_data = &header;
    jpeg_stdio_src(&info, file);
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, jpegApp1);
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header has chosen the default output space by now: YCbCr files report RGB and YCCK
    // files CMYK, so probeJpeg needs only three cases.
    header.colourSpace = info.out_color_space;
    header.width = info.image_width;
    header.height = info.image_height;
    header.densityUnit = info.density_unit;
    header.xDensity = info.X_density;
    header.yDensity = info.Y_density;
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

namespace FillPluginReport {

void probeJpeg(std::FILE* file, umessage& item) {
    addKnowables(item, 61);
    auto header = std::make_unique<JpegHeader>();
    if (!readJpegHeader(file, *header))
        return;
    setString(item, "comp", "JPEG");
    switch (header->colourSpace) {
    case JCS_GRAYSCALE:
        setString(item, "CS", "DeviceGray");
        break;
    case JCS_RGB:
        setString(item, "CS", "DeviceRGB");
        break;
    case JCS_CMYK:
        setString(item, "CS", "DeviceCMYK");
        break;
    default:
        break;
    }
    int unit = header->densityUnit;
    double x = header->xDensity;
    double y = header->yDensity;
    umessage exif;
    readExifSegment(header->exif, header->exifSize, exif);
    double exifX = 0;
    if (exif.get_double("XResolution", 0, exifX)) {
        // EXIF counts 2 as inch and 3 as centimetre where JFIF has 1 and 2, hence the minus one
        // below; a missing unit means inches.
        int exifUnit = 2;
        exif.get_int("ResolutionUnit", 0, exifUnit);
        unit = exifUnit - 1;
        x = exifX;
        y = exif.double_or("YResolution", 0, 0.0);
    }
    // Dots per centimetre become dots per inch: 100 becomes 254.
    if (unit == 2) {
        x *= 2.54;
        y *= 2.54;
    } else if (unit != 1) {
        // Without a unit the densities give only an aspect ratio, so 72 stands in for both.
        x = y = 72;
    }
    setResolution(item, x, y);
    setSize(item, header->width, header->height);
}

} // namespace FillPluginReport
