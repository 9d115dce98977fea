// The ink-coverage measurement of one rendered page: the plates are added
// up to a total-area-coverage image, averaged over a sample window, and the
// highest coverage is taken in three zones of the page (the trim area, the
// bleed zone around it and the rest of the page).
//
// The plates come from the renderer and are checked before they are read:
// plates of unequal size, a plate whose pixels do not fill its rows, or a
// page rectangle that is empty or not finite make the measurement refuse
// the page (ok false) instead of reading out of bounds or dividing by zero.
// A page without plates is a page without ink: every maximum is 0.
//
// Cost: one pass over each plate, then a box filter that keeps running sums,
// so its time depends on the image size only, never on the window.
#pragma once

#include "APDFLAPI/APDFLAPI.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <string>

// One page's result. When ok is false the numbers mean nothing.
struct TACPageResult {
    bool ok = false;
    // Highest coverage in the bleed zone (bleed area minus trim area), in
    // percent summed over the plates (the mean in a mono job).
    int32_t bleedZoneMax = 0;
    int32_t trimMax = 0;
    // Outside the bleed area.
    int32_t outsideMax = 0;
    // Highest unfiltered coverage in the bleed zone; 100 when the page has
    // no bleed zone, so only a real, empty bleed zone reads below 1.
    int32_t bleedEmptyMax = 100;
    // Seconds the page took to render, measured or not.
    double renderSeconds = 0;
    // Why the page was not measured (empty when ok).
    std::string reason;
};

// The sample window in points: horizontal and vertical extent. A zero
// extent switches the window off (maxima of the unfiltered image).
struct InkSampleSize {
    double horizontal = 0;
    double vertical = 0;
};

// Measures the plates of a page. inPage: the rectangle the plates cover, in
// points; inBleed and inTrim: the bleed and trim areas (unset: the page, and
// the bleed area). inMono: the result stays the mean over the plates
// instead of their sum. A trim area that does not overlap the bleed area
// gives no zones: the whole bleed area is measured as print area, and a
// warning is logged.
TACPageResult MeasureInkCoverage(const APDFLAPI::Separations& inPlates,
                                 const InkSampleSize& inSample, bool inMono, const Rect2D& inPage,
                                 const Rect2D& inBleed, const Rect2D& inTrim);
