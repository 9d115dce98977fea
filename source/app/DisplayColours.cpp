/*
 * Turns colour values from a report into opaque packed RGB for display. The public functions start
 * a ColourSpaceLinkWalk at a space and enter valuesToRgb, which computes the device and Lab
 * families directly and reaches base and alternate spaces by calling itself. For DeviceN it goes
 * through colourantColours, which calls back into valuesToRgb for spot names. The same walk has to
 * travel through this whole recursion. Shadings convert their stops this way first and are then
 * blended in RGB.
 */
#include "app/DisplayColours.h"

#include "app/ColourSpaceName.h"

#include <cmath>
#include <string>
#include <unordered_map>

using namespace umessage_details;

namespace {

// A channel from a value of 0 to 255 (NaN reads 0).
int channel(double value) {
    // Fractions are cut, not rounded: 0.5 * 255 = 127.5 gives 127. The negated test also catches
    // NaN, and the upper bound is tested before the cast, because converting a double outside the
    // range of int is undefined.
    const double truncated = std::trunc(value);
    if (!(truncated > 0))
        return 0;
    return truncated >= 255 ? 255 : int(truncated);
}

// The top byte is set to opaque. Arguments must already lie in 0 to 255, or their bits spill into
// the next channel; 255, 127, 0 gives 0xFFFF7F00.
DisplayColour pack(int red, int green, int blue) {
    return 0xFF000000u | (DisplayColour(red) << 16) | (DisplayColour(green) << 8) |
           DisplayColour(blue);
}

// Black scales down what each ink leaves of the light: c 0.5 with k 0.5 leaves 0.5 * 0.5 * 255 =
// 63.75, so red is 63.
DisplayColour cmykColour(double c, double m, double y, double k) {
    return pack(channel((1 - c) * (1 - k) * 255), channel((1 - m) * (1 - k) * 255),
                channel((1 - y) * (1 - k) * 255));
}

// The first colour space of the root whose "spot" is a name, through an
// index of the root's spot names kept for the last root asked about on this
// thread (tables ask once per row; a search of the list each time would
// grow with the square of the list). The index is rebuilt when the root, its
// list's length or its first entry differ.
AnalysisColourSpace spaceWithSpot(const umessage& root, const ustring& name) {
    struct SpotIndex {
        const umessage* root = nullptr;
        // Weak, so the index keeps no report alive. It expires with the entry, so a new root that
        // lands on the old address with a list of the same length is not taken for the old one.
        std::weak_ptr<umessage> first;
        uint64_t count = 0;
        std::unordered_map<std::string, uint64_t> firstWithSpot;
    };
    thread_local SpotIndex index;
    uint64_t count = 0;
    std::shared_ptr<umessage> first;
    if (!root.contains("colourspaces", type_message, 0) ||
        !root.value_count("colourspaces", count) || !root.get_message_ptr("colourspaces", 0, first))
        return AnalysisColourSpace();
    if (index.root != &root || index.count != count || index.first.lock() != first) {
        index = SpotIndex();
        for (uint64_t i = 0; i < count; ++i) {
            std::shared_ptr<umessage> entry;
            ustring spot;
            if (root.get_message_ptr("colourspaces", i, entry) && entry &&
                entry->contains("spot", type_string, 0) && entry->get_string("spot", 0, spot))
                index.firstWithSpot.emplace(spot.str(), i);
        }
        index.root = &root;
        index.first = first;
        index.count = count;
    }
    const auto found = index.firstWithSpot.find(name.str());
    if (found == index.firstWithSpot.end())
        return AnalysisColourSpace();
    std::shared_ptr<umessage> entry;
    if (!root.get_message_ptr("colourspaces", found->second, entry))
        return AnalysisColourSpace();
    return AnalysisColourSpace(std::move(entry));
}

bool valuesToRgb(const umessage& root, const AnalysisColourSpace& space,
                 const std::vector<double>& values, DisplayColour& out, ColourSpaceLinkWalk& walk);

void colourantColours(const umessage& root, const AnalysisColourSpace& space,
                      std::array<DisplayColour, kDisplayedColourants>& out,
                      ColourSpaceLinkWalk& walk) {
    // Slots beyond the last colourant name keep this white. The names are asked for with the
    // array's own size as the limit.
    out.fill(kDisplayWhite);
    const std::vector<ustring> names = space.colourants(kDisplayedColourants);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ustring& name = names[i];
        if (name == "Cyan")
            out[i] = cmykColour(1, 0, 0, 0);
        else if (name == "Magenta")
            out[i] = cmykColour(0, 1, 0, 0);
        else if (name == "Yellow")
            out[i] = cmykColour(0, 0, 1, 0);
        else if (name == "Black")
            out[i] = cmykColour(0, 0, 0, 1);
        else
            out[i] = followLink(walk, spaceWithSpot(root, name), kDisplayWhite,
                                [&](const AnalysisColourSpace& spotSpace) {
                                    DisplayColour colour = kDisplayWhite;
                                    valuesToRgb(root, spotSpace, {1.0}, colour, walk);
                                    return colour;
                                });
    }
}

// PDF allows 32 components; an alternate space reads at most that many.
constexpr uint64_t kMaxAlternateValues = 32;

bool valuesToRgb(const umessage& root, const AnalysisColourSpace& space,
                 const std::vector<double>& values, DisplayColour& out, ColourSpaceLinkWalk& walk) {
    // Set before any return, so a false answer from this function leaves white in out, also when a
    // nested call fails.
    out = kDisplayWhite;
    if (space.empty())
        return false;
    // Values missing from a short list read as 0, so no family has to check the length first.
    const auto at = [&values](std::size_t i) { return i < values.size() ? values[i] : 0.0; };
    const ustring family = space.family();
    if (family == "DeviceN") {
        std::array<DisplayColour, kDisplayedColourants> colours;
        colourantColours(root, space, colours, walk);
        const std::size_t count = space.colourants(kDisplayedColourants).size();
        // Starts from white paper and lets each colourant take away its share of light. Cyan at
        // 0.5 lowers red by trunc(127.5) = 127 to 128; Black at 0.5 then lowers red to 1 and green
        // and blue to 128. channel stops the result at 0 when strong inks overlap.
        int rgb[3] = {255, 255, 255};
        for (std::size_t i = 0; i < count; ++i) {
            const double tint = at(i);
            const int full[3] = {displayRed(colours[i]), displayGreen(colours[i]),
                                 displayBlue(colours[i])};
            for (int c = 0; c < 3; ++c)
                rgb[c] = channel(rgb[c] - std::trunc((255 - full[c]) * tint));
        }
        out = pack(rgb[0], rgb[1], rgb[2]);
        return true;
    }
    // The values go on unchanged and are read as components of the base space.
    if (family == "Indexed" || family == "ICCBased")
        return followLink(walk, space.baseSpace(root), false, [&](const AnalysisColourSpace& base) {
            return valuesToRgb(root, base, values, out, walk);
        });
    if (family == "Separation") {
        return followLink(
            walk, space.altSpace(root), false, [&](const AnalysisColourSpace& alternate) {
                const ustring altFamily = alternate.family();
                // In these families 1 means no ink, so the tint moves each component from 1
                // towards its full value: 0.2 at tint 0.5 gives 1 - 0.8 * 0.5 = 0.6. For inks such
                // as CMYK it scales up from 0 instead: 0.2 gives 0.1.
                const bool additive = altFamily == "DeviceRGB" || altFamily == "CalRGB" ||
                                      altFamily == "DeviceGray" || altFamily == "CalGray";
                const double tint = at(0);
                uint64_t count = space.altInkValueCount();
                // Capped before the vector is made, so a huge count in the report cannot ask for a
                // huge allocation.
                if (count > kMaxAlternateValues)
                    count = kMaxAlternateValues;
                std::vector<double> inks(count);
                for (uint64_t i = 0; i < count; ++i) {
                    const double v = space.altInkValue(i);
                    inks[i] = additive ? 1 - (1 - v) * tint : v * tint;
                }
                return valuesToRgb(root, alternate, inks, out, walk);
            });
    }
    if (family == "DeviceGray" || family == "CalGray") {
        const int grey = channel(at(0) * 255);
        out = pack(grey, grey, grey);
        return true;
    }
    if (family == "DeviceRGB" || family == "CalRGB") {
        out = pack(channel(at(0) * 255), channel(at(1) * 255), channel(at(2) * 255));
        return true;
    }
    if (family == "DeviceCMYK") {
        out = cmykColour(at(0), at(1), at(2), at(3));
        return true;
    }
    if (family == "Lab") {
        out = labToDisplayRgb(at(0), at(1), at(2));
        return true;
    }
    return false;
}

} // namespace

// Goes from Lab to XYZ, then to linear RGB, then through the sRGB curve. The final cast truncates,
// so l 100 with a and b 0 gives 255, 255, 254: blue comes out just under 1.
DisplayColour labToDisplayRgb(double l, double a, double b) {
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    const auto linear = [](double f) {
        const double cube = f * f * f;
        return cube > 0.008856 ? cube : (f - 16.0 / 116) / 7.787;
    };
    // Scales by the D65 white point, with Y of white taken as 1.
    const double x = linear(fx) * 95.047 / 100;
    const double y = linear(fy);
    const double z = linear(fz) * 108.883 / 100;
    const double rgb[3] = {3.241 * x - 1.5374 * y - 0.4986 * z,
                           -0.9692 * x + 1.876 * y + 0.0416 * z,
                           0.0556 * x - 0.204 * y + 1.057 * z};
    int out[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[i];
        // Negative components take the linear branch, so pow never gets a negative base. The
        // negated test below turns both negatives and NaN into 0 before the cast.
        double encoded = c > 0.00304 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c;
        if (!(encoded >= 0))
            encoded = 0;
        if (encoded > 1)
            encoded = 1;
        out[i] = int(encoded * 255);
    }
    return pack(out[0], out[1], out[2]);
}

bool colourSpaceValuesToDisplayRgb(const umessage& root, const AnalysisColourSpace& space,
                                   const std::vector<double>& values, DisplayColour& out) {
    // Each outside call begins a walk of its own. Code inside the recursion must call valuesToRgb
    // with the walk it was given, not come back through here.
    ColourSpaceLinkWalk walk(space);
    return valuesToRgb(root, space, values, out, walk);
}

bool colourToDisplayRgb(const umessage& root, const AnalysisColour& colour, DisplayColour& out) {
    const std::vector<double> values = colour.values();
    const AnalysisColourSpace space = colour.colourSpace(root);
    if (!space.empty())
        return colourSpaceValuesToDisplayRgb(root, space, values, out);
    // Without a colour space the number of values decides: one is grey, three are RGB, four are
    // CMYK. Any other number answers false and leaves out untouched, unlike the path through a
    // space, so callers should not rely on white here.
    switch (values.size()) {
    case 1: {
        const int grey = channel(values[0] * 255);
        out = pack(grey, grey, grey);
        return true;
    }
    case 3:
        out = pack(channel(values[0] * 255), channel(values[1] * 255), channel(values[2] * 255));
        return true;
    case 4:
        out = cmykColour(values[0], values[1], values[2], values[3]);
        return true;
    default:
        return false;
    }
}

void deviceNColourantColours(const umessage& root, const AnalysisColourSpace& space,
                             std::array<DisplayColour, kDisplayedColourants>& out) {
    out.fill(kDisplayWhite);
    if (space.empty())
        return;
    ColourSpaceLinkWalk walk(space);
    colourantColours(root, space, out, walk);
}

void shadingSampleColours(const umessage& root, const AnalysisShading& shading,
                          std::vector<DisplayColour>& out, std::size_t n) {
    out.assign(n, kDisplayWhite);
    const uint64_t stops = shading.stopCount();
    if (n == 0 || stops == 0)
        return;
    const AnalysisColourSpace space = shading.colourSpace(root);
    const auto stopColour = [&](uint64_t i) {
        DisplayColour colour = kDisplayWhite;
        colourSpaceValuesToDisplayRgb(root, space, shading.stop(i).values(), colour);
        return colour;
    };
    // A single stop gives a flat colour, and a single sample has to be handled here because the
    // position below divides by n - 1.
    if (stops == 1 || n == 1) {
        out.assign(n, stopColour(0));
        return;
    }
    out[0] = stopColour(0);
    out[n - 1] = stopColour(stops - 1);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Position of the sample on the scale of stops: with 3 stops and n 5, sample 1 is at 1 * 2
        // / 4 = 0.5, halfway between stops 0 and 1, and sample 2 falls exactly on stop 1.
        const double d = double(i) * double(stops - 1) / double(n - 1);
        const uint64_t e = uint64_t(d);
        const DisplayColour from = stopColour(e);
        // Guards the last stop in case rounding lifts d to stops - 1.
        const DisplayColour to = stopColour(e + 1 < stops ? e + 1 : e);
        const double fraction = d - double(e);
        // The step is cut towards zero in both directions: from 200 to 101 at 0.5 it is -49,
        // giving 151.
        const auto mix = [fraction](int a, int b) {
            return channel(a + std::trunc((b - a) * fraction));
        };
        out[i] =
            pack(mix(displayRed(from), displayRed(to)), mix(displayGreen(from), displayGreen(to)),
                 mix(displayBlue(from), displayBlue(to)));
    }
}
