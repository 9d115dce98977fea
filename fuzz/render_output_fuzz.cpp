// The readers of the renderer's output: the first byte picks the PNG or the
// TIFF reader, the rest is the file.
#include "APDFLAPI/RasterReader.h"
#include "APDFLAPI/SeparationFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    APDFLAPI::ImagePtr image =
        data[0] & 1 ? APDFLAPI::ReadTIFF(bytes, &error) : APDFLAPI::ReadPNG(bytes, &error);
    if (image) {
        volatile uint8_t sink = 0;
        for (int32_t y = 0; y < image->height; ++y)
            sink = sink + image->row(y)[int64_t(image->width) * image->channels - 1];
    }
    std::string name;
    APDFLAPI::PlateName(std::string(bytes.substr(0, 64)), "plates", name);
    return 0;
}
