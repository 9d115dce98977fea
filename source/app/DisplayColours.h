// Display colours of the resources of a check run's structure record: the
// colour a swatch, stripe or sample of the inspector is painted in. A display
// colour is 0xAARRGGBB with alpha 0xFF; channels are computed in doubles,
// truncated toward zero and kept within 0 to 255. Component values a colour
// does not hold count as 0. Links between spaces are followed through
// ColourSpaceLinkWalk, so cyclic records end.
#pragma once

#include "app/AnalysisRecord.h"

#include <array>
#include <cstdint>
#include <vector>

using DisplayColour = uint32_t;
constexpr DisplayColour kDisplayWhite = 0xFFFFFFFFu;
// DeviceN spaces are shown by their first ten colourants.
constexpr std::size_t kDisplayedColourants = 10;

// CIE L*a*b* (D65) to sRGB.
DisplayColour labToDisplayRgb(double l, double a, double b);

// The colour of values in space; out is white and the answer false when the
// space is absent or has no display colour (Pattern, unknown families, a
// Separation without alternate).
bool colourSpaceValuesToDisplayRgb(const umessage& root, const AnalysisColourSpace& space,
                                   const std::vector<double>& values, DisplayColour& out);
// In the colour's own space; without one, 1, 3 or 4 values are taken as grey,
// RGB or CMYK; any other count answers false and leaves out unchanged.
bool colourToDisplayRgb(const umessage& root, const AnalysisColour& colour, DisplayColour& out);
// The full-tint colours of a DeviceN space's first ten colourants: process
// names by formula, other names as the first space of the root with that
// "spot"; white otherwise.
void deviceNColourantColours(const umessage& root, const AnalysisColourSpace& space,
                             std::array<DisplayColour, kDisplayedColourants>& out);
// n colours sampled evenly along the shading's stops (white without stops).
void shadingSampleColours(const umessage& root, const AnalysisShading& shading,
                          std::vector<DisplayColour>& out, std::size_t n);

inline int displayRed(DisplayColour c) {
    return int((c >> 16) & 0xFF);
}
inline int displayGreen(DisplayColour c) {
    return int((c >> 8) & 0xFF);
}
inline int displayBlue(DisplayColour c) {
    return int(c & 0xFF);
}
