/*
 * Reads colour space, compression, size and resolution from the tags of a TIFF graphic and copies
 * its embedded ICC profile to a file. The function takes over fd: it is closed here when opening
 * fails and by TIFFClose otherwise.
 */
#include "plugins/FillPluginReport.h"

#include "plugins/PlacedItemFields.h"
#include "plugins/ProfileCopy.h"

#include <tiffio.h>
#include <unistd.h>

using namespace placeditem;

namespace {

// A nonzero answer tells libtiff the message is dealt with, so its global handlers print nothing.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace

namespace FillPluginReport {

void probeTiff(int fd, const std::string& name, umessage& item) {
    const std::int32_t before = item.int_or("knowables", 0, 0);
    addKnowables(item, 63);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    // Caps a single allocation at 64 MiB, so that a damaged tag cannot demand a huge one.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 * 1024 * 1024);
    TIFF* tiff = TIFFFdOpenExt(fd, name.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        ::close(fd);
        return;
    }
    std::uint16_t samples = 1;
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::uint16_t photometric = 0;
    // Without a photometric tag the sample count decides: 1 is taken as gray, 3 or 4 as RGB. Two
    // samples leave -1, which ends as "Undefined".
    int model = -1;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        model = photometric;
    else if (samples == 1)
        model = 1;
    else if (samples == 3 || samples == 4)
        model = 2;
    std::uint16_t bits = 0;
    switch (model) {
    case 0:
    case 1:
        setString(item, "CS", "DeviceGray");
        if (TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits) && bits == 1)
            setBool(item, "mask", true);
        break;
    case 2:
    case 3:
    case 6: // YCbCr: RGB as coded for JPEG; readers hand out RGB
        setString(item, "CS", "DeviceRGB");
        break;
    case 5:
        setString(item, "CS", "DeviceCMYK");
        break;
    case 8:  // CIE L*a*b*
    case 9:  // ICC L*a*b*
    case 10: // ITU L*a*b*
        setString(item, "CS", "Lab");
        break;
    default:
        setString(item, "CS", "Undefined");
        break;
    }
    std::uint16_t compression = 0;
    if (TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression) &&
        (compression == 6 || compression == 7))
        setString(item, "comp", "JPEG");
    std::uint32_t profileSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile) {
        std::string path;
        if (std::FILE* out = createTemporaryFile("tiff-icc-", path)) {
            const bool written = std::fwrite(profile, 1, profileSize, out) == profileSize;
            // fclose stands first so that the file is closed after a short write too. It also
            // flushes, so its result counts before the path is published.
            if (std::fclose(out) == 0 && written)
                setString(item, "iccPath", ustring(path));
        }
    }
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    setSize(item, width, height);
    // Inches hold when the tag is absent. For centimetres, 100 pixels per unit become 254 per
    // inch; other units give factor 0.
    std::uint16_t unit = 2;
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double factor = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    float x = 0, y = 0;
    if (factor != 0 && TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
        setResolution(item, x * factor, y * factor);
    else // no resolution in absolute units: none is claimed
        setInt(item, "knowables", before | (63 & ~knowable::kResolution));
    // The profile memory belongs to the TIFF handle, so it must be copied before this call.
    TIFFClose(tiff);
}

} // namespace FillPluginReport
