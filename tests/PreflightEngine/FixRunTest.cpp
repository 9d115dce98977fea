// The fix run: the fixed copy under the input's name in the output folder,
// the printer marks, the transparency flattening and a re-check that fails.
#include "Runs/FixRun.h"
#include "../Folmarin/document_fixture.h"
#include "APDFLAPI/RenderProcess.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"
#include "IO/LPdfPDFStream.h"
#include "Output/PrinterMarks.h"
#include "RunTestSupport.h"
#include "Settings/RunSupport.h"
#include "filter_bytes.h"
#include "log_sink_guard.h"
#include "small_limit_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace fix_run_test {

using doctest::PageText;

namespace {

std::vector<std::string> FilesIn(const std::string& inFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(inFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

size_t TemporaryFiles() {
    UFileSpecCore folder;
    EXPECT_TRUE(UFileSpecCore::temporary_folder(folder));
    return folder.children().size();
}

// A page of 200 x 100 with a trim box inside, as an ad would come.
std::string AdPdf() {
    return runtest::PagesPdf({runtest::Page{"/MediaBox [0 0 240 140] /TrimBox [20 20 220 120]",
                                            "0 0 1 rg 30 30 20 20 re f"}});
}

struct FixRun {
    FixRun(const std::string& inInput, const std::string& inOutputFolder,
           const std::string& inProfile, const std::string& inContext = "{}") {
        runtest::Engine engine(inContext);
        result = engine->fixFile(UFileSpecCore(inInput.c_str()), runtest::Profile(inProfile),
                                 UFileSpecCore(inOutputFolder.c_str()), report);
        bound = engine->settings().isBound();
    }
    umessage report;
    bool result = false;
    bool bound = true;
};

} // namespace

TEST(FixRun, FixedCopyTakesTheInputsNameInTheOutputFolder) {
    testsupport::LogSinkGuard quiet(nullptr);
    for (const bool inPlace : {false, true}) {
        doctest::TempFolder folder;
        const std::string outputFolder = inPlace ? folder.Root() : folder.Root() + "/out";
        std::filesystem::create_directories(outputFolder);
        const std::string input = folder.Write("ad.pdf", AdPdf());
        FixRun run(input, outputFolder, "{}");
        const std::string output = outputFolder + "/ad.pdf";
        EXPECT_TRUE(run.result) << inPlace;
        EXPECT_FALSE(run.bound) << inPlace;
        EXPECT_FALSE(run.report.has_field("exception")) << inPlace;
        EXPECT_EQ(run.report.string_value("fixedMedia"), ustring(output.c_str())) << inPlace;
        // The re-check of the copy wrote its report.
        EXPECT_EQ(run.report.message_at("pages", 0).has_field("trimBox"), true) << inPlace;
        EXPECT_TRUE(run.report.has_field("checkReport")) << inPlace;
        // Nothing but the copy is left in the output folder (and, in place,
        // the copy has replaced the input).
        EXPECT_EQ(FilesIn(outputFolder), std::vector<std::string>{"ad.pdf"}) << inPlace;
        auto doc = doctest::Open(output);
        ASSERT_TRUE(doc) << inPlace;
        EXPECT_EQ(doc->GetCatalog()->GetPageCount(), 1) << inPlace;
        EXPECT_NE(PageText(*doc, 0).find("30 30 20 20 re"), std::string::npos) << inPlace;
    }
}

TEST(FixRun, PrinterMarks) {
    // A size without an offset: the destinations do not ask for marks.
    const std::string withSize = R"("destinations":[{"printerMarkSize":12}])";
    const std::string earlierMarks = R"("previous_report":{"details":{"printerMarksSize":3}})";
    const auto checks = [](const std::string& inKey) {
        return R"("mvs":{"checks":{")" + inKey + R"(":{"sev":"warn","fix":1}}})";
    };
    struct Case {
        const char* what;
        std::string profile;
        bool markedInput;
        bool marked;
    } cases[] = {
        {"earlier marks, no setting", "{" + withSize + "," + earlierMarks + "}", false, true},
        {"marks not set to be fixed", "{" + withSize + "," + checks("PrinterMarksNotSet") + "}",
         false, true},
        {"a size alone adds nothing", "{" + withSize + "}", false, false},
        {"destinations asking for marks",
         R"({"destinations":[{"printerMarkSize":12,"printerMarkOffset":6}]})", false, true},
        {"detected marks to be fixed", "{" + checks("PrinterMarksDetected") + "}", true, false},
        {"detected marks kept", "{}", true, true},
    };
    for (const Case& c : cases) {
        testsupport::LogSinkGuard quiet(nullptr);
        doctest::TempFolder folder;
        std::filesystem::create_directories(folder.Root() + "/out");
        std::string input = folder.Write("ad.pdf", AdPdf());
        if (c.markedInput) {
            auto doc = doctest::Open(input);
            ASSERT_TRUE(doc);
            AddPrinterMarks(PrinterMarkSettings{"process", 6, 12, nullptr}, *doc, "ad");
            input = folder.Path("marked/ad.pdf");
            std::filesystem::create_directories(folder.Path("marked"));
            ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(input.c_str())));
        }
        FixRun run(input, folder.Root() + "/out", c.profile);
        EXPECT_TRUE(run.result) << c.what;
        auto doc = doctest::Open(folder.Root() + "/out/ad.pdf");
        ASSERT_TRUE(doc) << c.what;
        // The job name the marks print is the input's name without
        // extension.
        EXPECT_EQ(PageText(*doc, 0).find("(ad) Tj") != std::string::npos, c.marked) << c.what;
    }
}

TEST(FixRun, TransparencyFlattening) {
    const std::string transparency = R"({"previous_report":{"problems":[{"what":"Transparency",)";
    struct Case {
        const char* what;
        std::string profile;
        std::string renderer;
        bool warned;
        bool flattened;
    } cases[] = {
        {"flattened", transparency + R"("fix":[1]}]}})", "/usr/bin/gs", false, true},
        {"flattening fails", transparency + R"("fix":[1]}]}})", "/bin/false", true, false},
        {"not to be fixed", transparency + R"("sev":3}]}})", "/bin/false", false, false},
        {"no previous report", "{}", "/bin/false", false, false},
    };
    for (const Case& c : cases) {
        doctest::TempFolder folder;
        std::filesystem::create_directories(folder.Root() + "/out");
        const std::string input = folder.Write("ad.pdf", AdPdf());
        const size_t temporaryBefore = TemporaryFiles();
        std::ostringstream log;
        APDFLAPI::SetRendererProgram(c.renderer);
        FixRun run = [&] {
            testsupport::LogSinkGuard capture(&log);
            return FixRun(input, folder.Root() + "/out", c.profile);
        }();
        APDFLAPI::SetRendererProgram("/usr/bin/gs");
        EXPECT_TRUE(run.result) << c.what;
        EXPECT_FALSE(run.report.has_field("exception")) << c.what;
        EXPECT_EQ(log.str().find("not flattened") != std::string::npos, c.warned) << c.what << "\n"
                                                                                  << log.str();
        // The fixed copy comes from the flattened file only when there was
        // one, and that file does not outlive the run.
        const std::string output = doctest::ReadFile(folder.Root() + "/out/ad.pdf");
        EXPECT_EQ(output.find("Ghostscript") != std::string::npos, c.flattened) << c.what;
        EXPECT_EQ(TemporaryFiles(), temporaryBefore) << c.what;
    }
}

// The title made from the file's name is the input's, also when the fixes
// work on a flattened copy in the temporary folder.
TEST(FixRun, TitleComesFromTheInputsName) {
    const std::string titleFix = R"("mvs":{"checks":{"PDFTitleAbsent":{"sev":"warn","fix":1}}})";
    const std::string transparency =
        R"("previous_report":{"problems":[{"what":"Transparency","fix":[1]}]})";
    for (const bool flattened : {false, true}) {
        testsupport::LogSinkGuard quiet(nullptr);
        doctest::TempFolder folder;
        std::filesystem::create_directories(folder.Root() + "/out");
        const std::string input = folder.Write("ad_12.final.pdf", AdPdf());
        FixRun run(input, folder.Root() + "/out",
                   "{" + titleFix + (flattened ? "," + transparency : "") + "}");
        EXPECT_TRUE(run.result) << flattened;
        auto doc = doctest::Open(folder.Root() + "/out/ad_12.final.pdf");
        ASSERT_TRUE(doc) << flattened;
        StPdfElement info;
        ASSERT_TRUE(doc->FetchInfoDict(info) && info.isDict()) << flattened;
        ustring title;
        EXPECT_TRUE(info.getDict()->FetchTextStringWithKey("Title", title)) << flattened;
        EXPECT_EQ(title.str(), "ad_12.final") << flattened;
    }
}

// A TrimBox or BleedBox that is no rectangle counts as missing in the
// check, the fixes and the re-check: the runs complete and the report of
// the re-check leaves the damaged box out.
TEST(FixRun, DamagedTrimOrBleedBoxCountsAsMissing) {
    // The print area is the damaged box's kind: the trim box (PV 1) or the
    // bleed box (PV 0).
    const auto fixes = [](bool inTrim) {
        return std::string(R"({"mvs":{"checks":{"MissingTrimBox":{"sev":"warn","fix":1},)") +
               R"("OutOfPrintArea":{"sev":"warn","fix":1,"PV":)" + (inTrim ? "1" : "0") +
               R"(}}},"previous_report":{"problems":[{"what":"OutOfPrintArea","fix":[1]}]}})";
    };
    struct Case {
        const char* what;
        std::string box;
        const char* damaged;
    } cases[] = {
        {"trim box with a string", "/TrimBox [0 0 (x) 5]", "trimBox"},
        {"bleed box with a string", "/BleedBox [0 0 (x) 5]", "bleedBox"},
        {"trim box of three numbers", "/TrimBox [0 0 5]", "trimBox"},
    };
    for (const Case& c : cases) {
        for (const std::string& profile :
             {std::string("{}"), fixes(std::string(c.damaged) == "trimBox")}) {
            SCOPED_TRACE(std::string(c.what) + " " + profile);
            testsupport::LogSinkGuard quiet(nullptr);
            doctest::TempFolder folder;
            std::filesystem::create_directories(folder.Root() + "/out");
            const std::string input = folder.Write(
                "ad.pdf", runtest::PagesPdf({runtest::Page{"/MediaBox [0 0 240 140] " + c.box,
                                                           "0 0 1 rg 30 30 20 20 re f"}}));
            umessage checked;
            {
                runtest::Engine engine;
                // The verdict depends on the findings; the run must complete.
                engine->checkFile(UFileSpecCore(input.c_str()), runtest::Profile(profile), checked,
                                  true);
            }
            EXPECT_FALSE(checked.has_field("exception")) << checked.one_line().str();
            EXPECT_FALSE(checked.message_at("pages", 0).has_field(c.damaged));

            FixRun run(input, folder.Root() + "/out", profile);
            EXPECT_TRUE(run.result);
            EXPECT_FALSE(run.report.has_field("exception")) << run.report.one_line().str();
            EXPECT_TRUE(run.report.has_field("checkReport"));
            auto doc = doctest::Open(folder.Root() + "/out/ad.pdf");
            ASSERT_TRUE(doc);
            EXPECT_NE(PageText(*doc, 0).find("30 30 20 20 re"), std::string::npos);
        }
    }
}

TEST(FixRun, FailedRecheckKeepsTheFixedMedia) {
    std::ostringstream log;
    testsupport::LogSinkGuard quiet(&log);
    doctest::TempFolder folder;
    std::filesystem::create_directories(folder.Root() + "/out");
    // The damaged form lies in a tiling pattern's resources: the fixes do
    // not walk patterns, the content walk of the re-check meets it.
    const std::string input = folder.Write(
        "ad.pdf",
        testpdf::BuildPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 140] /Resources << /Pattern << /P0 "
             "5 0 R >> >> /Contents 4 0 R >>",
             testpdf::StreamObject("", "/Pattern cs /P0 scn 0 0 240 140 re f"),
             testpdf::StreamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                   "/XStep 10 /YStep 10 /Resources << /XObject << /Fm0 << "
                                   "/Subtype /Form >> >> >>",
                                   "/Fm0 Do")}));
    FixRun run(input, folder.Root() + "/out", "{}");
    const std::string output = folder.Root() + "/out/ad.pdf";
    EXPECT_FALSE(run.result);
    EXPECT_FALSE(run.bound);
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(run.report.names(), (std::vector<ustring>{"exception", "fixedMedia"}));
    EXPECT_EQ(run.report.string_value("fixedMedia"), ustring(output.c_str()));
    // The report gives a sentence for the failed check inside the library,
    // the log the library's own text about the form.
    EXPECT_EQ(run.report.string_value("exception").str(),
              "The PDF file could not be read: it is damaged or holds data the program does not "
              "support.");
    EXPECT_NE(log.str().find("Form"), std::string::npos) << log.str();
}

TEST(FixRun, FailureBeforeTheCopyReportsOnlyTheException) {
    testsupport::LogSinkGuard quiet(nullptr);
    doctest::TempFolder folder;
    std::filesystem::create_directories(folder.Root() + "/out");
    const std::string encrypted = enginetest::SourcePath("tests/data/encrypted/rc4-128.pdf");
    struct Case {
        const char* what;
        std::string input, outputFolder;
        bool locked;
    } cases[] = {
        {"locked input", encrypted, folder.Root() + "/out", true},
        {"not a PDF", folder.Write("notes.pdf", "no PDF\n"), folder.Root() + "/out", false},
        {"no output folder", folder.Write("ad.pdf", AdPdf()), folder.Root() + "/missing", false},
    };
    for (const Case& c : cases) {
        FixRun run(c.input, c.outputFolder, "{}");
        EXPECT_FALSE(run.result) << c.what;
        EXPECT_TRUE(run.report.has_field("exception")) << c.what;
        EXPECT_FALSE(run.report.has_field("fixedMedia")) << c.what;
        EXPECT_EQ(run.report.has_field("locked"), c.locked) << c.what;
        EXPECT_EQ(FilesIn(folder.Root() + "/out"), std::vector<std::string>{}) << c.what;
    }
}

// A fix that could not be completed is a warning of the fix report: a
// spread that cannot be split (the document has two pages), beside a run
// whose fixes all completed.
TEST(FixRun, UnfinishedFixesAreWarningsOfTheReport) {
    testsupport::LogSinkGuard quiet(nullptr);
    const std::string spread = R"({"previous_report":{"problems":[{"what":"DoublePageSpread",)"
                               R"("fix":[1]}]}})";
    const runtest::Page page{"/MediaBox [0 0 1000 500]", "0 0 1 rg 30 30 20 20 re f"};
    struct Case {
        const char* what;
        std::string pdf, profile;
        std::vector<std::string> warnings;
    } cases[] = {
        {"two pages",
         runtest::PagesPdf({page, page}),
         spread,
         {"DoublePageSpread: not split: the document has 2 pages, the split needs exactly one"}},
        {"one page", runtest::PagesPdf({page}), spread, {}},
    };
    for (const Case& c : cases) {
        doctest::TempFolder folder;
        std::filesystem::create_directories(folder.Root() + "/out");
        FixRun run(folder.Write("ad.pdf", c.pdf), folder.Root() + "/out", c.profile);
        EXPECT_TRUE(std::filesystem::exists(folder.Root() + "/out/ad.pdf")) << c.what;
        std::vector<std::string> warnings;
        ustring text;
        for (uint64_t i = 0; run.report.get_string("fix_warnings", i, text); ++i)
            warnings.push_back(text.str());
        EXPECT_EQ(warnings, c.warnings) << c.what;
    }
}

// Printer marks are added and removed page by page: a page whose content
// was cut at the decoded-size limit keeps its content and resources, and the
// fix fails for that page alone; the pages before and after it get their
// marks, or lose them. (What the marks do to the cut page's boxes:
// PrinterMarksTest.)
TEST(FixRun, PrinterMarksGoPastAPageWhoseContentWasCut) {
    using testsupport::SmallLimitDocument;
    const std::string marked =
        "0 0 1 rg 30 30 20 20 re f /MaravelPrinterMarks BMC 0 g 1 1 2 2 re f EMC";
    const std::string cut = testsupport::Deflate(
        marked + "\n" + std::string(size_t(2 * SmallLimitDocument::kLimit), ' ') + "\n0 g\n");
    const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 140] /TrimBox [20 20 220 120]"
        " /Resources << >> /Contents ";
    const std::string pdf = testpdf::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
        page + "4 0 R >>",
        testpdf::StreamObject("", marked),
        page + "6 0 R >>",
        testpdf::StreamObject("/Filter /FlateDecode", cut),
        page + "8 0 R >>",
        testpdf::StreamObject("", marked),
    });
    struct Case {
        const char* what;
        std::string profile;
        bool marks; // the pages other than the cut one end with marks
    } cases[] = {
        {"marks added", R"({"destinations":[{"printerMarkSize":12,"printerMarkOffset":6}]})", true},
        {"marks removed", R"({"mvs":{"checks":{"PrinterMarksDetected":{"sev":"warn","fix":1}}}})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogSinkGuard quiet(nullptr);
        doctest::TempFolder folder;
        auto doc = std::make_shared<SmallLimitDocument>();
        ASSERT_TRUE(doc->OpenDoc(UFileSpecCore(folder.Write("ad.pdf", pdf).c_str())));
        runtest::Engine engine;
        std::vector<std::string> unfinished;
        {
            // The list keeps a pointer to the profile: it lives for the run.
            const WTicketT profile = runtest::Profile(c.profile);
            SettingsBinding binding(engine->settings(), profile, SettingsBinding::kRun);
            EXPECT_FALSE(ApplyFixes(*engine, *doc, "ad", &unfinished));
        }
        EXPECT_EQ(unfinished,
                  std::vector<std::string>{
                      "PrinterMarks: page 2: object 6 left as it is: its decoded data passes the "
                      "size limit of " +
                      std::to_string(SmallLimitDocument::kLimit) + " bytes"});

        ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(folder.Path("out.pdf").c_str())));
        auto saved = doctest::Open(folder.Path("out.pdf"));
        ASSERT_TRUE(saved);
        for (int32_t i : {0, 2}) {
            const std::string text = PageText(*saved, i);
            EXPECT_EQ(text.find("MaravelPrinterMarks") != std::string::npos, c.marks) << text;
            EXPECT_EQ(text.find("(ad) Tj") != std::string::npos, c.marks) << text;
            EXPECT_NE(text.find("30 30 20 20 re"), std::string::npos) << text;
        }
        // The cut page as it was: its content object with its bytes, no
        // font in its resources.
        const TPdfElement<LPdfDict> cutPage = saved->GetCatalog()->GetPageAt(1)->GetPageDict();
        StPdfElement contents;
        ASSERT_TRUE(cutPage->FetchElementWithKey("Contents", contents, true));
        const std::vector<TPdfElement<LPdfDict>> streams = FM::ContentStreamsOf(contents);
        ASSERT_EQ(streams.size(), 1u);
        std::shared_ptr<LPdfPDFStream> data;
        ASSERT_TRUE(streams[0]->GetStreamPtr(data));
        EXPECT_TRUE(data->GetEncodedBytes() == cut) << data->GetEncodedSize();
        TPdfElement<LPdfDict> resources;
        ASSERT_TRUE(cutPage->FetchDictWithKey("Resources", resources));
        EXPECT_EQ(resources->GetCount(), 0);
    }
}

} // namespace fix_run_test
