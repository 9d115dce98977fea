// The image fix against Ghostscript's downsampling, on files of N A4 pages
// made by bench/make_image_fix_bench.py (each page a 600 ppi CMYK JPEG and a
// 600 ppi RGB Flate image, all different): ours opens the file, gathers the
// placements, resamples every image to 300 ppi (the fix's default encoding:
// JPEG stays JPEG, Flate stays Flate), encodes and saves; Ghostscript's
// pdfwrite downsamples colour and grey images to 300 ppi (/Average) on the
// same file in the same run. Printed per size (n and 4n pages): processor
// and wall time of both, their ratio (target at most 1.0), and where our
// time went (open, decode, resample, encode, save).
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Fixing/HighResolutionImages.h"
#include "Fixing/ImagePlacements.h"
#include "Fixing/ImageResampler.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/XObjects/LPdfImage.h"
#include "child_timing.h"
#include "run_program.h"
#include "utils/log/Logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int32_t kTargetPpi = 300;

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The benchmark file of inPages pages, kept in the cache folder and made
// again when the script is newer.
std::string BenchFile(int inPages) {
    namespace fs = std::filesystem;
    const std::string script = std::string(TS_SOURCE_DIR) + "/bench/make_image_fix_bench.py";
    const std::string out =
        benchchild::CacheFolder() + "/image_fix_" + std::to_string(inPages) + ".pdf";
    std::error_code ec;
    fs::create_directories(benchchild::CacheFolder(), ec);
    if (fs::exists(out, ec) && fs::last_write_time(out, ec) >= fs::last_write_time(script, ec))
        return out;
    const benchchild::Timing made =
        benchchild::Run({pdfroundtrip::kPython3, script, std::to_string(inPages), out}, 1);
    return made.ok ? out : std::string();
}

struct Split {
    double open = 0, collect = 0, encode = 0, save = 0;
    ResampleSession resize;
    int resized = 0;
};

// Ours, timed in this process.
bool FixOurs(const std::string& inFile, const std::string& inOut, Split& outSplit,
             benchchild::Timing& outTiming) {
    const double cpu0 = ProcessSeconds(), wall0 = WallSeconds();
    double mark = WallSeconds();
    const auto lap = [&](double& ioInto) {
        const double now = WallSeconds();
        ioInto += now - mark;
        mark = now;
    };
    std::shared_ptr<LPdfPDFDoc> doc =
        UPdfObjectManager::OpenDocumentFile(UFileSpecCore(inFile.c_str()));
    if (!doc)
        return false;
    lap(outSplit.open);
    LPdfCatalog* catalog = doc->GetCatalog();
    ImagePlacements placements;
    for (int32_t i = 0; i < catalog->GetPageCount(); ++i)
        placements.AddPage(*catalog->GetPageAt(i));
    lap(outSplit.collect);
    ResizePlacedImages(placements, kTargetPpi, false, &outSplit.resize);
    mark = WallSeconds();
    for (const ImagePlacements::PlacedImage& placed : placements.images()) {
        auto stream =
            std::dynamic_pointer_cast<LPdfPDFStream>(placed.image->GetElement()->GetStreamData());
        if (placed.image->GetBitsPerComponent() == 8 && placed.image->GetWidth() < 3600 / 2 + 1 &&
            stream) {
            stream->UpdateFilterEntries();
            ++outSplit.resized;
        }
    }
    lap(outSplit.encode);
    if (!doc->SavePDFDocAs(UFileSpecCore(inOut.c_str())))
        return false;
    lap(outSplit.save);
    outTiming.ok = true;
    outTiming.cpu = ProcessSeconds() - cpu0;
    outTiming.wall = WallSeconds() - wall0;
    return true;
}

void RunSize(int inPages, benchchild::Timing& outOurs, benchchild::Timing& outGs) {
    std::printf("== %d pages (each a 3600 x 2400 CMYK JPEG and a 2400 x 1800 RGB Flate image at "
                "600 ppi), to %d ppi\n",
                inPages, kTargetPpi);
    const std::string file = BenchFile(inPages);
    if (file.empty()) {
        std::printf("  could not make the benchmark file\n");
        return;
    }
    const std::string ours = benchchild::CacheFolder() + "/image_fix_ours.pdf";
    const std::string theirs = benchchild::CacheFolder() + "/image_fix_gs.pdf";
    Split split;
    if (!FixOurs(file, ours, split, outOurs)) {
        std::printf("  our image fix failed\n");
        return;
    }
    const std::string ppi = std::to_string(kTargetPpi);
    outGs = benchchild::Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                             "-dDownsampleColorImages=true", "-dColorImageResolution=" + ppi,
                             "-dColorImageDownsampleType=/Average", "-dDownsampleGrayImages=true",
                             "-dGrayImageResolution=" + ppi, "-dGrayImageDownsampleType=/Average",
                             "-sOutputFile=" + theirs, file},
                            1);
    if (!outGs.ok) {
        std::printf("  gs -sDEVICE=pdfwrite failed\n");
        return;
    }
    std::printf("  ours:                 %8.3f s processor  %8.3f s wall  (%d images resized)\n",
                outOurs.cpu, outOurs.wall, split.resized);
    std::printf("  gs -sDEVICE=pdfwrite: %8.3f s processor  %8.3f s wall\n", outGs.cpu, outGs.wall);
    std::printf("  ratio ours / gs: %.3f processor, %.3f wall (target <= 1.0)\n",
                outOurs.cpu / outGs.cpu, outOurs.wall / outGs.wall);
    std::printf("  our wall time: open %.3f s, placements %.3f s, decode %.3f s, resample %.3f s, "
                "encode %.3f s, save %.3f s\n",
                split.open, split.collect, split.resize.decodeSeconds, split.resize.resampleSeconds,
                split.encode, split.save);
}

} // namespace

int main(int argc, char** argv) {
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("image fix benchmark, load average %s\n", benchchild::LoadAverage().c_str());
    benchchild::Timing ours1, gs1, ours4, gs4;
    RunSize(n, ours1, gs1);
    RunSize(4 * n, ours4, gs4);
    if (ours1.ok && ours4.ok && gs1.ok && gs4.ok)
        std::printf("== 4n / n: ours %.2f, gs %.2f (processor; linear is 4)\n",
                    ours4.cpu / ours1.cpu, gs4.cpu / gs1.cpu);
    return 0;
}
