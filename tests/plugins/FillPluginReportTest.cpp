#include "plugins/FillPluginReport.h"
#include "plugins/KeyStream.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace FillPluginReportTest {

namespace fs = std::filesystem;

class Folder {
  public:
    Folder() {
        path_ = fs::temp_directory_path() / ("report-test-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

std::string be(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
std::string le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

std::string bmp(int bits, std::int32_t perMetre) {
    std::string s = "BM" + std::string(16, '\0');
    s += le(640, 4) + le(480, 4) + le(1, 2) + le(bits, 2) + le(0, 4) + le(0, 4);
    s += le(perMetre, 4) + le(perMetre, 4);
    return s;
}

std::string psd(int mode, const std::string& resources) {
    std::string s = "8BPS" + be(1, 2) + std::string(6, '\0') + be(3, 2) + be(10, 4) + be(20, 4) +
                    be(8, 2) + be(mode, 2);
    s += be(0, 4); // colour-mode data
    s += be(std::uint32_t(resources.size()), 4) + resources;
    return s;
}
std::string psdResolution(double x, double y) {
    return "8BIM" + be(1005, 2) + std::string(2, '\0') + be(16, 4) +
           be(std::uint32_t(x * 65536), 4) + be(1, 2) + be(1, 2) + be(std::uint32_t(y * 65536), 4) +
           be(1, 2) + be(1, 2);
}

// A CMYK Scitex CT header of 900 x 600 pixels; units 1 inch, 0 centimetre.
std::string sct(const char* heightUnits, const char* widthUnits, int units = 1) {
    std::string s(80, ' ');
    s += "CT";
    s.resize(1024, ' ');
    s += std::string(1, char(units)) + "\4" + be(15, 2);
    auto field = [](const std::string& text, std::size_t width) {
        std::string f = text;
        f.resize(width, ' ');
        return f;
    };
    s += field(heightUnits, 14) + field(widthUnits, 14) + field("+600", 12) + field("+900", 12);
    return s;
}

std::string tiff(const Folder& folder, const std::string& name,
                 const std::function<void(TIFF*)>& tags) {
    const std::string path = folder.path(name);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    tags(t);
    unsigned char row[16] = {};
    for (unsigned y = 0; y < 2; ++y)
        TIFFWriteScanline(t, row, y, 0);
    TIFFClose(t);
    return path;
}

std::string jpeg(int unit, int density, const std::string& app1) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 8;
    info.image_height = 4;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.density_unit = static_cast<UINT8>(unit);
    info.X_density = info.Y_density = static_cast<UINT16>(density);
    jpeg_start_compress(&info, TRUE);
    if (!app1.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()),
                          unsigned(app1.size()));
    unsigned char row[8] = {};
    JSAMPROW rows[1] = {row};
    for (int y = 0; y < 4; ++y)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char*>(out), size);
    free(out);
    return bytes;
}

// An EXIF segment (big-endian) with XResolution and YResolution as
// rationals at the given offsets and ResolutionUnit.
std::string exif(std::uint32_t xOffset, std::uint32_t denominator, int unit) {
    std::string t = "MM" + be(42, 2) + be(8, 4) + be(3, 2);
    t += be(282, 2) + be(5, 2) + be(1, 4) + be(xOffset, 4);
    t += be(283, 2) + be(5, 2) + be(1, 4) + be(50, 4);
    t += be(296, 2) + be(3, 2) + be(1, 4) + be(unit, 2) + be(0, 2);
    t += be(0, 4);
    t.resize(50, '\0');
    t += be(300, 4) + be(denominator, 4); // the rational at 50
    return std::string("Exif\0\0", 6) + t;
}

umessage probe(const std::string& format, const std::string& file) {
    umessage item;
    item.add_string("gformat", ustring(format));
    item.add_string("file", ustring(file));
    item.append<int>("knowables", umessage_details::type_int, 0);
    FillPluginReport::HandlePlacedGraphic(item);
    return item;
}

bool flag(const umessage& item, const char* name) {
    bool value = false;
    item.get_bool(name, 0, value);
    return value;
}

std::string resolution(const umessage& item) {
    std::ostringstream s;
    s << item.double_or("originalRes", 0, 0) << " " << item.double_or("originalRes", 1, 0);
    return s.str();
}
std::string size(const umessage& item) {
    return std::to_string(item.int_or("originalSize", 0, 0)) + " " +
           std::to_string(item.int_or("originalSize", 1, 0));
}

TEST(FillPluginReport, HeaderProbes) {
    Folder folder;
    const std::string icc(200, '\x42');
    struct Case {
        const char* name;
        std::string format, file;
        const char* cs;
        const char* size;
        const char* res;
        int knowables;
    } cases[] = {
        {"bmp 300", "BMP", folder.file("a.bmp", bmp(24, 11811)), "DeviceRGB", "640 480",
         "299.999 299.999", 63},
        {"bmp none", "BMP", folder.file("b.bmp", bmp(1, 0)), "DeviceGray", "640 480", "72 72", 63},
        {"psd lab", "PSD", folder.file("a.psd", psd(9, psdResolution(300, 150))), "Lab", "0 0",
         "300 150", 61},
        {"psd duotone", "PSD", folder.file("b.psd", psd(8, "")), "", "0 0", "0 0", 41},
        // A resource size past the section and the file ends the walk.
        {"psd past end", "PSD",
         folder.file("c.psd", psd(3, "8BIM" + be(1000, 2) + std::string(2, '\0') +
                                         be(0xFFFFFFF0u, 4) + psdResolution(1, 1))),
         "DeviceRGB", "0 0", "0 0", 61},
        {"sct", "SCT", folder.file("a.sct", sct("+2", "+3")), "DeviceCMYK", "900 600", "300 300",
         63},
        {"sct cm", "SCT", folder.file("c.sct", sct("+5.08", "+7.62", 0)), "DeviceCMYK", "900 600",
         "300 300", 63},
        // No size, no resolution and no resolution bit.
        {"sct zero", "SCT", folder.file("b.sct", sct("+0", "+3")), "DeviceCMYK", "900 600", "0 0",
         31},
        {"tiff cm", "TIFF",
         tiff(folder, "a.tif",
              [](TIFF* t) {
                  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
                  TIFFSetField(t, TIFFTAG_XRESOLUTION, 118.11f);
                  TIFFSetField(t, TIFFTAG_YRESOLUTION, 118.11f);
              }),
         "DeviceCMYK", "4 2", "299.999 299.999", 63},
        // CIE L*a*b* is Lab; YCbCr is RGB as coded for JPEG.
        {"tiff lab", "TIFF",
         tiff(folder, "lab.tif",
              [](TIFF* t) {
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
                  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
              }),
         "Lab", "4 2", "0 0", 31},
        {"tiff itu lab", "TIFF",
         tiff(folder, "itulab.tif",
              [](TIFF* t) {
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
                  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_ITULAB);
              }),
         "Lab", "4 2", "0 0", 31},
        {"tiff ycbcr", "TIFF",
         tiff(folder, "ycbcr.tif",
              [](TIFF* t) {
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
                  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                  TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
              }),
         "DeviceRGB", "4 2", "0 0", 31},
        {"tiff unit none", "TIFF",
         tiff(folder, "b.tif",
              [&](TIFF* t) {
                  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
                  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.f);
                  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.f);
                  TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
              }),
         "DeviceCMYK", "4 2", "0 0", 31},
        {"jpeg cm", "JPEG", folder.file("a.jpg", jpeg(2, 118, "")), "DeviceGray", "8 4",
         "299.72 299.72", 61},
        {"jpeg unit 0", "JPEG", folder.file("b.jpg", jpeg(0, 1, "")), "DeviceGray", "8 4", "72 72",
         61},
        {"jpeg exif", "JPEG", folder.file("c.jpg", jpeg(1, 72, exif(50, 1, 2))), "DeviceGray",
         "8 4", "300 300", 61},
        // EXIF values outside the segment or over zero are skipped: JFIF stands.
        {"jpeg exif outside", "JPEG", folder.file("d.jpg", jpeg(1, 96, exif(4000, 1, 2))),
         "DeviceGray", "8 4", "96 96", 61},
        {"jpeg exif zero", "JPEG", folder.file("e.jpg", jpeg(1, 96, exif(50, 0, 2))), "DeviceGray",
         "8 4", "96 96", 61},
        {"jpeg broken", "JPEG", folder.file("f.jpg", "\xFF\xD8\xFF\xE0garbage"), "", "0 0", "0 0",
         61},
        {"pdf", "PDF", folder.file("a.pdf", "%PDF-1.4"), "", "0 0", "0 0", 1},
        {"pict", "PICT", folder.file("a.pict", "x"), "", "0 0", "0 0", 19},
        {"lower case", "tiff", folder.path("a.tif"), "", "0 0", "0 0", 0},
        {"not there", "BMP", folder.path("none.bmp"), "", "0 0", "0 0", 0},
        {"relative", "BMP", "a.bmp", "", "0 0", "0 0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const umessage item = probe(c.format, c.file);
        EXPECT_EQ(item.string_value("CS"), c.cs);
        EXPECT_EQ(size(item), c.size);
        EXPECT_EQ(resolution(item), c.res);
        EXPECT_EQ(item.int_value("knowables"), c.knowables);
    }
    EXPECT_TRUE(flag(probe("BMP", folder.path("b.bmp")), "mask"));
    const umessage withIcc = probe("TIFF", folder.path("b.tif"));
    std::ifstream profile(withIcc.string_value("iccPath").str(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(profile), {}), icc);
}

TEST(FillPluginReport, GraphicsOpenOnlyAsRegularFiles) {
    Folder folder;
    const std::string fifo = folder.path("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO would block the open (nobody writes it); it is not read.
    EXPECT_EQ(probe("BMP", fifo).int_value("knowables"), 0);
    EXPECT_EQ(probe("EPS", folder.path("")).int_value("knowables"), 0);
}

TEST(FillPluginReport, PlacedEps) {
    Folder folder;
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const umessage&)> check;
    } cases[] = {
        {"level3", "%!PS\nlevel3 {\n", [](const umessage& i) { EXPECT_TRUE(flag(i, "PSCMUsed")); }},
        {"cie later", "%!PS\nx[/CIEBasedA\n",
         [](const umessage& i) { EXPECT_FALSE(flag(i, "PSCMUsed")); }},
        {"spot atend", "%!PS\n%%DocumentCustomColors: (atend)\n",
         [](const umessage& i) { EXPECT_TRUE(flag(i, "containsSpot")); }},
        {"photoshop", "%!PS\n%%Creator: Photoshop Version 7.0\n%%Creator: Illustrator\n",
         [](const umessage& i) {
             EXPECT_EQ(i.string_value("creator"), "Photoshop");
             EXPECT_TRUE(flag(i, "raster"));
             EXPECT_EQ(i.int_value("knowables"), 23);
         }},
        {"image data", "%!PS\n%%BoundingBox: 0 0 72 36\n%ImageData: 300 150 8 4 0 1 3 \"x\"\n",
         [](const umessage& i) {
             EXPECT_EQ(size(i), "300 150");
             EXPECT_EQ(resolution(i), "300 300");
             EXPECT_EQ(i.string_value("CS"), "DeviceCMYK");
             EXPECT_EQ(i.string_value("comp"), "JPEG");
             EXPECT_EQ(i.int_value("knowables"), 21 | 44);
         }},
        // No box width, no resolution: 0, 0 without the resolution bit.
        {"image data no box", "%!PS\n%ImageData: 300 150 8 3 0 1 7 \"x\"\n",
         [](const umessage& i) {
             EXPECT_EQ(resolution(i), "0 0");
             EXPECT_EQ(i.int_value("knowables"), 21 | 12);
             EXPECT_EQ(i.string_value("comp"), "ASCII85");
         }},
        {"dcs1", "%!PS\n%%CyanPlate: c.eps\n",
         [](const umessage& i) {
             EXPECT_EQ(i.string_value("epsStyle"), "DCS1");
             EXPECT_EQ(i.string_value("CS"), "DeviceCMYK");
         }},
        {"dcs2", "%!PS\n%%PlateFile: (Cyan) EPS Local c.eps\n",
         [](const umessage& i) { EXPECT_EQ(i.string_value("epsStyle"), "DCS2Multiple"); }},
        {"icc unended", "%!PS\n%%BeginICCProfile: (x) 1 Hex\n% 0102\n% 0A0b\n",
         [](const umessage& i) {
             std::ifstream in(i.string_value("iccPath").str(), std::ios::binary);
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                       std::string("\x01\x02\x0A\x0B"));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const umessage item = probe("EPS", folder.file("e" + std::to_string(n++) + ".eps", c.text));
        c.check(item);
    }
}

// A report file: pages of items, built with the key-stream writer.
struct Item {
    int kind;
    std::vector<double> m;
    double sx, sy;
    std::vector<std::string> problems;
    std::string format, file;
};
std::string report(const std::vector<std::vector<Item>>& pages) {
    std::ostringstream out;
    {
        UKeyOutStream ks(out, 0);
        ks.beginRecord(10);
        int pageNumber = 1;
        for (const auto& page : pages) {
            ks.setKey(120).writeInt(pageNumber++);
            ks.beginRecord(140);
            for (const Item& item : page) {
                ks.setKey(1110).writeInt(item.kind);
                ks.beginArray(1111);
                for (double v : item.m)
                    ks.writeDouble(v);
                ks.endRecord();
                ks.setKey(1112).writeDouble(item.sx);
                ks.setKey(1113).writeDouble(item.sy);
                ks.beginRecord(1114);
                for (const std::string& p : item.problems)
                    ks.setKey(10).writeString(ustring(p));
                ks.endRecord();
                if (item.kind == 210) {
                    ks.setKey(1561).writeString(ustring(item.format));
                    ks.setKey(1570).writeString(ustring(item.file));
                    ks.setKey(1564).writeInt(4);
                }
            }
            ks.endRecord();
        }
        ks.endRecord();
    }
    return out.str();
}

TEST(FillPluginReport, ReportItems) {
    Folder folder;
    const std::string pdfAsEps = folder.file("pdf.eps", "%PDF-1.4\n");
    const std::string text = report({
        {{10, {1, 0, 0, 1, 10, 20}, 2, 3, {"overset", ""}, "", ""},
         {30, {1, 0, 0, 1, 0, 0}, 1, 1, {}, "", ""},
         {20, {1, 0, 0, 1, 10, 20}, 1, 1, {}, "", ""}},
        {{30, {1, 0, 0, 1, 0, 0}, 1, 1, {}, "", ""}},
        // An EPS that is a PDF keeps the plug-in's values and the report stands.
        {{210, {1, 0, 0, 1, 0, 0}, 1, 1, {}, "EPS", pdfAsEps}},
    });
    std::istringstream in(text);
    umessage filled;
    fillPluginReport(in, filled);
    const umessage structure = filled.get_message("structure");
    std::uint64_t count = 0;
    ASSERT_TRUE(structure.value_count("pageItems", count));
    ASSERT_EQ(count, 3u);
    const umessage text0 = structure.message_at("pageItems", 0);
    EXPECT_EQ(text0.string_value("type"), "txt");
    std::string v;
    const umessage m = text0.get_message("m");
    for (int i = 0; i < 6; ++i)
        v += std::to_string(int(m.double_or("v", i, -1))) + " ";
    EXPECT_EQ(v, "2 0 0 3 10 20 ");
    std::uint64_t problems = 0;
    EXPECT_TRUE(text0.value_count("problems", problems));
    EXPECT_EQ(problems, 1u);
    EXPECT_EQ(structure.message_at("pageItems", 1).string_value("type"), "vec");
    const umessage placed = structure.message_at("pageItems", 2);
    EXPECT_EQ(placed.int_value("page"), 3);
    EXPECT_EQ(placed.int_value("knowables"), 4);
    EXPECT_EQ(placed.string_value("gformat"), "EPS");

    // A damaged report file gives an empty report.
    std::istringstream cut(text.substr(0, text.size() / 2));
    fillPluginReport(cut, filled);
    EXPECT_TRUE(filled.empty());
}

// A graphic placed many times is probed once per report: its items take
// the same values and share one copy of its ICC profile, each keeping its
// own page, matrix and problems. Another file, or the same file changed,
// is probed on its own.
TEST(FillPluginReport, EachGraphicIsProbedOncePerReport) {
    Folder folder;
    const std::string epsText = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n"
                                "%%BeginICCProfile: (x) 1 Hex\n% 0102\n%%EndICCProfile\n"
                                "%ImageData: 300 150 8 4 0 1 3 \"x\"\n";
    const std::string shared = folder.file("shared.eps", epsText);
    const std::string other = folder.file("other.eps", epsText);
    const auto placed = [](const std::string& file, double x, std::vector<std::string> problems) {
        return Item{210, {1, 0, 0, 1, x, 0}, 1, 1, std::move(problems), "EPS", file};
    };
    const auto fill = [&](const std::string& text) {
        std::istringstream in(text);
        umessage filled;
        fillPluginReport(in, filled);
        std::vector<umessage> items;
        const umessage structure = filled.get_message("structure");
        std::uint64_t count = 0;
        structure.value_count("pageItems", count);
        for (std::uint64_t i = 0; i < count; ++i)
            items.push_back(structure.message_at("pageItems", i));
        return items;
    };
    const std::string text = report({
        {placed(shared, 10, {"low resolution"}), placed(shared, 20, {})},
        {placed(shared, 30, {}), placed(other, 40, {})},
    });
    const std::vector<umessage> items = fill(text);
    ASSERT_EQ(items.size(), 4u);
    const std::string icc = items[0].string_value("iccPath").str();
    ASSERT_FALSE(icc.empty());
    for (int i : {1, 2})
        EXPECT_EQ(items[i].string_value("iccPath").str(), icc) << i;
    EXPECT_NE(items[3].string_value("iccPath").str(), icc);
    for (const umessage& item : items) {
        EXPECT_EQ(size(item), "300 150");
        EXPECT_EQ(item.string_value("CS"), "DeviceCMYK");
    }
    // Each item keeps what is its own.
    EXPECT_EQ(items[0].int_value("page"), 1);
    EXPECT_EQ(items[2].int_value("page"), 2);
    EXPECT_EQ(items[1].get_message("m").double_or("v", 4, -1), 20);
    EXPECT_EQ(items[2].get_message("m").double_or("v", 4, -1), 30);
    std::uint64_t problems = 0;
    EXPECT_TRUE(items[0].value_count("problems", problems));
    EXPECT_EQ(problems, 1u);
    EXPECT_FALSE(items[1].has_field("problems"));

    // A changed file is a new graphic: read again, the new values stand.
    folder.file("shared.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n"
                              "%ImageData: 600 300 8 3 0 1 3 \"x\"\n");
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    times[1].tv_sec = 1000000000; // another modification time, whatever the clock's grain
    ASSERT_EQ(::utimensat(AT_FDCWD, shared.c_str(), times, 0), 0);
    const std::vector<umessage> again = fill(text);
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(size(again[0]), "600 300");
    EXPECT_EQ(again[0].string_value("CS"), "DeviceRGB");
}

TEST(FillPluginReport, ExifReader) {
    struct Case {
        const char* name;
        std::string segment;
        const char* x;
    } cases[] = {
        {"rational", exif(50, 1, 2), "300"},
        {"outside", exif(4000, 1, 2), "none"},
        {"straddling the end", exif(52, 1, 2).substr(0, 6 + 58), "none"},
        {"zero denominator", exif(50, 0, 2), "none"},
        {"offset wraps", exif(0xFFFFFFFCu, 1, 2), "none"},
        {"too short", std::string("Exif\0\0MM", 8), "none"},
        {"not exif", "JFIF" + exif(50, 1, 2).substr(4), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        umessage e;
        FillPluginReport::readExifSegment(reinterpret_cast<const unsigned char*>(c.segment.data()),
                                          c.segment.size(), e);
        double x = 0;
        EXPECT_EQ(e.get_double("XResolution", 0, x) ? std::to_string(int(x)) : "none", c.x);
    }
}

} // namespace FillPluginReportTest
