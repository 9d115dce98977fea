// Page renders and separations through the child renderer.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RasterReader.h"
#include "APDFLAPI/RenderProcess.h"
#include "render_fixtures.h"

#include "utils/file/UFileSpecCore.h"
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using namespace APDFLAPI;
using adaptertest::Mean;
using adaptertest::RestoreRenderer;
using adaptertest::Scratch;

namespace {

// Ghostscript's ink_cov percentages (C, M, Y, K) of one page at 144 dpi.
std::vector<double> InkCoverage(const std::string& inPdf, int inPage) {
    // Callers count pages from 0, while Ghostscript's -dFirstPage and -dLastPage count from 1, so
    // page 0 is asked for as 1.
    const std::string page = std::to_string(inPage + 1);
    // The output file "-" sends the device's text to standard output, which comes back in
    // result.output, so no file has to be read. The 144 dpi equals the resolution
    // CoverageMatchesInkCov renders at; keep the two in step, or the edges of the ink would be
    // sampled differently.
    auto result =
        RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ink_cov",
                  "-r144", "-dFirstPage=" + page, "-dLastPage=" + page, "-sOutputFile=-", inPdf},
                 RenderLimits{});
    std::vector<double> values;
    const char* at = result.output.c_str();
    for (int i = 0; i < 4; ++i) {
        const char* end = nullptr;
        values.push_back(tsu::read_double(at, &end));
        // The parser leaves end at its start when it finds no number. An empty vector then goes
        // back instead of a partly filled one, and the caller's check for four values stops the
        // test before it indexes them.
        if (end == at)
            return {};
        at = end;
    }
    return values;
}

// Children of the process's temporary folder left by renders.
int LeftoverRenderFolders() {
    // This empties the cache of separations for the whole process, not just for the count, so call
    // it after the checks that depend on kept plates.
    ClearSeparationCache();
    UFileSpecCore temporary;
    // The callers expect 0, so -1 makes them fail when the temporary folder can't be found, where
    // a 0 would pass unnoticed.
    if (!UFileSpecCore::temporary_folder(temporary))
        return -1;
    int count = 0;
    for (const UFileSpecCore& child : temporary.children())
        if (child.name().starts_with("render"))
            ++count;
    return count;
}

} // namespace

TEST(AdapterRenderGeometry, SizeLimits) {
    const PageBoxRecord a4{0, 0, 595.276, 841.89};
    // The second member of RenderSize caps the image in millions of pixels. A4 at 300 dpi would be
    // about 2480 x 3508, or 8.7 million, so the cap of 2.0 decides here and the result has to land
    // within 1 % of it. The -1.0 used below sets no such cap.
    RenderGeometry g = ComputeRenderGeometry(a4, RenderSize{300, 2.0});
    EXPECT_NEAR(double(g.columns * g.rows), 2.0e6, 2.0e4);
    g = ComputeRenderGeometry(a4, RenderSize{144, -1.0});
    // At 144 dpi a point is two pixels: 595.276 gives 1190.55 and 841.89 gives 1683.78, which
    // become 1191 and 1684 whole pixels.
    EXPECT_EQ(g.columns, 1191);
    EXPECT_EQ(g.rows, 1684);
    // 100 inches wide at 720 dpi: the side limit, then the byte limit.
    g = ComputeRenderGeometry(PageBoxRecord{0, 0, 7200, 10}, RenderSize{720, -1.0});
    // The page asks for 72000 columns, which the side limit cuts to 32767. At 10 pt high it stays
    // far below the byte limit, counted at four bytes a pixel.
    EXPECT_EQ(g.columns, 32767);
    EXPECT_LE(g.columns * g.rows * 4, kMaxImageBytes);
    g = ComputeRenderGeometry(PageBoxRecord{0, 0, 7200, 7200}, RenderSize{720, -1.0});
    EXPECT_LE(g.columns, kMaxSide);
    EXPECT_LE(g.columns * g.rows * 4, kMaxImageBytes);
    // Unscaled, this page would need 72000 x 72000 x 4 bytes, about 20.7 GB. The lower bound of
    // nine tenths makes sure the image is shrunk only about as far as the byte limit demands.
    EXPECT_GT(g.columns * g.rows * 4, kMaxImageBytes * 9 / 10);
    g = ComputeRenderGeometry(PageBoxRecord{0, 0, 0, 100}, RenderSize{144, -1.0});
    // A page without width gives a geometry of zero columns, which a caller can test for, rather
    // than a smallest image of one pixel.
    EXPECT_EQ(g.columns, 0);
}

TEST(AdapterRender, RGBMatchesTheRenderersOwnOutput) {
    Scratch scratch;
    const std::string pdf = scratch.pdf("pages", adaptertest::ProcessPages());
    ASSERT_FALSE(pdf.empty());
    APDFLENGINE* engine = APDFLENGINE::instance();
    PageBoxRecord box;
    RGBImagePtr image;
    // Page index 1 is the second page, the one the direct run below selects with -dFirstPage=2.
    // The page is 200 x 100 pt, so 144 dpi gives 400 x 200 pixels.
    engine->renderPageRGB(pdf.c_str(), "", 1, RenderSize{144, -1.0}, {}, {}, {}, {}, RenderPlain,
                          box, image, {});
    ASSERT_TRUE(image);
    EXPECT_EQ(box.width, 200);
    EXPECT_EQ(box.height, 100);
    EXPECT_EQ(image->width, 400);
    EXPECT_EQ(image->height, 200);
    const std::string direct = scratch.file("direct.png");
    // The pixels are compared for exact equality, so the device, resolution, antialiasing and
    // interpolation options here must go on producing what the adapter's plain mode produces. A
    // change to one of them in the adapter has to be repeated here.
    ASSERT_TRUE(
        RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE",
                  "-sDEVICE=png16m", "-r144", "-dFirstPage=2", "-dLastPage=2", "-dTextAlphaBits=4",
                  "-dGraphicsAlphaBits=4", "-sOutputFile=" + direct, pdf},
                 RenderLimits{})
            .ok());
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(direct.c_str(), bytes));
    ImagePtr expected = ReadPNG(bytes);
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->pixels, image->pixels);

    // A page index equal to the page count gives no image.
    image.reset();
    engine->renderPageRGB(pdf.c_str(), "", 2, RenderSize{144, -1.0}, {}, {}, {}, {}, RenderPlain,
                          box, image, {});
    EXPECT_FALSE(image);
    EXPECT_EQ(LeftoverRenderFolders(), 0);
}

TEST(AdapterRender, UnreadableDocumentThrows) {
    Scratch scratch;
    // The header is that of a PDF but no objects follow. Such a document is reported by an
    // exception, unlike a page index past the end, which merely leaves the image empty.
    scratch.write("broken.pdf", "%PDF-1.4\nthis is no pdf at all\n");
    PageBoxRecord box;
    RGBImagePtr image;
    EXPECT_THROW(APDFLENGINE::instance()->renderPageRGB(scratch.file("broken.pdf").c_str(), "", 0,
                                                        RenderSize{}, {}, {}, {}, {}, 0, box, image,
                                                        {}),
                 std::runtime_error);
}

TEST(AdapterSeparations, PlatesWithSpotNamesAndSimulatedOverprint) {
    Scratch scratch;
    for (bool overprint : {true, false}) {
        const std::string pdf =
            scratch.pdf(overprint ? "op" : "knockout", adaptertest::SpotPage(overprint));
        ASSERT_FALSE(pdf.empty());
        PageBoxRecord box;
        Separations plates;
        const RenderStatus status = APDFLENGINE::instance()->renderSeparations(
            pdf.c_str(), "", 0, RenderSize{144, -1.0}, {}, {}, {}, box, plates, {});
        ASSERT_TRUE(status.drawn()) << status.reason;
        // Just the two inks the page uses come back: Magenta, Yellow and Black carry nothing and
        // are absent, although the spot's alternate colour is magenta.
        ASSERT_EQ(plates.size(), 2u) << overprint;
        ASSERT_TRUE(plates.count("Cyan"));
        ASSERT_TRUE(plates.count("Spot Red"));
        const Image& cyan = *plates["Cyan"];
        EXPECT_EQ(cyan.width, 400);
        EXPECT_EQ(cyan.height, 200);
        // Spot: 100 x 50 of 200 x 100 at full ink.
        EXPECT_NEAR(Mean(*plates["Spot Red"]), 0.25, 0.005);
        // Cyan: half the page at 50 %; knocked out under the spot's 50 x 50
        // unless the spot overprints.
        EXPECT_NEAR(Mean(cyan), overprint ? 0.25 : 0.1875, 0.005) << overprint;
        // Under the spot (x 60..90 pt, y 40..60 pt) cyan stays only with overprint.
        EXPECT_NEAR(cyan.row(100)[150], overprint ? 128 : 0, 1);
    }
    EXPECT_EQ(LeftoverRenderFolders(), 0);
}

TEST(AdapterSeparations, CoverageMatchesInkCov) {
    Scratch scratch;
    const std::string pdf = scratch.pdf("pages", adaptertest::ProcessPages());
    ASSERT_FALSE(pdf.empty());
    // The order must be that of the four values InkCoverage returns, because the same index reads
    // both.
    const char* names[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int page = 0; page < 2; ++page) {
        PageBoxRecord box;
        Separations plates;
        const RenderStatus status = APDFLENGINE::instance()->renderSeparations(
            pdf.c_str(), "", page, RenderSize{144, -1.0}, {}, {}, {}, box, plates, {});
        ASSERT_TRUE(status.drawn()) << status.reason;
        const std::vector<double> expected = InkCoverage(pdf, page);
        ASSERT_EQ(expected.size(), 4u);
        for (int c = 0; c < 4; ++c) {
            // The count comes before the subscript because operator[] would insert an empty entry
            // for a missing plate. That entry would then be dereferenced, and would also make the
            // later check for left-out plates see a plate.
            const double ours = plates.count(names[c]) ? Mean(*plates[names[c]]) * 100 : 0.0;
            EXPECT_NEAR(ours, expected[c], 0.5) << "page " << page << " " << names[c];
            // Plates without ink are left out.
            EXPECT_EQ(plates.count(names[c]) != 0, expected[c] > 0) << names[c];
        }
        // Page 0 has a known answer, half the page at 50 % cyan, so this check holds the plate to
        // a fixed figure as well as to Ghostscript's own.
        if (page == 0) {
            EXPECT_NEAR(Mean(*plates["Cyan"]), 0.25, 0.005);
        }
    }
}

TEST(AdapterRenderChild, CrashTimeoutAndMemoryLimitGiveNoImage) {
    RestoreRenderer restore;
    Scratch scratch;
    const std::string pdf = scratch.pdf("pages", adaptertest::ProcessPages());
    ASSERT_FALSE(pdf.empty());
    // The shell sends the signal to itself, so the child really dies of signal 11 instead of
    // exiting with an error code.
    scratch.write("crash.sh", "#!/bin/sh\nkill -SEGV $$\n", true);
    // With exec the sleep replaces the shell and is the very process that was started, so ending
    // that process leaves no sleep behind.
    scratch.write("hang.sh", "#!/bin/sh\nexec sleep 30\n", true);
    // The script finds the output path among its arguments and writes a valid PNG signature
    // followed by rubbish. It exits with success, so the failure has to be noticed while the image
    // is decoded, not from the exit status.
    scratch.write("garbage.sh",
                  "#!/bin/sh\nfor a; do case \"$a\" in -sOutputFile=*) "
                  "printf '\\211PNG\\r\\n\\032\\nrubbish' > \"${a#-sOutputFile=}\";; esac; done\n",
                  true);
    struct Case {
        std::string program;
        RenderLimits limits;
        std::string reason;
    };
    // Each reason is compared as a prefix. The last case gives Ghostscript 8 MiB (8 << 20 bytes)
    // and expects no more than "renderer", since how the program ends when memory runs out is not
    // fixed.
    const Case cases[] = {
        {scratch.file("crash.sh"), RenderLimits{}, "renderer crashed (signal 11)"},
        {scratch.file("hang.sh"), RenderLimits{std::chrono::milliseconds(300), 0},
         "renderer timed out"},
        {scratch.file("garbage.sh"), RenderLimits{}, "bad renderer output: damaged PNG data"},
        {"/usr/bin/gs", RenderLimits{std::chrono::seconds(60), uint64_t(8) << 20}, "renderer"},
    };
    for (const Case& c : cases) {
        SetRendererProgram(c.program);
        SetRenderLimits(c.limits);
        PDFLRenderer renderer(pdf.c_str(), "", {}, {}, {}, {});
        PageBoxRecord box;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(renderer.pageAsRGB(0, RenderSize{144, -1.0}, 0, {}, box)) << c.program;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(renderer.lastError().starts_with(c.reason)) << renderer.lastError();
        Separations plates;
        // The same renderer object is used again after its failed page render: separations must
        // report Failed too and leave the plates empty.
        const RenderStatus status = renderer.separations(0, RenderSize{144, -1.0}, box, plates);
        EXPECT_EQ(status.outcome, RenderStatus::Failed) << c.program;
        EXPECT_TRUE(plates.empty());
    }
    EXPECT_EQ(LeftoverRenderFolders(), 0);
}

// Renders of several threads hold the working-profile lock one at a time: a
// stand-in renderer notes when a second one starts while one runs.
TEST(AdapterRenderChild, RendersOfThreadsRunOneAtATime) {
    RestoreRenderer restore;
    Scratch scratch;
    const std::string pdf = scratch.pdf("pages", adaptertest::ProcessPages());
    ASSERT_FALSE(pdf.empty());
    const std::string busy = scratch.file("busy");
    const std::string log = scratch.file("log");
    // mkdir either creates the folder or fails in one step, so it serves as the test for a second
    // renderer running. The 0.1 second sleep widens the window in which an overlap would be
    // caught, and the exit code 1 makes each render come to nothing.
    scratch.write("serial.sh",
                  "#!/bin/sh\nif mkdir '" + busy + "' 2>/dev/null; then echo run >> '" + log +
                      "'; sleep 0.1; rmdir '" + busy + "'; else echo overlap >> '" + log +
                      "'; fi\nexit 1\n",
                  true);
    SetRendererProgram(scratch.file("serial.sh"));
    std::vector<std::thread> threads;
    // Odd numbers draw a page and even ones separations, two threads of each, so both kinds of
    // render compete for the lock.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            PageBoxRecord box;
            if (i % 2) {
                RGBImagePtr image;
                APDFLENGINE::instance()->renderPageRGB(pdf.c_str(), "", 0, RenderSize{}, {}, {}, {},
                                                       {}, 0, box, image, {});
            } else {
                Separations plates;
                EXPECT_FALSE(APDFLENGINE::instance()
                                 ->renderSeparations(pdf.c_str(), "", 0, RenderSize{}, {}, {}, {},
                                                     box, plates, {})
                                 .drawn());
            }
        });
    for (std::thread& t : threads)
        t.join();
    // The log is read after the joins, when no renderer writes to it. Two page renders start one
    // renderer each and two separation renders two each: 2 + 2 x 2 = 6 runs, without an "overlap"
    // line.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // Each separation render starts its renderer, which ends without an
    // answer, once more.
    EXPECT_EQ(text.str(), "run\nrun\nrun\nrun\nrun\nrun\n");
}

// A thread that holds a renderer may open and use a second one (a proof made
// while a document is open for display) without waiting for itself.
TEST(AdapterRenderChild, ASecondRendererOnTheSameThreadDoesNotWait) {
    Scratch scratch;
    const std::string first = scratch.pdf("first", adaptertest::ProcessPages());
    const std::string second = scratch.pdf("second", adaptertest::SpotPage(false));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::promise<bool> done;
    std::future<bool> result = done.get_future();
    // The thread is detached and reports through the promise it owns, because joining a thread
    // that waits for itself would hang the whole test program. The future's 60 second limit turns
    // such a deadlock into a failure.
    std::thread([&, promise = std::move(done)]() mutable {
        PDFLRenderer outer(first.c_str(), "", {}, {}, {}, {});
        PageBoxRecord box;
        RGBImagePtr image;
        APDFLENGINE::instance()->renderPageRGB(second.c_str(), "", 0, RenderSize{36, -1.0}, {}, {},
                                               {}, {}, 0, box, image, {});
        // The outer renderer draws after the inner one has come and gone, which shows that the end
        // of the second does not take away what the first still needs.
        const bool outerDraws = outer.pageAsRGB(1, RenderSize{36, -1.0}, 0, {}, box) != nullptr;
        promise.set_value(image != nullptr && outerDraws);
    }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the second renderer waits for the first";
    EXPECT_TRUE(result.get());
}

// Plates drawn in a batch serve the following pages; a file that changed
// under the same name is drawn again.
TEST(AdapterSeparations, BatchFollowsTheFile) {
    Scratch scratch;
    const std::string spot = scratch.pdf("spot", adaptertest::SpotPage(true));
    const std::string pages = scratch.pdf("pages", adaptertest::ProcessPages());
    ASSERT_FALSE(spot.empty() || pages.empty());
    const std::string target = scratch.file("target.pdf");
    ASSERT_TRUE(UFileSpecCore(spot.c_str()).copy(target.c_str()));
    PageBoxRecord box;
    Separations first, second;
    EXPECT_TRUE(APDFLENGINE::instance()
                    ->renderSeparations(target.c_str(), "", 0, RenderSize{144, -1.0}, {}, {}, {},
                                        box, first, {})
                    .drawn());
    EXPECT_TRUE(first.count("Spot Red"));
    ASSERT_TRUE(UFileSpecCore(target.c_str()).remove());
    ASSERT_TRUE(UFileSpecCore(pages.c_str()).copy(target.c_str()));
    // The first file has a single page, so page 1 exists only in the new one. Plates kept from the
    // old file would show the spot colour and lack Magenta.
    EXPECT_TRUE(APDFLENGINE::instance()
                    ->renderSeparations(target.c_str(), "", 1, RenderSize{144, -1.0}, {}, {}, {},
                                        box, second, {})
                    .drawn());
    EXPECT_FALSE(second.count("Spot Red"));
    EXPECT_TRUE(second.count("Magenta"));
    EXPECT_EQ(LeftoverRenderFolders(), 0);
}

// Plates kept between calls are told apart by the profiles' contents: a new
// CMYK profile written over the old file gives new plates.
TEST(AdapterSeparations, ANewProfileUnderTheSameNameGivesNewPlates) {
    Scratch scratch;
    // The page is painted in RGB grey, so its cyan share comes from the conversion to CMYK and
    // depends on the profile. A page in CMYK colours would not serve to tell the profiles apart.
    scratch.write("grey.pdf", adaptertest::BuildPdf({
                                  "<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
                                  "/Contents 4 0 R >>",
                                  adaptertest::Stream("", "0.5 0.5 0.5 rg 0 0 100 100 re f"),
                              }));
    const std::string profile = scratch.file("cmyk.icc");
    auto cyanWith = [&](const char* inSource) {
        std::ifstream in(inSource, std::ios::binary);
        // The unnamed stream closes at the end of this statement, so the profile is completely
        // written before the render opens it.
        std::ofstream(profile, std::ios::binary | std::ios::trunc) << in.rdbuf();
        PageBoxRecord box;
        Separations plates;
        const RenderStatus status = APDFLENGINE::instance()->renderSeparations(
            scratch.file("grey.pdf").c_str(), "", 0, RenderSize{36, -1.0}, {}, profile.c_str(), {},
            box, plates, {});
        EXPECT_TRUE(status.drawn()) << status.reason;
        // A profile that puts the grey on black alone may leave no Cyan plate at all, and that
        // counts as 0 ink.
        return plates.count("Cyan") ? Mean(*plates["Cyan"]) : 0.0;
    };
    const double rich = cyanWith("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    const double blackOnly = cyanWith("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
    // Document, page, size and profile path are the same in both calls. Plates reused by path
    // would give equal means and a difference of 0, so a gap above 0.05 shows that the new
    // contents were used.
    EXPECT_GT(std::fabs(rich - blackOnly), 0.05) << rich << " " << blackOnly;
}
