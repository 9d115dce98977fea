// Text to outlines over whole documents: pages of running text in two
// embedded Type 1C fonts (bench/data/text_pages.ps through Ghostscript's
// pdfwrite, at n and 4n pages) are outlined page by page (OutlineFonts,
// content written back, document saved), and the same files by
// Ghostscript's pdfwrite with -dNoOutputFonts, in the same run. Prints both
// times, ours / gs (target at most 1), and our 4n / n (linear is 4).
//
//   fix_text_outline_bench [--runs N] [--pages n]
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Outlining/TextToOutlines.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "best_time.h"
#include "run_program.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// The time in saving is also part of seconds, so the two must not be added up.
struct Outcome {
    double seconds = -1;
    double saving = 0; // of which writing the document
    uint64_t outlined = 0;
};

// Opening, outlining and saving all happen inside the timed lambda, which fills the other two
// fields by reference. When the document does not open, the lambda returns early and both stay
// zero.
Outcome Outline(const std::string& inIn, const std::string& inOut) {
    Outcome outcome;
    outcome.seconds = Seconds(
        [&] {
            // The count grows page by page, so each call of the lambda has to start it from zero.
            outcome.outlined = 0;
            auto doc = UPdfObjectManager::OpenDocumentFile(UFileSpecCore(inIn.c_str()));
            if (!doc || !doc->GetCatalog())
                return;
            // Type3 is not in the set: its glyphs are content streams of their own, not outlines
            // in a font program.
            const std::set<std::string> types = {"Type1", "TrueType", "MMType1", "Type0"};
            for (int32_t i = 0; i < doc->GetCatalog()->GetPageCount(); ++i) {
                LPdfPage* page = doc->GetCatalog()->GetPageAt(i);
                FM::PDFCommandStream commands;
                FM::GetPageCommandStream(*page, commands);
                FM::GraphicState tracker;
                // Content names its fonts only by resource names such as /F1, so the tracker needs
                // the page's resources before the commands are walked. The pop below pairs with
                // this push.
                tracker.PushResources(page->GetResources());
                OutlineReport report;
                // A page for which OutlineFonts returns false keeps the content stream it had, and
                // no time goes into writing it back.
                if (OutlineFonts(commands, tracker, types, report))
                    FM::SetPageCommandStream(*page, commands);
                tracker.PopResources();
                outcome.outlined += report.operatorsOutlined;
            }
            const auto save = std::chrono::steady_clock::now();
            doc->SavePDFDocAs(UFileSpecCore(inOut.c_str()));
            outcome.saving =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - save).count();
        },
        1);
    return outcome;
}

// Gives -1 for a file that is missing or cannot be read. The error_code overload does not throw,
// so the size line is still printed when one of the outputs was not written.
long long FileSize(const std::string& inPath) {
    std::error_code error;
    const auto size = std::filesystem::file_size(inPath, error);
    return error ? -1 : static_cast<long long>(size);
}

} // namespace

int main(int argc, char** argv) {
    int pages = 50;
    // A --pages without a value after it is ignored, and the last one given wins. Text that is not
    // a number reads as 0 and is raised to 1.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
            pages = std::max(1, std::atoi(argv[++i]));
    if (!pdfroundtrip::IsProgramInstalled("gs")) {
        std::printf("gs is not installed: the input cannot be made\n");
        return 1;
    }
    // A stream without a buffer drops what is written to it. It is static because the logger holds
    // its address and may outlive the locals of main.
    static std::ostream discard(nullptr);
    tsu::g_logger.redirect_sink_for_testing(&discard);
    InitPdfLibrary();
    // mkdtemp writes the folder's real name over the six X, so this has to be a writable array and
    // not a string literal.
    char folder[] = "/tmp/fix_text_outline_benchXXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string dir = folder;
    double oursAt[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        // With the default of 50 the two rounds have 50 and 200 pages.
        const int n = k == 0 ? pages : 4 * pages;
        const std::string in = dir + "/text" + std::to_string(n) + ".pdf";
        const auto made = pdfroundtrip::RunProgram(
            {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
             "-dPAGES=" + std::to_string(n), "-sOutputFile=" + in,
             std::string(TS_BENCH_DATA_DIR) + "/text_pages.ps"});
        if (made.exitCode != 0) {
            std::printf("gs could not make the input: %s\n", made.output.c_str());
            return 1;
        }
        const Outcome ours = Outline(in, dir + "/ours.pdf");
        const auto gs = pdfroundtrip::RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                                  "-sDEVICE=pdfwrite", "-dNoOutputFonts",
                                                  "-sOutputFile=" + dir + "/gs.pdf", in});
        // Kept past the round, as the growth from n to 4n pages can be printed only after both.
        oursAt[k] = ours.seconds;
        std::printf("%4d pages: ours %.3f s (saving %.3f s; %llu text operators outlined), gs "
                    "-dNoOutputFonts %.3f s, ours / gs %.2f\n",
                    n, ours.seconds, ours.saving, static_cast<unsigned long long>(ours.outlined),
                    gs.seconds, gs.seconds > 0 ? ours.seconds / gs.seconds : 0.0);
        std::printf("      sizes: input %lld, ours %lld, gs %lld bytes\n", FileSize(in),
                    FileSize(dir + "/ours.pdf"), FileSize(dir + "/gs.pdf"));
        // The files go at the end of each round, after their sizes are printed; rmdir below
        // removes only an empty folder.
        for (const std::string& name : {in, dir + "/ours.pdf", dir + "/gs.pdf"})
            std::remove(name.c_str());
    }
    // For example, 2 s for n pages and 8 s for 4n print 4.00, which is linear growth.
    if (oursAt[0] > 0)
        std::printf("ours 4n / n: %.2f (linear is 4)\n", oursAt[1] / oursAt[0]);
    rmdir(folder);
    return 0;
}
