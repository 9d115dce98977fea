/*
 * Finds the colour space and resolution of a PSD graphic without touching its pixels. The stream
 * is read forward only: the fixed header, a jump over the colour mode data, then the image
 * resources one by one up to the resolution block. Each early return leaves in item what was set
 * before it.
 */
#include "plugins/FillPluginReport.h"

#include "plugins/GraphicBytes.h"
#include "plugins/PlacedItemFields.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cstring>

using namespace placeditem;

namespace FillPluginReport {

void probePsd(std::istream& in, umessage& item) {
    addKnowables(item, 41);
    const std::int64_t fileSize = streamSize(in);
    unsigned char header[26];
    if (!readBytes(in, header, sizeof header) || std::memcmp(header, "8BPS", 4) != 0)
        return;
    switch (bigEndian(header + 24, 2)) {
    case 0:
        setBool(item, "mask", true);
        break;
    case 1:
        setString(item, "CS", "DeviceGray");
        addKnowables(item, 20);
        break;
    case 3:
        setString(item, "CS", "DeviceRGB");
        addKnowables(item, 20);
        break;
    case 4:
        setString(item, "CS", "DeviceCMYK");
        addKnowables(item, 20);
        break;
    case 9:
        setString(item, "CS", "Lab");
        addKnowables(item, 20);
        break;
    default:
        break;
    }
    unsigned char length[4];
    if (!readBytes(in, length, 4))
        return;
    // With 768 bytes of colour mode data the resources length is at 26 + 4 + 768 = 798.
    std::int64_t at = 26 + 4 + std::int64_t(bigEndian(length, 4));
    in.seekg(at);
    if (at + 4 > fileSize || !readBytes(in, length, 4))
        return;
    at += 4;
    // The walk stays inside the resources section and the file.
    const std::int64_t end = std::min<std::int64_t>(at + bigEndian(length, 4), fileSize);
    while (at < end) {
        unsigned char resource[7];
        if (at + 7 > end || !readBytes(in, resource, 7) || std::memcmp(resource, "8BIM", 4) != 0) {
            TS_LOG_ERROR("FillPluginReport::HandlePlacedPSD") << "PSD Parsing Error";
            return;
        }
        const std::uint32_t id = bigEndian(resource + 4, 2);
        // A length of 0 is followed by one padding byte, while a length of 3 needs none because 1
        // + 3 is even.
        const std::uint32_t nameLength = resource[6];
        // The name with its length byte takes an even number of bytes.
        const std::int64_t name = nameLength + ((nameLength % 2 == 0) ? 1 : 0);
        // The offset must advance by what the stream skips, since the bounds checks look only at
        // the offset.
        at += 7 + name;
        unsigned char size[4];
        skipForward(in, name);
        if (at + 4 > end || !readBytes(in, size, 4))
            return;
        at += 4;
        const std::uint32_t dataSize = bigEndian(size, 4);
        if (id == 1005) {
            unsigned char info[12];
            if (at + 12 > end || !readBytes(in, info, 12))
                return;
            // Both values are 16.16 fixed point, so 0x00480000 gives 72; the vertical one starts 8
            // bytes in.
            setResolution(item, bigEndian(info, 4) / 65536.0, bigEndian(info + 8, 4) / 65536.0);
            return;
        }
        // Data is padded to an even size as well: 5 bytes take 6.
        at += std::int64_t(dataSize) + (dataSize & 1);
        if (at >= end)
            return;
        skipForward(in, std::int64_t(dataSize) + (dataSize & 1));
    }
}

} // namespace FillPluginReport
