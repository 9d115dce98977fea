// The EPS preview reader over arbitrary bytes: with the first byte odd the
// rest is taken as a TIFF section behind a valid DOS EPS header (so that
// libtiff's side is reached at once), else as the whole file. A preview
// either fails with one of the reader's texts or is an RGB888 image within
// the raster limit.
#include "pdfInspector/EpsPreview.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string dosEps(const uint8_t* data, size_t size) {
    std::string bytes(30, '\0');
    const unsigned char signature[] = {0xC5, 0xD0, 0xD3, 0xC6};
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(signature[i]);
    const uint32_t fields[] = {30, uint32_t(size)};
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 4; ++i)
            bytes[20 + 4 * f + i] = char((fields[f] >> (8 * i)) & 0xFF);
    return bytes + std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string bytes = (data[0] & 1)
                                  ? dosEps(data + 1, size - 1)
                                  : std::string(reinterpret_cast<const char*>(data), size);
    std::istringstream stream(bytes);
    try {
        const QImage image = readEpsPreview(stream);
        if (image.isNull() || image.format() != QImage::Format_RGB888 ||
            uint64_t(image.width()) * uint64_t(image.height()) * 4 > kMaxEpsPreviewBytes)
            std::abort();
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        if (what != "not a valid tiff" && what != "cannot read tiff file" &&
            what != "cannot get tiff size")
            std::abort();
    }
    return 0;
}
