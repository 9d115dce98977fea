// The readers of the plug-in exchange on crafted inputs of size n and 4n,
// each beside an anchor that reads the same file in the same run:
// - the PostScript comment parser (the placed-EPS parser, which reads a
//   whole file) against mawk counting the comment lines and against
//   Ghostscript interpreting the file; a second pair of files has binary
//   data sections four times larger, which the parser seeks over;
// - the Photoshop probe walking n and 4n image resources, and the JPEG probe
//   over n and 4n large APP1 segments after the EXIF one, against exiftool;
// - the whole report (fillPluginReport) over a layout placing 2,000 small
//   JPEG, Photoshop and BMP files, against one exiftool -fast2 -j over them;
// - the report over n and 4n items (200 and 800) that all place one 536 kB
//   EPS with an ICC profile, against mawk reading that EPS once; printed
//   with the ICC copies each report left in the temporary folder.
// Prints seconds, the ratios and the load. "--mb N" sets n in megabytes.
#include "best_time.h"
#include "run_program.h"

#include "plugins/FillPluginReport.h"
#include "plugins/KeyStream.h"
#include "utils/file/UFileSpecCore.h"

#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// PostScript of about megabytes MB: comment lines, body lines and data
// sections of dataBytes bytes that Ghostscript reads with readstring.
void writePostScript(const std::string& path, int megabytes, int dataBytes) {
    std::ofstream out(path, std::ios::binary);
    out << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 595 842\n%%Creator: bench\n%%EndComments\n";
    const std::string data(static_cast<std::size_t>(dataBytes), '\x9c');
    // readstring takes the bytes right after its line end.
    const std::string reader = "currentfile " + std::to_string(dataBytes) + " string readstring\n";
    const std::uint64_t target = std::uint64_t(megabytes) << 20;
    std::uint64_t written = 0;
    for (int block = 0; written < target; ++block) {
        std::string text;
        for (int i = 0; i < 20; ++i) {
            text += "%%Title: block " + std::to_string(block) + "\n%%+ more\n";
            text += "0 0 moveto 10 10 lineto newpath\n";
            text += "%ALDImageFileName: (x.tif)\n";
        }
        text += "%%BeginData: " + std::to_string(reader.size() + data.size()) + " Binary Bytes\n" +
                reader + data + "\npop pop\n%%EndData\n";
        out << text;
        written += text.size();
    }
    out << "showpage\n%%EOF\n";
}

// A Photoshop file with count image resources before the resolution.
void writePsd(const std::string& path, int count) {
    auto be = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = bytes - 1; i >= 0; --i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    std::string resources;
    for (int i = 0; i < count; ++i)
        resources += "8BIM" + be(1000, 2) + std::string(2, '\0') + be(8, 4) + std::string(8, 'x');
    resources += "8BIM" + be(1005, 2) + std::string(2, '\0') + be(16, 4) + be(300u << 16, 4) +
                 be(1, 2) + be(1, 2) + be(300u << 16, 4) + be(1, 2) + be(1, 2);
    std::ofstream(path, std::ios::binary)
        << "8BPS" + be(1, 2) + std::string(6, '\0') + be(3, 2) + be(10, 4) + be(20, 4) + be(8, 2) +
               be(3, 2) + be(0, 4) + be(std::uint32_t(resources.size()), 4) + resources;
}

// A JPEG whose header holds an EXIF segment and then count APP1 segments
// of 60,000 bytes.
void writeJpeg(const std::string& path, int count) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&info, out);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    const std::string exif = std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\0", 16);
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      unsigned(exif.size()));
    const std::string filler(60000, 'x');
    for (int i = 0; i < count; ++i)
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(filler.data()),
                          unsigned(filler.size()));
    unsigned char row[24] = {};
    JSAMPROW rows[1] = {row};
    for (int y = 0; y < 8; ++y)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

// A BMP header of 24 bits per pixel at 300 ppi (the pixels are not read).
void writeBmp(const std::string& path) {
    auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    std::string s = "BM" + le(54 + 48, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(4, 4) + le(4, 4) +
                    le(1, 2) + le(24, 2) + le(0, 4) + le(48, 4) + le(11811, 4) + le(11811, 4) +
                    le(0, 4) + le(0, 4);
    s += std::string(48, '\x80');
    std::ofstream(path, std::ios::binary) << s;
}

// The layout report placing the files, all on page 1.
std::string writeReport(const std::vector<std::pair<std::string, std::string>>& placed) {
    std::ostringstream out;
    {
        UKeyOutStream ks(out, 0);
        ks.beginRecord(10);
        ks.setKey(120).writeInt(1);
        ks.beginRecord(140);
        for (const auto& [format, file] : placed) {
            ks.setKey(1110).writeInt(210);
            ks.beginArray(1111);
            for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0})
                ks.writeDouble(v);
            ks.endRecord();
            ks.setKey(1112).writeDouble(1);
            ks.setKey(1113).writeDouble(1);
            ks.setKey(1561).writeString(ustring(format));
            ks.setKey(1570).writeString(ustring(file));
        }
        ks.endRecord();
        ks.endRecord();
    }
    return out.str();
}

double run(const std::vector<std::string>& argv) {
    pdfroundtrip::RunOptions options;
    options.discardStandardOutput = true;
    const pdfroundtrip::ProgramResult result = pdfroundtrip::RunProgram(argv, options);
    if (!result.started || result.exitCode != 0) {
        std::cerr << argv[0] << " failed: " << result.output << "\n";
        std::exit(1);
    }
    return result.seconds;
}

} // namespace

int main(int argc, char** argv) {
    int megabytes = 25;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--mb")
            megabytes = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[++i]));
    }
    const fs::path folder =
        fs::temp_directory_path() / ("plugin-readers-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::printf("%-34s %10s %10s %10s %8s %8s\n", "input", "ours s", "mawk s", "gs s", "/mawk",
                "/gs");
    for (int dataBytes : {4096, 16384}) {
        for (int scale : {1, 4}) {
            const std::string path = (folder / ("n" + std::to_string(scale) + ".ps")).string();
            writePostScript(path, megabytes * scale, dataBytes);
            const double ours = Seconds(
                [&] {
                    std::ifstream in(path, std::ios::binary);
                    umessage item;
                    BPlacedEPSParser parser(in, item);
                    parser.parse();
                },
                runs);
            double awk = 1e300, gs = 1e300;
            for (int r = 0; r < runs; ++r) {
                awk = std::min(awk, run({"mawk", "/^%%/{n++}", path}));
                gs = std::min(gs, run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNODISPLAY",
                                       "-f", path}));
            }
            const std::string name = std::to_string(megabytes * scale) + " MB PS, data " +
                                     std::to_string(dataBytes) + " B";
            std::printf("%-34s %10.3f %10.3f %10.3f %8.2f %8.2f\n", name.c_str(), ours, awk, gs,
                        ours / awk, ours / gs);
            fs::remove(path);
        }
    }
    std::printf("%-34s %10s %10s %8s\n", "input", "ours s", "exiftool s", "/exiftool");
    for (int scale : {1, 4}) {
        const int count = 50000 * scale;
        const std::string path = (folder / "n.psd").string();
        writePsd(path, count);
        const double ours = Seconds(
            [&] {
                std::ifstream in(path, std::ios::binary);
                umessage item;
                FillPluginReport::probePsd(in, item);
                if (item.double_or("originalRes", 0, 0) != 300)
                    std::abort();
            },
            runs);
        double exif = 1e300;
        for (int r = 0; r < runs; ++r)
            exif = std::min(exif, run({"exiftool", "-fast2", "-j", path}));
        const std::string name = "PSD, " + std::to_string(count) + " resources";
        std::printf("%-34s %10.4f %10.3f %8.3f\n", name.c_str(), ours, exif, ours / exif);
    }
    for (int scale : {1, 4}) {
        const int count = 250 * scale;
        const std::string path = (folder / "n.jpg").string();
        writeJpeg(path, count);
        const double ours = Seconds(
            [&] {
                std::FILE* file = std::fopen(path.c_str(), "rb");
                umessage item;
                FillPluginReport::probeJpeg(file, item);
                std::fclose(file);
                if (item.int_or("originalSize", 0, 0) != 8)
                    std::abort();
            },
            runs);
        double exif = 1e300;
        for (int r = 0; r < runs; ++r)
            exif = std::min(exif, run({"exiftool", "-fast2", "-j", path}));
        const std::string name = "JPEG, " + std::to_string(count) + " APP1 of 60 kB";
        std::printf("%-34s %10.4f %10.3f %8.3f\n", name.c_str(), ours, exif, ours / exif);
    }
    {
        const fs::path placedFolder = folder / "placed";
        fs::create_directories(placedFolder);
        std::vector<std::pair<std::string, std::string>> placed;
        std::vector<std::string> exiftool = {"exiftool", "-fast2", "-j"};
        for (int i = 0; i < 2000; ++i) {
            const char* format = i % 3 == 0 ? "JPEG" : i % 3 == 1 ? "PSD" : "BMP";
            const std::string path = (placedFolder / (std::to_string(i) + (i % 3 == 0   ? ".jpg"
                                                                           : i % 3 == 1 ? ".psd"
                                                                                        : ".bmp")))
                                         .string();
            if (i % 3 == 0)
                writeJpeg(path, 0);
            else if (i % 3 == 1)
                writePsd(path, 10);
            else
                writeBmp(path);
            placed.emplace_back(format, path);
            exiftool.push_back(path);
        }
        const std::string report = writeReport(placed);
        const double ours = Seconds(
            [&] {
                std::istringstream in(report);
                umessage filled;
                fillPluginReport(in, filled);
                std::uint64_t count = 0;
                if (!filled.get_message("structure").value_count("pageItems", count) ||
                    count != placed.size())
                    std::abort();
            },
            runs);
        double exif = 1e300;
        for (int r = 0; r < runs; ++r)
            exif = std::min(exif, run(exiftool));
        std::printf("%-34s %10.4f %10.3f %8.3f\n", "report, 2000 placed files", ours, exif,
                    ours / exif);
    }
    {
        // One EPS of 536 kB, nearly all of it a hex ICC profile, placed n
        // times: the report reads it once, whatever n is.
        const std::string eps = (folder / "one.eps").string();
        {
            std::ofstream out(eps, std::ios::binary);
            out << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n"
                   "%%BeginICCProfile: (bench) 1 Hex\n";
            const std::string line = "% " + std::string(64, 'a') + "\n";
            for (int i = 0; i < 536 * 1024 / int(line.size()); ++i)
                out << line;
            out << "%%EndICCProfile\n%ImageData: 300 150 8 4 0 1 3 \"x\"\n%%EndComments\n";
        }
        UFileSpecCore temporary;
        const bool haveTemporary = UFileSpecCore::temporary_folder(temporary);
        const auto profileCopies = [&] {
            std::size_t n = 0;
            std::error_code error;
            if (haveTemporary)
                for (const auto& entry : fs::directory_iterator(temporary.path().str(), error))
                    n += entry.path().filename().string().rfind("eps-icc-", 0) == 0;
            return n;
        };
        double awk = 1e300;
        for (int r = 0; r < runs; ++r)
            awk = std::min(awk, run({"mawk", "/^%%/{n++}", eps}));
        std::printf("%-34s %10s %10s %8s %12s\n", "input", "ours s", "mawk s", "/mawk",
                    "ICC copies");
        for (int scale : {1, 4}) {
            const int count = 200 * scale;
            const std::vector<std::pair<std::string, std::string>> placed(
                std::size_t(count), std::make_pair(std::string("EPS"), eps));
            const std::string report = writeReport(placed);
            const std::size_t before = profileCopies();
            const double ours = Seconds(
                [&] {
                    std::istringstream in(report);
                    umessage filled;
                    fillPluginReport(in, filled);
                    std::uint64_t n = 0;
                    if (!filled.get_message("structure").value_count("pageItems", n) ||
                        n != placed.size())
                        std::abort();
                },
                1);
            const std::size_t copies = profileCopies() - before;
            const std::string name = "report, " + std::to_string(count) + " items, one EPS";
            std::printf("%-34s %10.4f %10.4f %8.2f %12zu\n", name.c_str(), ours, awk, ours / awk,
                        copies);
        }
    }
    fs::remove_all(folder);
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("load %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
