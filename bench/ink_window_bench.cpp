// The ink-coverage measurement of one rendered page: an A4 page at 144 dpi
// (1190 x 1684 pixels) with five plates (four process plates and a spot
// plate, each with blocks of ink at several tints), measured with sample
// windows of 1 to 400 points. The box filter keeps running sums, so every
// window should cost about the same; target under 50 ms each. The last
// column is the time relative to the 1 pt window.
//
// ink_window_bench [--runs N]
#include "Checks/InkWindowMeasure.h"
#include "best_time.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kWidth = 595;
constexpr double kHeight = 842;
constexpr int kPixelsPerPoint = 2;

APDFLAPI::Separations Plates() {
    APDFLAPI::Separations plates;
    const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"};
    for (int p = 0; p < 5; ++p) {
        auto plate = std::make_shared<APDFLAPI::Image>();
        plate->width = int32_t(kWidth * kPixelsPerPoint);
        plate->height = int32_t(kHeight * kPixelsPerPoint);
        plate->channels = 1;
        plate->stride = plate->width;
        plate->pixels.resize(size_t(plate->stride) * plate->height);
        // Blocks of 64 pixels at tints that differ from plate to plate.
        for (int32_t y = 0; y < plate->height; ++y)
            for (int32_t x = 0; x < plate->width; ++x)
                plate->row(y)[x] = uint8_t(((x / 64) * 37 + (y / 64) * 53 + p * 71) % 256);
        plates[names[p]] = plate;
    }
    return plates;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::string> unused;
    ParseRunsAndFiles(argc, argv, runs, unused);
    const APDFLAPI::Separations plates = Plates();
    const Rect2D page(0, 0, kWidth, kHeight);
    const Rect2D bleed(0, 0, kWidth, kHeight);
    const Rect2D trim(8.5, 8.5, kWidth - 17, kHeight - 17);
    std::printf("%-10s %10s %8s %8s\n", "window pt", "time ms", "TAC", "vs 1 pt");
    double first = 0;
    for (double window : {1.0, 10.0, 40.0879434, 100.0, 200.0, 400.0}) {
        TACPageResult result;
        const double seconds = Seconds(
            [&] {
                result = MeasureInkCoverage(plates, {window, window}, false, page, bleed, trim);
            },
            runs);
        if (first == 0)
            first = seconds;
        std::printf("%-10.1f %10.2f %8d %8.2f\n", window, seconds * 1000, result.trimMax,
                    seconds / first);
    }
    return 0;
}
