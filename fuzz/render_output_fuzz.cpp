// The readers of the renderer's output: the first byte picks the PNG, the
// TIFF or the plate-file reader, the rest is the file.
#include "APDFLAPI/PlateFile.h"
#include "APDFLAPI/RasterReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    if (data[0] % 3 == 2) {
        APDFLAPI::Separations plates;
        APDFLAPI::ReadPlates(bytes, plates, error);
        return 0;
    }
    APDFLAPI::ImagePtr image =
        data[0] % 3 == 1 ? APDFLAPI::ReadTIFF(bytes, &error) : APDFLAPI::ReadPNG(bytes, &error);
    if (image) {
        volatile uint8_t sink = 0;
        for (int32_t y = 0; y < image->height; ++y)
            sink = sink + image->row(y)[int64_t(image->width) * image->channels - 1];
    }
    return 0;
}
