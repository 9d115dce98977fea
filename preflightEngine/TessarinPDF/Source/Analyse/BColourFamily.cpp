// Model family codes and their PDF names.
#include "Analyse/BColourFamily.h"

namespace BFamily {

namespace {
// Translates between family codes and PDF names through one table in which code n sits at position
// n - 1, so the table must keep the order of the constants in the header.
constexpr std::string_view kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray",
                                       "CalRGB",     "Lab",       "ICCBased",   "Indexed",
                                       "Separation", "DeviceN",   "Pattern"};
} // namespace

std::string_view PdfName(uint32_t inFamily) {
    // Rejecting Unknown first matters because 0 - 1 would wrap to a huge unsigned index; code 9
    // reads entry 8, "Separation".
    if (inFamily == Unknown || inFamily > Last)
        return {};
    return kNames[inFamily - 1];
}

uint32_t FromPdfName(std::string_view inName) {
    for (uint32_t i = 0; i < Last; ++i)
        if (kNames[i] == inName)
            return i + 1;
    return Unknown;
}

int32_t FixedComponentCount(uint32_t inFamily) {
    switch (inFamily) {
    case DeviceGray:
    case CalGray:
    case Separation:
        return 1;
    case DeviceRGB:
    case CalRGB:
    case Lab:
        return 3;
    case DeviceCMYK:
        return 4;
    default:
        // BColourSpace::SetFamily takes 0 as "leave the component count alone".
        return 0;
    }
}

} // namespace BFamily
