/*
 * Reads size, colour space and resolution from the headers of a BMP stream into the item's record.
 * A wrong signature or a short header ends the probe with only the knowables added.
 */
#include "plugins/FillPluginReport.h"

#include "plugins/GraphicBytes.h"
#include "plugins/PlacedItemFields.h"

using namespace placeditem;

namespace FillPluginReport {

void probeBmp(std::istream& in, umessage& item) {
    addKnowables(item, 63);
    unsigned char magic[2];
    if (!readBytes(in, magic, 2) || magic[0] != 'B' || magic[1] != 'M')
        return;
    unsigned char header[28];
    // Skips the 14-byte file header and the 4-byte size that opens the info header, so the width
    // lies at header[0] and the bit count at header[10].
    in.seekg(18);
    if (!readBytes(in, header, sizeof header))
        return;
    const auto width = static_cast<std::int32_t>(littleEndian(header, 4));
    const auto height = static_cast<std::int32_t>(littleEndian(header + 4, 4));
    setSize(item, width, height);
    const std::uint32_t bitCount = littleEndian(header + 10, 2);
    if (bitCount == 1) {
        setString(item, "CS", "DeviceGray");
        setBool(item, "mask", true);
    } else {
        setString(item, "CS", "DeviceRGB");
    }
    // Pixels per metre divided by the inches in a metre: 2835 gives about 72.01. Zero or less
    // counts as 72.
    auto resolution = [](std::int32_t perMetre) {
        return perMetre <= 0 ? 72.0 : perMetre / 39.37007874015748;
    };
    setResolution(item, resolution(static_cast<std::int32_t>(littleEndian(header + 20, 4))),
                  resolution(static_cast<std::int32_t>(littleEndian(header + 24, 4))));
}

} // namespace FillPluginReport
