// The ink-coverage measurement over plates and rectangles taken from the
// input: plate count and sizes (sometimes unequal, sometimes with short
// pixel buffers or narrow rows), the page, bleed and trim rectangles and the
// sample window as raw doubles (NaN, infinities, huge and negative values
// included). The plates come from the renderer's output and the rectangles
// from the file's page boxes; whatever they hold, the measurement must read
// only inside the plates and never divide by zero.
#include "Checks/InkWindowMeasure.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    double Double() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(Byte()) << (8 * i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A small coordinate most of the time, raw bits now and then.
    double Coordinate() { return Byte() < 200 ? double(Byte()) : Double(); }
    Rect2D Rect() {
        if (Byte() < 40)
            return Rect2D();
        return Rect2D(Coordinate(), Coordinate(), Coordinate(), Coordinate());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    Input in{inData, inSize};
    const int plates = in.Byte() % 7;
    const int32_t width = in.Byte() % 65;
    const int32_t height = in.Byte() % 65;
    const uint8_t flaws = in.Byte();
    const Rect2D page = in.Rect();
    const Rect2D bleed = in.Rect();
    const Rect2D trim = in.Rect();
    InkSampleSize sample;
    sample.horizontal = in.Coordinate();
    sample.vertical = in.Coordinate();
    const bool mono = in.Byte() & 1;
    APDFLAPI::Separations separations;
    for (int p = 0; p < plates; ++p) {
        auto plate = std::make_shared<APDFLAPI::Image>();
        plate->width = (flaws & 1) && p == 1 ? width / 2 : width;
        plate->height = height;
        plate->channels = (flaws & 2) && p == 0 ? 3 : 1;
        plate->stride = (flaws & 4) ? plate->width / 2 : plate->width;
        size_t bytes = size_t(plate->stride) * size_t(height);
        if ((flaws & 8) && bytes > 0)
            bytes -= 1;
        plate->pixels.resize(bytes);
        for (uint8_t& pixel : plate->pixels)
            pixel = in.Byte();
        separations[ustring("plate" + std::to_string(p))] = plate;
    }
    const TACPageResult result = MeasureInkCoverage(separations, sample, mono, page, bleed, trim);
    if (result.ok && (result.trimMax < 0 || result.bleedZoneMax < 0 || result.outsideMax < 0))
        __builtin_trap();
    return 0;
}
