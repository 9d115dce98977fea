// The check run: the page boxes and page facts of the first pass, the key
// prefix of the content walk, the boxes the walk measures against, the ink
// render beside the walk, locked and damaged files, and a cancelled run.
#include "Runs/CheckRun.h"
#include "../Folmarin/document_fixture.h"
#include "../Folmarin/page_tree_fixture.h"
#include "../Folmarin/xref_fixture.h"
#include "APDFLAPI/RenderProcess.h"
#include "Analyse/AnalyseDocument.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Checks/AJobChecker.h"
#include "Checks/InkCoverageRender.h"
#include "Document/LPdfPDFDoc.h"
#include "RunTestSupport.h"
#include "filter_bytes.h"
#include "log_sink_guard.h"
#include "small_limit_document.h"
#include "utils/string/ucomposed_string.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace check_run_test {

using runtest::Page;
using runtest::PagesPdf;

namespace {

std::vector<double> Box(const umessage& inPage, const char* inName) {
    std::vector<double> box;
    double value = 0;
    for (uint64_t i = 0; inPage.get_double(inName, i, value); ++i)
        box.push_back(value);
    return box;
}

// The first-pass facts of a run over the file, and its report.
struct CheckedFile {
    explicit CheckedFile(const std::string& inPdf, const std::string& inProfile = "{}") {
        testsupport::LogSinkGuard quiet(nullptr);
        auto doc = doctest::Open(folder.Write("in.pdf", inPdf));
        EXPECT_TRUE(doc);
        runtest::Engine engine;
        // The list keeps a pointer to the profile: it lives for the run.
        const WTicketT profile = runtest::Profile(inProfile);
        engine->settings().attach(profile);
        result = RunPreflight(*engine, *doc, report, true, [&](const BDocumentStructure& inState) {
            userUnit = inState.pageScalingSpecified;
            rotated = inState.pdfRotated;
            unequal = inState.hasUnequalPageSizes;
            separated = inState.preSeparatedPages;
            pageCount = inState.pageCount;
            for (const auto& item : inState.pageItems)
                if (const auto* image = dynamic_cast<const BImageItem*>(item.get()))
                    imagePaths.push_back(image->path.str());
                else if (item)
                    insideTrim.push_back(item->overlapsTrim);
        });
        engine->settings().detach();
    }
    doctest::TempFolder folder;
    umessage report;
    bool result = false;
    bool userUnit = false, rotated = false, unequal = false, separated = false;
    int32_t pageCount = 0;
    std::vector<std::string> imagePaths;
    std::vector<bool> insideTrim;
};

} // namespace

TEST(CheckRun, PageBoxesOfThePagesElement) {
    struct Case {
        const char* what;
        std::string pagesEntries, pageEntries;
        std::vector<std::string> keys;
        std::vector<double> media, crop, trim;
    } cases[] = {
        {"only a MediaBox", "", "/MediaBox [0 0 200 100]", {"mediaBox"}, {0, 0, 200, 100}, {}, {}},
        {"CropBox inherited from the page tree",
         "/CropBox [10 10 110 60]",
         "/MediaBox [0 0 200 100]",
         {"cropBox", "mediaBox"},
         {0, 0, 200, 100},
         {10, 10, 100, 50},
         {}},
        {"the page's own boxes",
         "",
         "/MediaBox [0 0 200 100] /ArtBox [5 5 50 50] /TrimBox [20 10 180 90] "
         "/BleedBox [10 0 190 100]",
         {"artBox", "bleedBox", "mediaBox", "trimBox"},
         {0, 0, 200, 100},
         {},
         {20, 10, 160, 80}},
    };
    for (const Case& c : cases) {
        CheckedFile run(PagesPdf({Page{c.pageEntries, "0 g 1 1 5 5 re f"}}, c.pagesEntries));
        EXPECT_TRUE(run.result) << c.what;
        uint64_t count = 0;
        ASSERT_TRUE(run.report.value_count("pages", count)) << c.what;
        ASSERT_EQ(count, 1u) << c.what;
        const umessage page = run.report.message_at("pages", 0);
        std::vector<std::string> keys;
        for (const ustring& name : page.names())
            keys.push_back(name.str());
        EXPECT_EQ(keys, c.keys) << c.what;
        EXPECT_EQ(Box(page, "mediaBox"), c.media) << c.what;
        EXPECT_EQ(Box(page, "cropBox"), c.crop) << c.what;
        EXPECT_EQ(Box(page, "trimBox"), c.trim) << c.what;
        // The run also wrote the document facts and the verdict.
        EXPECT_TRUE(run.report.has_field("numPages")) << c.what;
        EXPECT_TRUE(run.report.has_field("structure")) << c.what;
        EXPECT_FALSE(run.report.bool_at_path_or("checkReport/hasFaults", true)) << c.what;
    }
}

TEST(CheckRun, FirstPassFacts) {
    const std::string a4 = "/MediaBox [0 0 595 842]";
    struct Case {
        const char* what;
        std::vector<std::string> pages;
        bool userUnit, rotated, unequal, separated;
    } cases[] = {
        {"equal pages", {a4, a4}, false, false, false, false},
        {"portrait then landscape", {a4, "/MediaBox [0 0 842 595]"}, false, false, true, false},
        {"equal size, Rotate 0 and 90", {a4, a4 + " /Rotate 90"}, false, true, true, false},
        {"a negative width is the same size",
         {a4, "/MediaBox [595 0 0 842]"},
         false,
         false,
         false,
         false},
        {"UserUnit 1", {a4 + " /UserUnit 1"}, false, false, false, false},
        {"UserUnit 2", {a4, a4 + " /UserUnit 2"}, true, false, false, false},
        {"SeparationInfo",
         {a4 + " /SeparationInfo << /Pages [] /DeviceColorant /Cyan >>"},
         false,
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        std::vector<Page> pages;
        for (const std::string& entries : c.pages)
            pages.push_back(Page{entries, ""});
        CheckedFile run(PagesPdf(pages));
        EXPECT_TRUE(run.result) << c.what;
        EXPECT_EQ(run.userUnit, c.userUnit) << c.what;
        EXPECT_EQ(run.rotated, c.rotated) << c.what;
        EXPECT_EQ(run.unequal, c.unequal) << c.what;
        EXPECT_EQ(run.separated, c.separated) << c.what;
        EXPECT_EQ(run.pageCount, int32_t(c.pages.size())) << c.what;
    }
}

TEST(CheckRun, ThirdPageIsWalkedUnderItsKeyPrefix) {
    const std::string image = "q 10 0 0 10 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q";
    CheckedFile run(PagesPdf({Page{"/MediaBox [0 0 200 100]", "0 g 1 1 5 5 re f"},
                              Page{"/MediaBox [0 0 200 100]", "0 g 1 1 5 5 re f"},
                              Page{"/MediaBox [0 0 200 100]", image}}));
    EXPECT_TRUE(run.result);
    ASSERT_EQ(run.imagePaths.size(), 1u);
    EXPECT_EQ(run.imagePaths[0].rfind("pages[2]:", 0), 0u) << run.imagePaths[0];
}

TEST(CheckRun, WithoutDestinationsItemsAreMeasuredAgainstThePagesOwnTrimBox) {
    // One square inside the trim box, one outside it but on the media box.
    CheckedFile run(PagesPdf({Page{"/MediaBox [0 0 200 100] /TrimBox [0 0 100 100]",
                                   "0 g 10 10 20 20 re f 150 10 20 20 re f"}}));
    EXPECT_TRUE(run.result);
    std::vector<bool> inside = run.insideTrim;
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<bool>{false, true}));
}

TEST(CheckRun, TheInkRenderStartsBeforeThePageWalkAndReachesTheReport) {
    // The walk of the first page waits until the render has drawn a page: a
    // render started after the walk would leave it waiting in vain. The
    // plates carry 400 % everywhere, which the report must show.
    class Plates : public SeparationSource {
      public:
        std::atomic<int> drawn{0};
        APDFLAPI::RenderStatus Render(const InkRenderJob&, int32_t,
                                      APDFLAPI::PageBoxRecord& outPage,
                                      APDFLAPI::Separations& outPlates) override {
            outPage = APDFLAPI::PageBoxRecord{0, 0, 200, 100};
            auto plate = std::make_shared<APDFLAPI::Image>();
            plate->width = plate->stride = 400;
            plate->height = 200;
            plate->channels = 1;
            plate->pixels.assign(400 * 200, 255);
            for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"})
                outPlates[name] = plate;
            ++drawn;
            return APDFLAPI::RenderStatus();
        }
    };
    testsupport::LogSinkGuard quiet(nullptr);
    doctest::TempFolder folder;
    auto doc = doctest::Open(folder.Write("in.pdf", runtest::SimplePdf(3)));
    ASSERT_TRUE(doc);
    runtest::Engine engine;
    engine->settings().setTables(&enginetest::CommittedTable(), &engine.standards);
    const WTicketT profile = runtest::Profile(R"({"mvs":{"checks":{
        "InkWeightTAC":{"sev":"fault","fault":330},"TACCouldntRenderPage":{"sev":"warn"}}}})");
    engine->settings().attach(profile);
    auto plates = std::make_shared<Plates>();
    bool walkWaitedInVain = false;
    int32_t renderedBeforeWalk = -1;
    ScopedCheckRunObserver observer({}, [&](AJobChecker& ioChecker, AnalysisOptions& ioOptions) {
        ioChecker.SetSeparationSource(plates);
        ioOptions.secondPassPage =
            [&, walk = ioOptions.secondPassPage](int32_t inPage, Rect2D& ioTrim, Rect2D& ioBleed) {
                if (inPage == 0) {
                    for (int waited = 0; plates->drawn == 0 && waited < 20000; ++waited)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    walkWaitedInVain = plates->drawn == 0;
                    renderedBeforeWalk = plates->drawn;
                }
                walk(inPage, ioTrim, ioBleed);
            };
    });
    umessage report;
    RunPreflight(*engine, *doc, report, true);
    engine->settings().detach();
    EXPECT_FALSE(walkWaitedInVain);
    EXPECT_GE(renderedBeforeWalk, 1);
    EXPECT_EQ(plates->drawn, 3);
    std::vector<std::string> keys;
    umessage entry;
    for (uint64_t i = 0; report.get_message_at("problems", i, entry); ++i)
        keys.push_back(entry.what().str());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "InkWeightTAC"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "TACCouldntRenderPage"), keys.end());
}

TEST(CheckRun, LockedDamagedAndMissingFilesEndWithTheirException) {
    const std::string encrypted = enginetest::SourcePath("tests/data/encrypted/rc4-128.pdf");
    doctest::TempFolder folder;
    const std::string text = folder.Write("notes.pdf", "this is not a PDF file\n");
    // Files whose run fails a check inside the library: the report gives a
    // sentence, the log the check's own text.
    const std::string unreadable =
        "The PDF file could not be read: it is damaged or holds data the program does not "
        "support.";
    const struct {
        const char* name;
        std::vector<std::string> objects;
        const char* check; // the library's own text, found in the log
    } damaged[] = {
        {"no-pages.pdf", {"<< /Type /Catalog >>"}, "FetchDictWithKey( \"Pages\""},
        {"root-array.pdf", {"[1 2]"}, "IsDict( \"Catalog\" )"},
        {"no-media-box.pdf",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R >>"},
         "Invalid Page Dictionary (error: !( FetchInheritedElement"},
    };
    struct Case {
        const char* what;
        std::string file, context;
        bool checked;
        bool locked;
        std::string exception; // empty: any text
        const char* logged = nullptr;
    };
    std::vector<Case> cases = {
        {"right password", encrypted, R"({"password":"user"})", true, false, ""},
        {"no password", encrypted, "{}", false, true, ""},
        {"wrong password", encrypted, R"({"password":"wrong"})", false, true, ""},
        {"not a PDF", text, "{}", false, false, ""},
        {"no such file", folder.Path("missing.pdf"), "{}", false, false, ""},
    };
    for (const auto& d : damaged)
        cases.push_back({d.name, folder.Write(d.name, pagetest::MakePdf(d.objects)), "{}", false,
                         false, unreadable, d.check});
    for (const Case& c : cases) {
        std::ostringstream log;
        testsupport::LogSinkGuard quiet(&log);
        runtest::Engine engine(c.context);
        umessage report = enginetest::Record(R"({"stale":1})");
        const bool result =
            engine->checkFile(UFileSpecCore(c.file.c_str()), runtest::Profile("{}"), report, true);
        EXPECT_EQ(result, c.checked) << c.what;
        EXPECT_FALSE(report.has_field("stale")) << c.what;
        EXPECT_FALSE(engine->settings().isBound()) << c.what;
        if (c.checked) {
            EXPECT_FALSE(report.has_field("exception")) << c.what;
            EXPECT_EQ(Box(report.message_at("pages", 0), "mediaBox"),
                      (std::vector<double>{0, 0, 612, 792}))
                << c.what;
            continue;
        }
        ustring exception;
        EXPECT_TRUE(report.get_string("exception", 0, exception)) << c.what;
        EXPECT_FALSE(exception.empty()) << c.what;
        if (!c.exception.empty()) {
            EXPECT_EQ(exception.str(), c.exception) << c.what;
        }
        if (c.logged != nullptr) {
            EXPECT_NE(log.str().find(c.logged), std::string::npos) << c.what << "\n" << log.str();
        }
        if (c.locked) {
            EXPECT_EQ(exception,
                      "The document is encrypted and has not been unlocked with its password.")
                << c.what;
            EXPECT_TRUE(report.bool_at_path_or("locked", false)) << c.what;
            EXPECT_EQ(report.size(), 2u) << c.what;
        } else {
            EXPECT_EQ(report.size(), 1u) << c.what;
        }
    }
}

TEST(CheckRun, CancelledRunStopsWithoutAnException) {
    testsupport::LogSinkGuard quiet(nullptr);
    doctest::TempFolder folder;
    const std::string file = folder.Write("many.pdf", runtest::SimplePdf(400));
    runtest::Engine engine;
    umessage report;
    std::atomic<bool> interrupted{false};
    std::atomic<bool> go{false};
    std::atomic<bool> finished{false};
    boost::thread worker([&] {
        // The job is cancelled while it runs: interruption is requested
        // before the first page is reached.
        while (!go)
            boost::this_thread::yield();
        try {
            engine->checkFile(UFileSpecCore(file.c_str()), runtest::Profile("{}"), report, true);
            finished = true;
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    worker.interrupt();
    go = true;
    worker.join();
    EXPECT_TRUE(interrupted);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(report.has_field("exception"));
    // It stopped at the first page, before the page's boxes were written.
    EXPECT_FALSE(report.has_field("pages"));
    EXPECT_FALSE(report.has_field("checkReport"));
    EXPECT_FALSE(engine->settings().isBound());
}

namespace {

// The processes whose parent is this one, zombies included.
int ChildProcesses() {
    const std::string self = std::to_string(::getpid());
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const size_t close = stat.rfind(')');
        std::istringstream rest(close == std::string::npos ? "" : stat.substr(close + 1));
        std::string state, parent;
        if (rest >> state >> parent && parent == self)
            ++count;
    }
    return count;
}

// The renderers' folders of this process: in its temporary folder, and its
// plate folders on the memory file system.
std::vector<std::string> RenderFolders() {
    std::vector<std::string> found;
    UFileSpecCore temporary;
    if (UFileSpecCore::temporary_folder(temporary))
        for (const UFileSpecCore& child : temporary.children())
            if (child.name().starts_with("render"))
                found.push_back(child.native_path());
    std::error_code error;
    const std::string prefix = APDFLAPI::MemoryFolderPrefix();
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path().string());
    return found;
}

} // namespace

TEST(CheckRun, CancelledDuringThePageWalkLeavesNoRendererBehind) {
    // 50 pages with enough content that the page walk outlasts the
    // renderer's start; the ink-weight check is on by default, so the run
    // renders its separations beside the walk.
    std::string content = "0.2 0.4 0.1 0 k ";
    for (int i = 0; i < 4000; ++i)
        content += std::to_string(i % 500) + " " + std::to_string(i % 800) + " 40 20 re f ";
    testsupport::LogSinkGuard quiet(nullptr);
    doctest::TempFolder folder;
    const std::string file = folder.Write(
        "walk.pdf", runtest::PagesPdf(std::vector<runtest::Page>(50, runtest::Page{"", content}),
                                      "/MediaBox [0 0 595 842]"));
    ASSERT_EQ(ChildProcesses(), 0);
    runtest::Engine engine;
    // The committed descriptions: the ink-weight check's default is on.
    engine->settings().setTables(&enginetest::CommittedTable(), &engine.standards);
    umessage report;
    std::atomic<bool> interrupted{false}, finished{false};
    boost::thread worker([&] {
        try {
            engine->checkFile(
                UFileSpecCore(file.c_str()),
                runtest::Profile(R"({"mvs":{"checks":{"InkWeightTAC":{"sev":"warn"}}}})"), report,
                true);
            finished = true;
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    // Cancelled once the renderer runs: the walk has begun.
    while (ChildProcesses() == 0 && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.interrupt();
    // The run's checker joins its render thread before the run returns.
    worker.join();
    EXPECT_TRUE(interrupted);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(report.has_field("checkReport"));
    EXPECT_EQ(ChildProcesses(), 0);
    EXPECT_EQ(RenderFolders(), std::vector<std::string>());
}

namespace {

// The rendered texts of the report's records of the key, with their
// severities.
std::vector<std::pair<std::string, std::string>> RecordsOf(const umessage& inReport,
                                                           const char* inKey) {
    std::vector<std::pair<std::string, std::string>> out;
    umessage entry;
    for (uint64_t i = 0; inReport.get_message_at("problems", i, entry); ++i) {
        if (entry.what() != inKey)
            continue;
        ustring text;
        umessage composed;
        if (!entry.get_string("desc", 0, text) && entry.get_message_at("desc", 0, composed))
            text = ucomposed_string::from_umessage(&composed).render(
                [](const ustring& inPart) { return inPart; });
        out.emplace_back(entry.string_value("sev").str(), text.str());
    }
    return out;
}

// Two pages: page 1 paints a square, page 2 runs inContent over the
// resources inResources; the objects from 7 on follow.
std::string TwoPagePdf(const std::string& inContent, const std::string& inResources,
                       const std::vector<std::string>& inObjects) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 100] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 4 0 R >>",
        testpdf::StreamObject("", "0 0 0 1 k 10 10 20 20 re f"),
        "<< /Type /Page /Parent 2 0 R /Resources << " + inResources + " >> /Contents 6 0 R >>",
        inContent,
    };
    objects.insert(objects.end(), inObjects.begin(), inObjects.end());
    return testpdf::BuildPdf(objects);
}

// One page whose catalog (object 1) lies in object stream 5, whose data
// goes on with blanks past the small limit.
std::string CatalogInCutObjectStream() {
    xreftest::PdfBuilder b;
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 4 0 R >>");
    b.Obj(4, testpdf::StreamObject("", "0 0 0 1 k 1 1 5 5 re f"));
    const std::string objects = "1 0 ";
    const std::string data =
        testsupport::Deflate(objects + "<< /Type /Catalog /Pages 2 0 R >>\n" +
                             std::string(size_t(2 * testsupport::SmallLimitDocument::kLimit), ' '));
    b.Obj(5, testpdf::StreamObject("/Type /ObjStm /N 1 /First " + std::to_string(objects.size()) +
                                       " /Filter /FlateDecode",
                                   data));
    const int64_t xref = b.Pos();
    b.XRefStream(6,
                 {{0, 0, 65535},
                  {2, 5, 0},
                  {1, b.mOffsets[2], 0},
                  {1, b.mOffsets[3], 0},
                  {1, b.mOffsets[4], 0},
                  {1, b.mOffsets[5], 0},
                  {1, xref, 0}},
                 {1, 4, 2}, "/Size 7 /Root 1 0 R");
    b.StartXRef(xref);
    return b.mOut;
}

} // namespace

// Stream data that decodes past the document's size limit is cut where the
// limit lies: the checks read only its first part (a DeviceRGB fill after
// the cut goes unseen). Each such stream the run read is the fault
// "PDFLibFailed" naming its object and page, whatever the profile says of
// the key, and the verdict has faults; a route of each kind: a page's
// content, a form's, a tiling pattern's, an image's samples, a font
// program, a Type 3 glyph's procedure, an inline image's data and, read for
// the document as it opens, an object stream. (The limit is small here; the
// program's is at least 256 MB.)
TEST(CheckRun, DataCutAtTheSizeLimitIsAFaultNamingWhatWasCut) {
    using testsupport::Deflate;
    using testsupport::SmallLimitDocument;
    const std::string blanks(size_t(2 * SmallLimitDocument::kLimit), ' ');
    const std::string zeros(size_t(2 * SmallLimitDocument::kLimit), '\0');
    const std::string cutContent =
        Deflate("0 0 0 1 k 10 10 20 20 re f\n" + blanks + "\n1 0 0 rg 40 10 20 20 re f\n");
    const auto flate = [](const std::string& inDict, const std::string& inData) {
        return testpdf::StreamObject(inDict + " /Filter /FlateDecode", inData);
    };
    const std::string limit = std::to_string(SmallLimitDocument::kLimit);
    const auto object = [&](int inObject) {
        return "Object " + std::to_string(inObject) +
               " of page 2 could not be read in full: its decoded data passes the size limit of " +
               limit + " bytes.";
    };
    struct Case {
        const char* what;
        std::string pdf;
        std::vector<std::string> expected;
    } cases[] = {
        {"a page's content", TwoPagePdf(flate("", cutContent), "", {}), {object(6)}},
        {"a form's content",
         TwoPagePdf(testpdf::StreamObject("", "/Fm1 Do"), "/XObject << /Fm1 7 0 R >>",
                    {flate("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", cutContent)}),
         {object(7)}},
        {"a tiling pattern's content",
         TwoPagePdf(testpdf::StreamObject("", "/Pattern cs /P1 scn 0 0 50 50 re f"),
                    "/Pattern << /P1 7 0 R >>",
                    {flate("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1"
                           " /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
                           cutContent)}),
         {object(7)}},
        {"an image's samples",
         TwoPagePdf(testpdf::StreamObject("", "q 50 0 0 50 0 0 cm /Im1 Do Q"),
                    "/XObject << /Im1 7 0 R >>",
                    {flate("/Type /XObject /Subtype /Image /Width 1024 /Height 2048"
                           " /ColorSpace /DeviceGray /BitsPerComponent 8",
                           Deflate(zeros))}),
         {object(7)}},
        {"a font program",
         TwoPagePdf(testpdf::StreamObject("", "BT /F1 12 Tf 10 10 Td (A) Tj ET"),
                    "/Font << /F1 7 0 R >>",
                    {"<< /Type /Font /Subtype /TrueType /BaseFont /Cut /FirstChar 65 /LastChar 65"
                     " /Widths [500] /FontDescriptor 8 0 R >>",
                     "<< /Type /FontDescriptor /FontName /Cut /Flags 32 /FontBBox [0 0 1000 1000]"
                     " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80"
                     " /FontFile2 9 0 R >>",
                     flate("", Deflate(zeros))}),
         {object(9)}},
        {"a Type 3 glyph's procedure",
         TwoPagePdf(testpdf::StreamObject("", "BT /F1 12 Tf 10 10 Td (A) Tj ET"),
                    "/Font << /F1 7 0 R >>",
                    {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1]"
                     " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 8 0 R >>"
                     " /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65"
                     " /Widths [1000] >>",
                     flate("", cutContent)}),
         {object(8)}},
        {"an inline image's data",
         TwoPagePdf(testpdf::StreamObject("", "q 50 0 0 50 0 0 cm BI /W 1024 /H 2048 /BPC 8"
                                              " /CS /G /F /Fl ID " +
                                                  Deflate(zeros) + "\nEI Q"),
                    "", {}),
         {"An inline image of page 2 could not be read in full: its decoded data passes the "
          "size limit of " +
          limit + " bytes."}},
        {"an object stream, read as the file opens",
         CatalogInCutObjectStream(),
         {"Object 5 could not be read in full: its decoded data passes the size limit of " + limit +
          " bytes."}},
        {"nothing cut",
         TwoPagePdf(testpdf::StreamObject("", "0 0 0 1 k 1 1 5 5 re f"), "", {}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogSinkGuard quiet(nullptr);
        doctest::TempFolder folder;
        auto doc = std::make_shared<SmallLimitDocument>();
        ASSERT_TRUE(doc->OpenDoc(UFileSpecCore(folder.Write("in.pdf", c.pdf).c_str())));
        runtest::Engine engine;
        engine->settings().setTables(&enginetest::CommittedTable(), &engine.standards);
        // The profile would ignore the key: a cut is a fault all the same.
        const WTicketT profile = runtest::Profile(R"({"mvs":{"checks":{
            "PDFLibFailed":{"sev":"ignore"},"DeviceRGBColourSpaceUsed":{"sev":"fault"},
            "PDFMultiPage":{"sev":"ignore"},
            "InkWeightTAC":{"sev":"ignore"},"InkWeightShadow":{"sev":"ignore"},
            "EmptyBleedArea":{"sev":"ignore"}}}})");
        engine->settings().attach(profile);
        umessage report;
        RunPreflight(*engine, *doc, report, true);
        engine->settings().detach();
        ASSERT_FALSE(report.has_field("exception")) << report.string_value("exception").str();
        std::vector<std::pair<std::string, std::string>> expected;
        for (const std::string& text : c.expected)
            expected.emplace_back("fault", text);
        EXPECT_EQ(RecordsOf(report, "PDFLibFailed"), expected);
        EXPECT_TRUE(RecordsOf(report, "DeviceRGBColourSpaceUsed").empty());
        std::string faults;
        umessage entry;
        for (uint64_t i = 0; report.get_message_at("problems", i, entry); ++i)
            if (entry.string_value("sev") == "fault")
                faults += entry.what().str() + " ";
        EXPECT_EQ(report.bool_at_path_or("checkReport/hasFaults", false), !c.expected.empty())
            << faults;
    }
}

// A stream without a usable Length, whose end the structure of the file
// told, is a repair of the file reported under "PDFLibFailed" with its
// object and page: a note when its data was kept whole, so that the verdict
// stays what the rest makes it; a fault whatever the profile says when the
// file holds no end of its data, which may then be lost. Keywords inside the
// data do not end it: the DeviceRGB fill after them is seen.
TEST(CheckRun, StreamsWhoseEndTheFileToldAreRepairs) {
    const std::string rgb = "1 0 0 rg 40 10 20 20 re f";
    const std::string keywords =
        "/Span << /ActualText (x\nendstream\nendobj\n7 0 obj\n) >> BDC EMC\n";
    const std::string wrongLength =
        TwoPagePdf("<< /Length 3 >>\nstream\n" + keywords + rgb + "\nendstream", "", {});
    // The file ends inside the data of page 2's content, with no table.
    const std::string whole = TwoPagePdf("<< >>\nstream\n% endstream\n" + rgb, "", {});
    const std::string cut = whole.substr(0, whole.find(rgb) + rgb.size()) + "\n";
    struct Case {
        const char* what;
        std::string pdf;
        std::vector<std::pair<std::string, std::string>> expected;
        bool faults;
    } cases[] = {
        {"a wrong Length, keywords at line starts in a string",
         wrongLength,
         {{"note", "The file was repaired: object 6 of page 2 had no usable length, and the end "
                   "of its data was taken from the structure of the file."}},
         false},
        {"a cut file",
         cut,
         {{"fault", "Object 6 of page 2 may be incomplete: the file holds no end of its data, "
                    "which was read up to where the object ends."}},
         true},
        {"a usable Length",
         TwoPagePdf(testpdf::StreamObject("", keywords + rgb), "", {}),
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogSinkGuard quiet(nullptr);
        doctest::TempFolder folder;
        auto doc = doctest::Open(folder.Write("in.pdf", c.pdf));
        ASSERT_TRUE(doc);
        runtest::Engine engine;
        engine->settings().setTables(&enginetest::CommittedTable(), &engine.standards);
        // The profile would ignore the key: data that may be lost is a
        // fault all the same.
        const WTicketT profile = runtest::Profile(R"({"mvs":{"checks":{
            "PDFLibFailed":{"sev":"ignore"},"DeviceRGBColourSpaceUsed":{"sev":"warn"},
            "PDFMultiPage":{"sev":"ignore"},
            "InkWeightTAC":{"sev":"ignore"},"InkWeightShadow":{"sev":"ignore"},
            "EmptyBleedArea":{"sev":"ignore"}}}})");
        engine->settings().attach(profile);
        umessage report;
        RunPreflight(*engine, *doc, report, true);
        engine->settings().detach();
        ASSERT_FALSE(report.has_field("exception")) << report.string_value("exception").str();
        EXPECT_EQ(RecordsOf(report, "PDFLibFailed"), c.expected);
        EXPECT_FALSE(RecordsOf(report, "DeviceRGBColourSpaceUsed").empty());
        std::string faults;
        umessage entry;
        for (uint64_t i = 0; report.get_message_at("problems", i, entry); ++i)
            if (entry.string_value("sev") == "fault")
                faults += entry.what().str() + " ";
        EXPECT_EQ(report.bool_at_path_or("checkReport/hasFaults", false), c.faults) << faults;
    }
}

} // namespace check_run_test
