#include "plugins/FillPluginReport.h"

#include "plugins/KeyStream.h"
#include "utils/file/FileTree.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

#include <jpeglib.h>
#include <tiffio.h>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

using umessage_details::type_bool;
using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_string;

// ---- item fields ---------------------------------------------------------------------

void setString(umessage& item, const ustring& name, const ustring& value) {
    item.erase(name);
    item.add_string(name, value);
}
void setBool(umessage& item, const ustring& name, bool value) {
    item.erase(name);
    item.append<bool>(name, type_bool, value);
}
void setInt(umessage& item, const ustring& name, std::int32_t value) {
    item.erase(name);
    item.append<int>(name, type_int, value);
}
void setSize(umessage& item, std::int64_t width, std::int64_t height) {
    auto clamp = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    item.erase("originalSize");
    item.append<int>("originalSize", type_int, clamp(width));
    item.append<int>("originalSize", type_int, clamp(height));
}
void setResolution(umessage& item, double x, double y) {
    item.erase("originalRes");
    item.append<double>("originalRes", type_double, x);
    item.append<double>("originalRes", type_double, y);
}
void addKnowables(umessage& item, std::int32_t bits) {
    setInt(item, "knowables", item.int_or("knowables", 0, 0) | bits);
}

// ---- files ---------------------------------------------------------------------------

// A new file in the per-process temporary folder, opened for writing; its
// path in path. nullptr when none can be made.
std::FILE* createTemporaryFile(const char* prefix, std::string& path) {
    static std::atomic<unsigned> counter{0};
    UFileSpecCore folder;
    if (!UFileSpecCore::temporary_folder(folder))
        return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            folder.path().str() + "/" + prefix + std::to_string(counter.fetch_add(1)) + ".icc";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = candidate;
            std::FILE* file = ::fdopen(fd, "wb");
            if (!file)
                ::close(fd);
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

// A reading stream over a descriptor it owns.
class FdStream : public std::istream {
  public:
    explicit FdStream(int fd) : std::istream(nullptr), buffer_(fd, std::ios::in) {
        rdbuf(&buffer_);
    }

  private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

bool readBytes(std::istream& in, void* out, std::size_t count) {
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return in.gcount() == static_cast<std::streamsize>(count);
}
std::uint32_t bigEndian(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}
std::uint32_t littleEndian(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}
// Moves count bytes on: small steps through the stream's buffer, large
// ones by seeking.
void skipForward(std::istream& in, std::int64_t count) {
    if (count <= 65536)
        in.ignore(static_cast<std::streamsize>(count));
    else
        in.seekg(count, std::ios::cur);
}
std::int64_t streamSize(std::istream& in) {
    const std::streampos here = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    return end < 0 ? 0 : static_cast<std::int64_t>(end);
}

double parseReal(std::string_view text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}
std::int64_t parseInteger(std::string_view text) {
    std::int64_t value = 0;
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// ---- JPEG ----------------------------------------------------------------------------

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// What the header read gives; plain data, so that a long jump out of the
// library passes no object that needs destroying.
struct JpegHeader {
    unsigned char exif[65536];
    std::size_t exifSize = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    unsigned width = 0;
    unsigned height = 0;
    int densityUnit = 0;
    unsigned xDensity = 0;
    unsigned yDensity = 0;
};

void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void jpegNoMessage(j_common_ptr) {}

// The next byte of the source, -1 when the library has none.
int jpegByte(j_decompress_ptr info) {
    jpeg_source_mgr* source = info->src;
    if (source->bytes_in_buffer == 0 && !source->fill_input_buffer(info))
        return -1;
    if (source->bytes_in_buffer == 0)
        return -1;
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// APP1: keeps the first segment that begins "Exif" for the EXIF reader;
// the bytes of any other segment are skipped, not read one by one.
boolean jpegApp1(j_decompress_ptr info) {
    JpegHeader& header = *static_cast<JpegHeader*>(info->client_data);
    const int high = jpegByte(info);
    const int low = jpegByte(info);
    if (high < 0 || low < 0)
        return TRUE;
    const long length = (long(high) << 8 | low) - 2;
    if (length <= 0)
        return TRUE;
    if (header.exifSize != 0) {
        info->src->skip_input_data(info, length);
        return TRUE;
    }
    long kept = 0;
    for (; kept < length; ++kept) {
        const int c = jpegByte(info);
        if (c < 0)
            return TRUE;
        header.exif[kept] = static_cast<unsigned char>(c);
        if (kept == 5 && std::memcmp(header.exif, "Exif\0\0", 6) != 0) {
            info->src->skip_input_data(info, length - 6);
            return TRUE;
        }
    }
    if (kept >= 6)
        header.exifSize = static_cast<std::size_t>(kept);
    return TRUE;
}

// Reads the header; false when the library refused it.
bool readJpegHeader(std::FILE* file, JpegHeader& header) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegNoMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.client_data = &header;
    jpeg_stdio_src(&info, file);
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, jpegApp1);
    jpeg_read_header(&info, TRUE);
    header.colourSpace = info.out_color_space;
    header.width = info.image_width;
    header.height = info.image_height;
    header.densityUnit = info.density_unit;
    header.xDensity = info.X_density;
    header.yDensity = info.Y_density;
    jpeg_destroy_decompress(&info);
    return true;
}

const char* exifTagName(std::uint16_t tag) {
    switch (tag) {
    case 256:
        return "ImageWidth";
    case 257:
        return "ImageLength";
    case 258:
        return "BitsPerSample";
    case 259:
        return "Compression";
    case 282:
        return "XResolution";
    case 283:
        return "YResolution";
    case 296:
        return "ResolutionUnit";
    default:
        return nullptr;
    }
}

// ---- TIFF ----------------------------------------------------------------------------

int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace

namespace FillPluginReport {

void readExifSegment(const unsigned char* data, std::size_t size, umessage& exif) {
    if (size < 6 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return;
    const unsigned char* tiff = data + 6;
    const std::uint64_t n = size - 6;
    if (n < 8)
        return;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return;
    auto read = [&](std::uint64_t at, int bytes) {
        return big ? bigEndian(tiff + at, bytes) : littleEndian(tiff + at, bytes);
    };
    if (read(2, 2) != 42)
        return;
    const std::uint64_t ifd = read(4, 4);
    if (ifd < 8 || ifd + 2 > n)
        return;
    const std::uint64_t count = read(ifd, 2);
    if (count == 0 || ifd + 2 + 12 * count > n)
        return;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = ifd + 2 + 12 * i;
        const std::uint16_t tag = static_cast<std::uint16_t>(read(entry, 2));
        const std::uint32_t type = read(entry + 2, 2);
        const std::uint32_t valueCount = read(entry + 4, 4);
        const std::uint32_t value = read(entry + 8, 4);
        const char* name = exifTagName(tag);
        if (!name) {
            TS_LOG_DEBUG("stringifyTag") << "EXIF tag " << tag;
            continue;
        }
        switch (type) {
        case 2: { // ASCII at the offset, up to its zero byte
            if (value >= n)
                break;
            const std::uint64_t limit =
                std::min<std::uint64_t>(n, std::uint64_t(value) + valueCount);
            std::uint64_t end = value;
            while (end < limit && tiff[end] != 0)
                ++end;
            exif.erase(name);
            exif.add_string(name, ustring(std::string_view(
                                      reinterpret_cast<const char*>(tiff + value), end - value)));
            break;
        }
        case 3: // SHORT: the first 16 bits of the value field
            exif.erase(name);
            exif.append<int>(name, type_int, static_cast<int>(read(entry + 8, 2)));
            break;
        case 4:
            exif.erase(name);
            exif.add_whole(name, value);
            break;
        case 5: { // RATIONAL at the offset
            if (std::uint64_t(value) + 8 > n)
                break;
            const std::uint32_t numerator = read(value, 4);
            const std::uint32_t denominator = read(std::uint64_t(value) + 4, 4);
            if (denominator == 0)
                break;
            exif.erase(name);
            exif.append<double>(name, type_double, double(numerator) / double(denominator));
            break;
        }
        default:
            break;
        }
    }
}

void probeJpeg(std::FILE* file, umessage& item) {
    addKnowables(item, 61);
    auto header = std::make_unique<JpegHeader>();
    if (!readJpegHeader(file, *header))
        return;
    setString(item, "comp", "JPEG");
    switch (header->colourSpace) {
    case JCS_GRAYSCALE:
        setString(item, "CS", "DeviceGray");
        break;
    case JCS_RGB:
        setString(item, "CS", "DeviceRGB");
        break;
    case JCS_CMYK:
        setString(item, "CS", "DeviceCMYK");
        break;
    default:
        break;
    }
    int unit = header->densityUnit;
    double x = header->xDensity;
    double y = header->yDensity;
    umessage exif;
    readExifSegment(header->exif, header->exifSize, exif);
    double exifX = 0;
    if (exif.get_double("XResolution", 0, exifX)) {
        int exifUnit = 2;
        exif.get_int("ResolutionUnit", 0, exifUnit);
        unit = exifUnit - 1;
        x = exifX;
        y = exif.double_or("YResolution", 0, 0.0);
    }
    if (unit == 2) {
        x *= 2.54;
        y *= 2.54;
    } else if (unit != 1) {
        x = y = 72;
    }
    setResolution(item, x, y);
    setSize(item, header->width, header->height);
}

void probeTiff(int fd, const std::string& name, umessage& item) {
    const std::int32_t before = item.int_or("knowables", 0, 0);
    addKnowables(item, 63);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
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
            if (std::fclose(out) == 0 && written)
                setString(item, "iccPath", ustring(path));
        }
    }
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    setSize(item, width, height);
    std::uint16_t unit = 2;
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double factor = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    float x = 0, y = 0;
    if (factor != 0 && TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
        setResolution(item, x * factor, y * factor);
    else // no resolution in absolute units: none is claimed
        setInt(item, "knowables", before | (63 & ~knowable::kResolution));
    TIFFClose(tiff);
}

void probeBmp(std::istream& in, umessage& item) {
    addKnowables(item, 63);
    unsigned char magic[2];
    if (!readBytes(in, magic, 2) || magic[0] != 'B' || magic[1] != 'M')
        return;
    unsigned char header[28];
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
    auto resolution = [](std::int32_t perMetre) {
        return perMetre <= 0 ? 72.0 : perMetre / 39.37007874015748;
    };
    setResolution(item, resolution(static_cast<std::int32_t>(littleEndian(header + 20, 4))),
                  resolution(static_cast<std::int32_t>(littleEndian(header + 24, 4))));
}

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
        const std::uint32_t nameLength = resource[6];
        // The name with its length byte takes an even number of bytes.
        const std::int64_t name = nameLength + ((nameLength % 2 == 0) ? 1 : 0);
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
            setResolution(item, bigEndian(info, 4) / 65536.0, bigEndian(info + 8, 4) / 65536.0);
            return;
        }
        at += std::int64_t(dataSize) + (dataSize & 1);
        if (at >= end)
            return;
        skipForward(in, std::int64_t(dataSize) + (dataSize & 1));
    }
}

void probeSct(std::istream& in, umessage& item) {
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
    setSize(item, pixels[1], pixels[0]);
    if (sizes[0] == 0 || sizes[1] == 0 || !std::isfinite(sizes[0]) || !std::isfinite(sizes[1])) {
        // No size, no resolution.
        setInt(item, "knowables", before | (63 & ~knowable::kResolution));
        return;
    }
    auto resolution = [units](double count, double size) {
        return units != 0 ? count / (size * 72) * 72 : count / (size * 72 / 2.54) * 72;
    };
    setResolution(item, resolution(double(pixels[1]), sizes[1]),
                  resolution(double(pixels[0]), sizes[0]));
}

void probeEps(std::istream& in, umessage& item) {
    addKnowables(item, 21);
    BPlacedEPSParser parser(in, item);
    parser.parse();
    if (item.string_value("creator") == "Photoshop")
        addKnowables(item, 2);
}

// The placed item's graphic opened for probing: only an absolute path that
// names a regular file is read; -1 otherwise.
static int openPlacedGraphic(const umessage& item) {
    const std::string file = item.string_value("file").str();
    if (file.empty() || file[0] != '/')
        return -1;
    return tsu::file::open_regular_file(file.c_str());
}

void HandlePlacedGraphic(umessage& item) {
    const int fd = openPlacedGraphic(item);
    if (fd < 0)
        return;
    probeOpenGraphic(fd, item);
}

void probeOpenGraphic(int fd, umessage& item) {
    const std::string file = item.string_value("file").str();
    const ustring format = item.string_value("gformat");
    if (format == "TIFF") {
        probeTiff(fd, file, item);
    } else if (format == "JPEG") {
        std::FILE* stream = ::fdopen(fd, "rb");
        if (!stream) {
            ::close(fd);
            return;
        }
        probeJpeg(stream, item);
        std::fclose(stream);
    } else if (format == "BMP" || format == "PSD" || format == "EPS" || format == "SCT") {
        FdStream in(fd);
        if (format == "BMP")
            probeBmp(in, item);
        else if (format == "PSD")
            probePsd(in, item);
        else if (format == "EPS")
            probeEps(in, item);
        else
            probeSct(in, item);
    } else {
        ::close(fd);
        if (format == "PDF")
            addKnowables(item, 1);
        else if (format == "PICT")
            addKnowables(item, 19);
    }
}

} // namespace FillPluginReport

// ---- the report ---------------------------------------------------------------------

namespace {

// The probes of one report, one per graphic: a layout that places one file
// many times has it read (and its ICC profile copied) once. A graphic is
// named by its file's device, inode, size and modification time, and by the
// plug-in's values the probe starts from, so a file changed while the report
// is read, or the same file under other plug-in values, is probed again.
class GraphicProbes {
  public:
    // Completes the placed item as HandlePlacedGraphic does; throws what it
    // throws (also for a graphic whose probe threw before).
    void complete(umessage& item) {
        const int fd = FillPluginReport::openPlacedGraphic(item);
        if (fd < 0)
            return;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return;
        }
        // What the probe reads of the item: everything but the item's own
        // place on the page.
        umessage start = item;
        for (const char* own : kOwnFields)
            start.erase(own);
        std::ostringstream key;
        key << info.st_dev << ':' << info.st_ino << ':' << info.st_size << ':'
            << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ':';
        start.write_binary(key);
        const auto [at, added] = probes_.try_emplace(key.str());
        Probe& probe = at->second;
        if (!added) {
            ::close(fd);
        } else {
            try {
                FillPluginReport::probeOpenGraphic(fd, start);
                probe.result = std::move(start);
            } catch (const std::exception& e) {
                probe.failure = e.what();
            }
        }
        if (!probe.failure.empty())
            throw std::runtime_error(probe.failure);
        umessage completed = probe.result;
        for (const char* own : kOwnFields) {
            completed.erase(own);
            const auto field = item.find(own);
            if (field != item.end())
                copyField(item, own, completed);
        }
        item = std::move(completed);
    }

  private:
    static constexpr const char* kOwnFields[] = {"type", "page", "m", "problems"};
    struct Probe {
        umessage result;
        std::string failure;
    };

    static void copyField(const umessage& from, const char* name, umessage& to) {
        const ustring field(name);
        if (field == "m") {
            to.add_message_copy(field, from.get_message(field));
        } else if (field == "page") {
            to.append<int>(field, type_int, from.int_value(field));
        } else {
            std::uint64_t count = 0;
            from.value_count(field, count);
            for (std::uint64_t i = 0; i < count; ++i) {
                ustring text;
                from.get_string(field, i, text);
                to.append<ustring>(field, type_string, text);
            }
        }
    }

    std::unordered_map<std::string, Probe> probes_;
};

void readItem(UKeyInStream& in, std::int32_t page, umessage& structure, GraphicProbes& probes) {
    std::int32_t kind = -1;
    in.selectKey(1110).readInt(kind);
    const char* type = kind == 10 ? "txt" : kind == 20 ? "vec" : kind == 210 ? "placed" : nullptr;
    if (!type)
        return;
    umessage item;
    item.add_string("type", type);
    item.append<int>("page", type_int, page);
    double m[6] = {1, 0, 0, 1, 0, 0};
    in.enterArray(1111);
    for (double& value : m) {
        if (!in.indexRecordFields())
            break;
        in.readDouble(value);
    }
    in.leaveRecord();
    double sx = 1, sy = 1;
    in.selectKey(1112).readDouble(sx);
    in.selectKey(1113).readDouble(sy);
    if (sx != 1 || sy != 1) {
        m[0] *= sx;
        m[1] *= sx;
        m[2] *= sy;
        m[3] *= sy;
    }
    umessage matrix;
    for (double value : m)
        matrix.append<double>("v", type_double, value);
    item.add_message_copy("m", matrix);
    in.enterRecord(1114);
    while (in.indexRecordFields()) {
        ustring problem;
        in.selectKey(10).readString(problem);
        if (!problem.empty())
            item.append<ustring>("problems", type_string, problem);
    }
    in.leaveRecord();
    if (kind == 210) {
        bool raster = false, colourManaged = false;
        std::int32_t knowables = 0;
        ustring file, format, iccPath;
        in.selectKey(1560).readBool(raster);
        in.selectKey(1562).readBool(colourManaged);
        in.selectKey(1564).readInt(knowables);
        in.selectKey(1570).readString(file);
        in.selectKey(1561).readString(format);
        in.selectKey(570).readString(iccPath);
        item.add_string("gformat", format);
        item.append<bool>("raster", type_bool, raster);
        item.append<bool>("PSCMUsed", type_bool, colourManaged);
        item.append<int>("knowables", type_int, knowables);
        item.add_string("file", file);
        item.add_string("iccPath", iccPath);
        setSize(item, 0, 0);
        setResolution(item, 0, 0);
        // A graphic that cannot be read keeps the plug-in's values; the
        // rest of the report stands.
        umessage probed = item;
        try {
            probes.complete(probed);
            item = std::move(probed);
        } catch (const std::exception& e) {
            TS_LOG_WARN("fillPluginReport") << "placed graphic " << file << ": " << e.what();
        }
    }
    structure.append_message_copy("pageItems", item);
}

} // namespace

void fillPluginReport(std::istream& stream, umessage& report) {
    report.clear();
    if (!stream)
        return;
    try {
        UKeyInStream in(stream);
        in.enterRecord(10);
        umessage structure;
        GraphicProbes probes;
        while (in.indexRecordFields()) {
            std::int32_t page = 0;
            in.selectKey(120).readInt(page);
            in.enterRecord(140);
            while (in.indexRecordFields())
                readItem(in, page, structure, probes);
            in.leaveRecord();
        }
        in.leaveRecord();
        report.add_message_copy("structure", structure);
    } catch (const std::exception& e) {
        TS_LOG_WARN("fillPluginReport") << "report not read: " << e.what();
        report.clear();
    }
}

// ---- BPlacedEPSParser ---------------------------------------------------------------

BPlacedEPSParser::BPlacedEPSParser(std::istream& stream, umessage& item)
    : UPSCommentParser(stream), item_(item) {
    wantBodyTokens = true;
    setString(item_, "epsStyle", "Composite");
}

BPlacedEPSParser::~BPlacedEPSParser() = default;

void BPlacedEPSParser::handleComment(std::int32_t keyword) {
    switch (keyword) {
    case dsc::kBeginICCProfile:
        extractIccProfile();
        break;
    case dsc::kDocumentCustomColors: {
        bool any = false;
        while (!readParenthesized().empty())
            any = true;
        if (any)
            setBool(item_, "containsSpot", true);
        break;
    }
    case dsc::kImageData:
    case dsc::kMVImageData:
        readImageData();
        break;
    default:
        break;
    }
}

void BPlacedEPSParser::handleBodyToken(const std::string& token) {
    if (token == "level3" || (token.size() >= 11 && token.compare(0, 11, "[/CIEBasedA") == 0))
        setBool(item_, "PSCMUsed", true);
}

void BPlacedEPSParser::handlePlateFileEmbedded(const std::string&, const std::string&,
                                               const std::string&, const std::string&) {
    setString(item_, "epsStyle", "DCS2Single");
}

void BPlacedEPSParser::handlePlateFileLocal(const std::string&, const std::string&,
                                            const std::string&, const std::string&) {
    setString(item_, "epsStyle", "DCS2Multiple");
}

void BPlacedEPSParser::handlePlateComment(std::int32_t, const std::string&) {
    setString(item_, "CS", "DeviceCMYK");
    setString(item_, "epsStyle", "DCS1");
}

void BPlacedEPSParser::readCreator() {
    UPSCommentParser::readCreator();
    if (creatorReported_)
        return;
    creatorReported_ = true;
    const ustring application = innermostLevel().application;
    setString(item_, "creator", application);
    if (application == "Photoshop")
        setBool(item_, "raster", true);
}

void BPlacedEPSParser::readImageData() {
    const std::int32_t columns = readInteger();
    const std::int32_t rows = readInteger();
    setSize(item_, columns, rows);
    // The resolution needs the box's width; without one it stays unknown.
    const double width = std::fabs(boundingBox.width);
    if (!boundingBox.isEmpty() && width > 0 && std::isfinite(width)) {
        const double resolution = columns * 72.0 / width;
        setResolution(item_, resolution, resolution);
        addKnowables(item_, 44);
    } else {
        addKnowables(item_, 44 & ~knowable::kResolution);
    }
    readInteger(); // depth
    switch (readInteger()) {
    case 1:
        setString(item_, "CS", "DeviceGray");
        break;
    case 2:
        setString(item_, "CS", "Lab");
        break;
    case 3:
        setString(item_, "CS", "DeviceRGB");
        break;
    case 4:
        setString(item_, "CS", "DeviceCMYK");
        break;
    default:
        break;
    }
    readToken(1024); // pad channels
    readToken(1024); // block size
    switch (readInteger()) {
    case 1:
        setString(item_, "comp", "None");
        break;
    case 2:
        setString(item_, "comp", "ASCIIHex");
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        setString(item_, "comp", "JPEG");
        break;
    case 7:
        setString(item_, "comp", "ASCII85");
        break;
    default:
        break;
    }
}

void BPlacedEPSParser::extractIccProfile() {
    skipLine();
    // One profile file per graphic: a later section replaces an earlier one.
    std::string path;
    std::FILE* out = createTemporaryFile("eps-icc-", path);
    auto hex = [](int c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    while (!atStreamEnd()) {
        const std::string line = readText(1024, '\r');
        skipLine();
        if (line == "%%EndICCProfile")
            break;
        if (!out)
            continue;
        int high = -1;
        for (std::size_t i = 2; i < line.size(); ++i) {
            const int digit = hex(static_cast<unsigned char>(line[i]));
            if (digit < 0)
                continue;
            if (high < 0) {
                high = digit;
            } else {
                std::fputc((high << 4) | digit, out);
                high = -1;
            }
        }
    }
    // The profile of an earlier section of this graphic goes.
    if (!profilePath_.empty())
        ::unlink(profilePath_.c_str());
    profilePath_.clear();
    if (out && std::fclose(out) == 0) {
        profilePath_ = path;
        setString(item_, "iccPath", ustring(path));
    } else {
        if (!path.empty())
            ::unlink(path.c_str());
        item_.erase("iccPath");
    }
}
