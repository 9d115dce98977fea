// The engine's check settings: start-up (problem descriptions, PDF library
// folders, standards, metadata descriptions), the resolution of all 322 keys
// for a job with three destinations whose profiles name a standard, PDF/X
// and PDF level, under a colour style, uncached and from a destination's
// cache; and the JPEG writer on an A4 page at 150 dpi against cjpeg -quality
// 75 -baseline on the same PPM, in the same run. No open tool resolves check
// settings, so those figures are absolute (targets: start-up 100 ms, 20 µs a
// key, 1 µs a cached key); the JPEG figure is a ratio (target 1.0 or less).
#include "Output/JpegWriter.h"
#include "PDFPreflight.h"
#include "PreflightEngine.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/ProblemDescriptionTable.h"
#include "run_program.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <boost/gil/image.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

umessage ReadProfile(const char* name) {
    umessage profile;
    UFileSpecCore file = find_localised_resource(ustring("Required/Settings/DefaultSet/") + name);
    if (!file.is_valid() || !profile.read_file(file))
        std::fprintf(stderr, "missing built-in profile %s\n", name);
    return profile;
}

std::shared_ptr<umessage> JobTicket() {
    auto ticket = std::make_shared<umessage>();
    ticket->add_message_copy("mvs", ReadProfile("GWG2015_MagazineAds_CMYK.mvs"));
    const char* destinationProfiles[] = {"PDFX-4 Ads.mvs", "GWG2015_NewspaperAds_CMYK.mvs",
                                         "Default.mvs"};
    for (int i = 0; i < 3; ++i) {
        umessage destination;
        destination.add_string("identifier", ustring("d") + char('1' + i));
        destination.add_string("style", "process");
        destination.add_message_copy("mvs", ReadProfile(destinationProfiles[i]));
        ticket->append_message_copy("destinations", destination);
    }
    return ticket;
}

void BenchSettings() {
    const ProblemDescriptionTable* table = GetEngineProblemDescriptions("pdf");
    const std::vector<ustring> keys = table->keys();
    WEffectiveProfileT ticket(JobTicket());
    ACheckSettingList list;
    list.attachForQuery(ticket);
    std::vector<double> uncached;
    for (int round = 0; round < 9; ++round) {
        Clock::time_point start = Clock::now();
        size_t resolved = 0;
        for (const ustring& key : keys)
            resolved += list.getSetting(key).empty() ? 0 : 1;
        uncached.push_back(SecondsSince(start) / double(keys.size()));
        if (resolved != keys.size())
            std::fprintf(stderr, "only %zu of %zu keys resolved\n", resolved, keys.size());
    }
    ACheckSettingListCached cached(ticket, list);
    for (const ustring& key : keys)
        cached.getSetting(key);
    std::vector<double> fromCache;
    for (int round = 0; round < 9; ++round) {
        Clock::time_point start = Clock::now();
        for (const ustring& key : keys)
            cached.getSetting(key);
        fromCache.push_back(SecondsSince(start) / double(keys.size()));
    }
    std::printf("resolution of %zu keys, 3 destinations, standard + PDF/X + PDF level + style:\n"
                "  %.2f us a key (target 20), %.3f us a cached key (target 1)\n",
                keys.size(), Median(uncached) * 1e6, Median(fromCache) * 1e6);
}

void BenchJpeg() {
    // A4 at 150 dpi: 1240 x 1754 pixels of smooth gradients with texture.
    const int width = 1240, height = 1754;
    boost::gil::rgb8_image_t image(width, height);
    auto view = boost::gil::view(image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            view(x, y) =
                boost::gil::rgb8_pixel_t(uint8_t((x * 255 / width) ^ (y & 15)),
                                         uint8_t(y * 255 / height), uint8_t(((x + y) * 3) & 255));
    std::string dir = "/tmp/engine_settings_bench." + std::to_string(::getpid());
    UFileSpecCore(ustring(dir)).mkdir();
    {
        std::ofstream ppm(dir + "/page.ppm", std::ios::binary);
        ppm << "P6\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y)
            ppm.write(reinterpret_cast<const char*>(&view(0, y)), width * 3);
    }
    std::vector<double> ours, theirs;
    uint64_t length = 0;
    for (int round = 0; round < 7; ++round) {
        Clock::time_point start = Clock::now();
        std::unique_ptr<uint8_t[]> jpeg(JpegWriter(boost::gil::const_view(image), 75, length));
        ours.push_back(SecondsSince(start));
        start = Clock::now();
        pdfroundtrip::ProgramResult run =
            pdfroundtrip::RunProgram({"cjpeg", "-quality", "75", "-baseline", "-outfile",
                                      dir + "/page.jpg", dir + "/page.ppm"});
        theirs.push_back(SecondsSince(start));
        if (run.exitCode != 0)
            std::fprintf(stderr, "cjpeg failed\n");
    }
    UFileSpecCore(ustring(dir)).remove();
    std::printf("JpegWriter, A4 at 150 dpi (%d x %d), quality 75: %.1f ms (%llu bytes); "
                "cjpeg -quality 75 -baseline: %.1f ms; ratio %.2f (target 1.0)\n",
                width, height, Median(ours) * 1e3, static_cast<unsigned long long>(length),
                Median(theirs) * 1e3, Median(ours) / Median(theirs));
}

} // namespace

int main() {
    // The start-up's lines go where a program's log would, not to the
    // terminal.
    static std::ofstream devNull("/dev/null");
    tsu::g_logger.redirect_sink_for_testing(&devNull);
    Clock::time_point start = Clock::now();
    InitPDFPreflight();
    double startUp = SecondsSince(start);
    const ProblemDescriptionTable* table = GetEngineProblemDescriptions("pdf");
    std::printf("start-up: %.1f ms (target 100), %zu descriptions\n", startUp * 1e3,
                table ? table->size() : size_t(0));
    if (table == nullptr || table->size() != 322)
        return 1;
    BenchSettings();
    BenchJpeg();
    tsu::g_logger.redirect_sink_for_testing(&std::clog);
    return 0;
}
