// Separations at 144 dpi through the adapter (one render call per page, each
// a Ghostscript child process writing plates that are read back) against
// Ghostscript's inkcov device on the same pages in one process, in the same
// run. Prints both times and the ratio ours / inkcov, for one ad-like page
// (text, an RGB image, a spot colour, transparency) and for a 20-page file
// of such pages.
//
//   adapter_separations_bench [--runs N]
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RenderProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace APDFLAPI;

namespace {

// An A4 advertisement: a photo-like RGB image, headline and body text, a
// spot-colour band, a half-transparent panel.
std::string AdPage(int inPage) {
    return "<< /PageSize [595 842] >> setpagedevice\n"
           "gsave 40 400 translate 515 400 scale\n"
           "256 256 8 [256 0 0 256 0 0]\n"
           "{ /s 768 string def 0 1 767 { /i exch def s i i 7 mul " +
           std::to_string(inPage * 13) +
           " add i 3 idiv 5 mul add 255 and put } for s } false 3 colorimage grestore\n"
           "[/Separation (PANTONE 286 C) /DeviceCMYK {dup 0.7 mul exch 0 exch 0.1 mul 0}]"
           " setcolorspace 1 setcolor 0 0 595 80 rectfill\n"
           "0.6 .setfillconstantalpha 0 0.8 0.9 0 setcmykcolor 300 300 250 200 rectfill\n"
           "1 .setfillconstantalpha\n"
           "/Helvetica-Bold findfont 48 scalefont setfont 0 0 0 1 setcmykcolor\n"
           "40 330 moveto (Summer Sale " +
           std::to_string(inPage + 1) +
           ") show\n"
           "/Helvetica findfont 10 scalefont setfont\n"
           "0 1 20 { /i exch def 40 300 i 12 mul sub moveto "
           "(Quality goods at honest prices, delivered to your door within two days.) show } for\n"
           "showpage\n";
}

bool MakePdf(const std::string& inFolder, const std::string& inName, int inPages,
             std::string& outPdf) {
    const std::string ps = inFolder + "/" + inName + ".ps";
    std::ofstream out(ps);
    out << "%!PS\n";
    for (int i = 0; i < inPages; ++i)
        out << AdPage(i);
    out.close();
    outPdf = inFolder + "/" + inName + ".pdf";
    return RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                     "-dALLOWPSTRANSPARENCY", "-sDEVICE=pdfwrite", "-sOutputFile=" + outPdf, ps},
                    RenderLimits{})
        .ok();
}

double Seconds(std::chrono::steady_clock::time_point inStart) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inStart).count();
}

double TimeInkcov(const std::string& inPdf, int inRuns) {
    double best = 1e9;
    for (int r = 0; r < inRuns; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=inkcov",
                       "-r144", "-sOutputFile=/dev/null", inPdf},
                      RenderLimits{})
                 .ok())
            return -1;
        best = std::min(best, Seconds(start));
    }
    return best;
}

double TimeAdapter(const std::string& inPdf, int inPages, int inRuns, size_t& outPlates) {
    double best = 1e9;
    for (int r = 0; r < inRuns; ++r) {
        // Every run starts without the plates of the run before.
        ClearSeparationCache();
        const auto start = std::chrono::steady_clock::now();
        outPlates = 0;
        for (int page = 0; page < inPages; ++page) {
            PageBoxRecord box;
            Separations plates;
            if (!APDFLENGINE::instance()
                     ->renderSeparations(inPdf.c_str(), "", page, RenderSize{144, -1.0}, {}, {}, {},
                                         box, plates, {})
                     .drawn())
                return -1;
            outPlates += plates.size();
        }
        best = std::min(best, Seconds(start));
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    char pattern[] = "/tmp/adapter-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    if (!APDFLENGINE::instance()) {
        std::fprintf(stderr, "no engine\n");
        return 1;
    }
    int status = 0;
    for (int pages : {1, 20}) {
        std::string pdf;
        if (!MakePdf(folder, "ad" + std::to_string(pages), pages, pdf)) {
            std::fprintf(stderr, "cannot make the test file\n");
            status = 1;
            break;
        }
        size_t plates = 0;
        const double ours = TimeAdapter(pdf, pages, runs, plates);
        const double inkcov = TimeInkcov(pdf, runs);
        std::printf("%2d page(s) at 144 dpi: adapter separations %.3f s (%zu plates), "
                    "gs inkcov %.3f s, ratio %.2f\n",
                    pages, ours, plates, inkcov, inkcov > 0 ? ours / inkcov : 0.0);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    return status;
}
