/*
 * Reads colour space, pixel size and resolution from the two header blocks of an SCT graphic. The
 * resolution is not stored; it is worked out from the pixel counts and the physical size.
 */
#include "plugins/FillPluginReport.h"

#include "plugins/GraphicBytes.h"
#include "plugins/PlacedItemFields.h"

#include <cmath>

using namespace placeditem;

namespace FillPluginReport {

void probeSct(std::istream& in, umessage& item) {
    // Kept so that the value can be set anew without the resolution bit when the physical size
    // turns out unusable.
    const std::int32_t before = item.int_or("knowables", 0, 0);
    addKnowables(item, 63);
    char head[82];
    if (!readBytes(in, head, 80) || !readBytes(in, head + 80, 2) || head[80] != 'C' ||
        head[81] != 'T')
        return;
    in.seekg(1024);
    unsigned char control[4];
    if (!readBytes(in, control, 4))
        return;
    const int units = control[0];
    switch (bigEndian(control + 2, 2)) {
    case 7:
        setString(item, "CS", "DeviceRGB");
        break;
    case 8:
        setString(item, "CS", "DeviceGray");
        break;
    case 15:
        setString(item, "CS", "DeviceCMYK");
        break;
    default:
        break;
    }
    // Height and width in units (14 characters), in pixels (12), each used
    // only when it begins with "+".
    char field[14];
    double sizes[2] = {};
    for (double& size : sizes) {
        if (!readBytes(in, field, 14) || field[0] != '+')
            return;
        // The sign becomes a leading zero, so "+10.5" is parsed as "010.5"; the trailing blanks
        // are cut off next.
        field[0] = '0';
        std::size_t length = 14;
        while (length > 0 && field[length - 1] == ' ')
            --length;
        size = parseReal(std::string_view(field, length));
    }
    std::int64_t pixels[2] = {};
    for (std::int64_t& count : pixels) {
        if (!readBytes(in, field, 12) || field[0] != '+')
            return;
        count = parseInteger(std::string_view(field + 1, 11));
    }
    // Height comes first in the file, so index 1 is the width.
    setSize(item, pixels[1], pixels[0]);
    if (sizes[0] == 0 || sizes[1] == 0 || !std::isfinite(sizes[0]) || !std::isfinite(sizes[1])) {
        // No size, no resolution.
        setInt(item, "knowables", before | (63 & ~knowable::kResolution));
        return;
    }
    // With nonzero units 3000 pixels over 10 give 300; with units 0 a size of 25.4 is first
    // divided by 2.54 and gives 300 too.
    auto resolution = [units](double count, double size) {
        return units != 0 ? count / (size * 72) * 72 : count / (size * 72 / 2.54) * 72;
    };
    setResolution(item, resolution(double(pixels[1]), sizes[1]),
                  resolution(double(pixels[0]), sizes[0]));
}

} // namespace FillPluginReport
