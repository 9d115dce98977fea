#include "plugins/NormaliserDriver.h"

#include "APDFLAPI/RenderProcess.h"
#include "Output/PageRanges.h"
#include "PreflightEngine.h"
#include "pipe_at_open.h"
#include "process_watch.h"
#include "run_program.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/process/SpawnChild.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace NormaliserDriverTest {

namespace fs = std::filesystem;

class Folder {
  public:
    Folder() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("normaliser-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(path_);
    }
    ~Folder() {
        if (!std::getenv("TS_KEEP"))
            fs::remove_all(path_);
    }
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string path(const std::string& name = "") const {
        return name.empty() ? path_.string() : (path_ / name).string();
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    fs::path path_;
};

// An EPS page of A4 size (hi-res box) with a text and a 600 ppi image one
// inch wide.
std::string epsPage(const std::string& text) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n"
           "%%Creator: InDesign 6.0\n"
           "%%BoundingBox: 0 0 596 842\n"
           "%%HiResBoundingBox: 0 0 595.3 841.9\n"
           "%%EndComments\n"
           "/Helvetica findfont 24 scalefont setfont 100 700 moveto (" +
           text +
           ") show\n"
           "gsave 100 100 translate 72 72 scale /row 600 string def\n"
           "600 600 8 [600 0 0 600 0 0] { row } image grestore\n"
           "showpage\n%%EOF\n";
}

std::string dosEps(const std::string& postScript) {
    std::string header = "\xC5\xD0\xD3\xC6";
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put32(30);
    put32(std::uint32_t(postScript.size()));
    put32(0);
    put32(0);
    put32(std::uint32_t(30 + postScript.size()));
    put32(8);
    header += "\xFF\xFF";
    return header + postScript + "II*\0TIFF";
}

PluginData session(const Folder& folder, const std::string& input, int pages) {
    PluginData data;
    data.documentName = "Ad.PDF";
    data.tempFolder = UFileSpecCore(ustring(folder.path()));
    data.exportedFileSpec = UFileSpecCore(ustring(folder.path(input)));
    data.bleedH = data.bleedV = 8.5;
    if (pages > 0)
        data.exportRanges.ranges.push_back(BPageRange(kLabelDecimal, 1, pages));
    return data;
}

// The exported pages as the plug-in leaves them: "ad.eps", then
// "ad.eps#2", "ad.eps#3"...
void exportPages(const Folder& folder, const std::vector<std::string>& pages) {
    folder.file("ad.eps", pages[0]);
    for (std::size_t i = 1; i < pages.size(); ++i)
        folder.file("ad.eps#" + std::to_string(i + 1), pages[i]);
}

UFileSpecCore output(const Folder& folder) {
    return UFileSpecCore(ustring(folder.path("EPS Export.pdf")));
}

std::vector<std::string> inputFiles(const NormaliserDriver& driver) {
    std::vector<std::string> out;
    std::uint64_t count = 0;
    driver.request().value_count("InputFile", count);
    for (std::uint64_t i = 0; i < count; ++i) {
        ustring text;
        driver.request().get_string("InputFile", i, text);
        out.push_back(text.str());
    }
    return out;
}

TEST(NormaliserDriver, WorkFilesOfAThreePageExport) {
    Folder folder;
    folder.file("ad.eps", epsPage("one"));
    PluginData data = session(folder, "ad.eps", 3);
    data.documentName = "Ad\n/x.PDF";
    NormaliserDriver driver(data, output(folder), WEffectiveProfileT());

    const std::vector<std::string> inputs = inputFiles(driver);
    ASSERT_EQ(inputs.size(), 11u);
    EXPECT_EQ(inputs[0], folder.path("psBeginDocument.txt"));
    EXPECT_EQ(inputs[2], folder.path("ad.eps"));
    EXPECT_EQ(inputs[5], folder.path("ad.eps#2"));
    EXPECT_EQ(inputs[9], folder.path("psEndPage.txt3"));
    EXPECT_EQ(inputs[10], folder.path("psEndDocument.txt"));
    EXPECT_EQ(driver.request().what(), "normalise");

    const std::string begin = folder.read("psBeginDocument.txt");
    EXPECT_NE(begin.find("%%Pages: 3\n%%Creator:  InDesign 6.0/Tessarin 5.7.0\n"
                         "%%Title: Ad /x\n%%EndComments\n"),
              std::string::npos)
        << begin;
    EXPECT_EQ(folder.read("psBeginPage.txt2"),
              "%%Page: (2) 2\n%%BeginPageSetup\n%%EndPageSetup\nBeginEPSF\n-0 -0 translate\n"
              "%%BeginDocument: psBeginPage.txt2\n");
    EXPECT_EQ(folder.read("psEndPage.txt1"),
              "%%EndDocument\nEndEPSF\n%%PageTrailer\nshowpage\n"
              "[{Page1} <</MediaBox [0.000000 0.000000 595.300000 841.900000]>> /PUT pdfmark\n"
              "[{Page1} <</BleedBox [0.000000 0.000000 595.300000 841.900000]>> /PUT pdfmark\n"
              "[{Page1} <</TrimBox [8.500000 8.500000 586.800000 833.400000]>> /PUT pdfmark\n");
    const std::string options = folder.read("normOptionsIn.txt");
    EXPECT_EQ(options.rfind("\n%!PS", 0), 0u);
    EXPECT_NE(options.find("/PageSize [595.3 841.9]"), std::string::npos);
    EXPECT_NE(options.find("/ColorImageResolution 300\n/GrayImageResolution 300\n"),
              std::string::npos);
    EXPECT_EQ(options.find("(USE_JPEG)"), std::string::npos);
    EXPECT_EQ(folder.read("psEndDocument.txt"), "");
}

TEST(NormaliserDriver, PagesAndBoxes) {
    Folder folder;
    folder.file("ad.eps", epsPage("one"));
    folder.file("nobox.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n");
    folder.file("atend.eps", "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n");
    folder.file("huge.eps", "%!PS\n%%HiResBoundingBox: 0 0 1e999 5\n%%EndComments\n");
    folder.file("page.pdf", "%PDF-1.4\n");
    ::mkfifo(folder.path("pipe.eps").c_str(), 0600);

    // No export range: one page.
    EXPECT_EQ(inputFiles(NormaliserDriver(session(folder, "ad.eps", 0), output(folder),
                                          WEffectiveProfileT()))
                  .size(),
              5u);
    // A box without area or with infinite sides gives way to the session's size.
    for (const char* input : {"nobox.eps", "atend.eps", "huge.eps"}) {
        SCOPED_TRACE(input);
        PluginData data = session(folder, input, 1);
        data.width = 100;
        data.height = 200;
        NormaliserDriver driver(data, output(folder), WEffectiveProfileT());
        EXPECT_EQ(driver.box()[2], 100);
        EXPECT_EQ(driver.box()[3], 200);
        EXPECT_NE(folder.read("psEndPage.txt1")
                      .find("MediaBox [0.000000 0.000000 100.000000 "
                            "200.000000]"),
                  std::string::npos);
    }
    struct Refused {
        const char* input;
        int pages;
    } refused[] = {
        {"nobox.eps", 1}, // and no size in the session
        {"ad.eps", NormaliserDriver::kMaxPages + 1},
        {"page.pdf", 1},
        {"pipe.eps", 1},
        {"missing.eps", 1},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.input);
        EXPECT_THROW(NormaliserDriver(session(folder, r.input, r.pages), output(folder),
                                      WEffectiveProfileT()),
                     std::runtime_error);
    }
}

// Each page's label comes from the session's label ranges, ranges without
// pages and pages beyond them included, as the list itself gives it.
TEST(NormaliserDriver, PageLabelsFollowTheLabelRanges) {
    BPageRangeList labels;
    labels.ranges = {BPageRange(kLabelLowerRoman, 1, 3), BPageRange(kLabelDecimal, 9, 0),
                     BPageRange(kLabelDecimal, 1, 2), BPageRange(kLabelUpperLetters, 5, 1),
                     BPageRange(kLabelDecimal, 7, 0)};
    labels.ranges[2].prefix = "A-";
    const BPageLabelIndex index(labels);
    for (int p = -2; p <= 9; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(index.pageLabel(p), labels.pageLabel(p));
    }
    EXPECT_EQ(index.pageLabel(5), "A-2");
    EXPECT_EQ(index.pageLabel(6), "E");
    EXPECT_EQ(index.pageLabel(7), "7");

    Folder folder;
    folder.file("ad.eps", epsPage("one"));
    PluginData data = session(folder, "ad.eps", 0);
    data.exportRanges.ranges.push_back(BPageRange(kLabelDecimal, 3, 5)); // pages 3 to 7
    data.pageLabelRanges = labels;
    NormaliserDriver driver(data, output(folder), WEffectiveProfileT());
    const char* expected[] = {"iii", "A-1", "A-2", "E", "7"};
    for (int i = 0; i < 5; ++i) {
        const std::string header = folder.read("psBeginPage.txt" + std::to_string(i + 1));
        EXPECT_EQ(header.substr(0, header.find('\n')),
                  "%%Page: (" + std::string(expected[i]) + ") " + std::to_string(i + 1));
    }
}

// The engine is created with the user's units from the preferences.
TEST(NormaliserDriver, EngineContextCarriesTheUserUnits) {
    const ustring saved = TSPreferences::read("UserUnits");
    TSPreferences::instance().setValue("UserUnits", ustring("in"));
    Folder folder;
    folder.file("ad.eps", epsPage("one"));
    NormaliserDriver driver(session(folder, "ad.eps", 1), output(folder), WEffectiveProfileT());
    TSPreferences::instance().setValue("UserUnits", saved);
    EXPECT_EQ(driver.engineContext().string_value("userUnits"), "in");
}

TEST(NormaliserDriver, PostScriptStrings) {
    const std::pair<std::string, std::string> cases[] = {
        {"ii", "(ii)"},
        {"a(b)c\\", "(a\\(b\\)c\\\\)"},
        {"x\n) showpage (", "(x\\012\\) showpage \\()"},
        {std::string("\r\t\x7f", 3), "(\\015\\011\\177)"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(NormaliserDriver::postScriptString(text), expected);
}

// An engine answering from tables.
class FakeEngine : public PEPreflightEngine {
  public:
    std::map<std::string, std::vector<double>> parameters;
    std::map<std::string, int> severities;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::array<double, 3>> classes; // fix, level, limit

    ustring engineType() const override { return "fake"; }
    bool extractMetadata(const UFileSpecCore&, umessage&) override { return false; }
    bool writeMetadata(const UFileSpecCore&, const UFileSpecCore&, const umessage&) override {
        return false;
    }
    bool hasPreflightSignature(const UFileSpecCore&, ustring&) override { return false; }
    void signPreflightProof(const UFileSpecCore&, const ustring&) override {}
    bool checkFile(const UFileSpecCore&, const WTicketT&, umessage&, bool) override {
        return false;
    }
    bool fixFile(const UFileSpecCore&, const WTicketT&, const UFileSpecCore&, umessage&) override {
        return false;
    }
    bool postProcess(const UFileSpecCore&, const UFileSpecCore&, const WTicketT&, const umessage&,
                     std::list<ustring>&) override {
        return false;
    }
    bool customCommands(UFileSpecCore&, const umessage&, umessage&) override { return false; }
    void groupDestinations(const std::vector<WTicketT>&, std::vector<std::vector<int>>&) override {}
    int getSeverity(const WTicketT&, const ustring& key) override {
        const auto found = severities.find(key.str());
        return found == severities.end() ? 0 : found->second;
    }
    ustring getParameter(const WTicketT&, const ustring& key) override {
        const auto found = texts.find(key.str());
        return found == texts.end() ? ustring() : ustring(found->second);
    }
    bool getParameterAt(const WTicketT&, const ustring& key, int index, double& value) override {
        const auto found = parameters.find(key.str());
        if (found == parameters.end() || index >= int(found->second.size()))
            return false;
        value = found->second[std::size_t(index)];
        return true;
    }
    bool classifyValue(const WTicketT&, const ustring& key, int& fix, int& level, double,
                       double& limit) override {
        const auto found = classes.find(key.str());
        if (found == classes.end())
            return false;
        fix = int(found->second[0]);
        level = int(found->second[1]);
        limit = found->second[2];
        return true;
    }
};

TEST(NormaliserDriver, ImageVersionFontAndOverprintSettings) {
    struct Case {
        const char* name;
        std::function<void(FakeEngine&)> setup;
        int overprintZero, overprintOne;
        const char* expected;
    } cases[] = {
        {"defaults", [](FakeEngine&) {}, 0, 0,
         "/ColorImageResolution 300\n/GrayImageResolution 300\n/MonoImageResolution 1200\n"
         "/ColorImageDownsampleThreshold 1.5\n/GrayImageDownsampleThreshold 1.5\n"
         "/MonoImageDownsampleThreshold 1.5\n"},
        {"resolution too low caps at 2400",
         [](FakeEngine& e) {
             e.parameters["Setting_ContoneDownsample"] = {0};
             e.parameters["ResTooLowContone"] = {0, 0, 3000};
             e.parameters["Setting_BitmapDownsample"] = {600, 900};
         },
         0, 0,
         "/ColorImageResolution 2400\n/GrayImageResolution 2400\n/MonoImageResolution 600\n"
         "/ColorImageDownsampleThreshold 1.5\n/GrayImageDownsampleThreshold 1.5\n"
         "/MonoImageDownsampleThreshold 1.5\n"},
        {"version limited, subset, overprint one, methods",
         [](FakeEngine& e) {
             e.parameters["Setting_PDFVersion"] = {1.6};
             e.classes["PDFVersionTooHigh"] = {0, 4, 1.3};
             e.severities["FontSubset"] = 1;
             e.severities["FontNotSubset"] = 4;
             e.texts["Setting_DownsampleMethodContone"] = "/Average";
             e.texts["Setting_DownsampleMethodBitmap"] = "/Lanczos";
         },
         4, 1,
         "/ColorImageResolution 300\n/GrayImageResolution 300\n/MonoImageResolution 1200\n"
         "/ColorImageDownsampleThreshold 1.5\n/GrayImageDownsampleThreshold 1.5\n"
         "/MonoImageDownsampleThreshold 1.5\n/CompatibilityLevel 1.3\n/SubsetFonts true\n"
         "/OPM 1 /ColorImageDownsampleType /Average /GrayImageDownsampleType /Average "},
        {"version raised and capped",
         [](FakeEngine& e) {
             e.classes["PDFVersionTooLow"] = {1, 2, 1.9};
             e.severities["FontSubset"] = 3;
         },
         1, 2,
         "/ColorImageResolution 300\n/GrayImageResolution 300\n/MonoImageResolution 1200\n"
         "/ColorImageDownsampleThreshold 1.5\n/GrayImageDownsampleThreshold 1.5\n"
         "/MonoImageDownsampleThreshold 1.5\n/CompatibilityLevel 1.7\n/SubsetFonts false\n"
         "/OPM 0 "},
        {"a note-level limit is no limit",
         [](FakeEngine& e) {
             e.parameters["Setting_PDFVersion"] = {1.5};
             e.classes["PDFVersionTooHigh"] = {1, 1, 1.3};
         },
         0, 0,
         "/ColorImageResolution 300\n/GrayImageResolution 300\n/MonoImageResolution 1200\n"
         "/ColorImageDownsampleThreshold 1.5\n/GrayImageDownsampleThreshold 1.5\n"
         "/MonoImageDownsampleThreshold 1.5\n/CompatibilityLevel 1.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine;
        c.setup(engine);
        EXPECT_EQ(
            NormaliserDriver::imageSettings(&engine, WTicketT(), c.overprintZero, c.overprintOne),
            c.expected);
    }
}

// Runs the driver on a scripted normaliser.
class Scripted : public ::testing::Test {
  protected:
    void TearDown() override {
        NormaliserDriver::setProgram("");
        NormaliserDriver::setTimeLimit(std::chrono::minutes(10));
        NormaliserDriver::setRequestGrace(NormaliserDriver::kRequestGrace);
    }
    std::string script(const std::string& body) {
        const std::string path = folder.file(
            "normaliser.py",
            "#!/usr/bin/python3\n"
            "import sys, os, json, time\n"
            "request = json.loads(sys.stdin.readline())\n"
            "open(os.path.join(request['TempFolderPath'], 'pid'), 'w').write(str(os.getpid()))\n" +
                body);
        ::chmod(path.c_str(), 0700);
        return path;
    }
    int run(const std::string& program, std::vector<int>* progress = nullptr,
            std::string* reason = nullptr) {
        folder.file("ad.eps", epsPage("one"));
        NormaliserDriver::setProgram(program);
        NormaliserDriver driver(session(folder, "ad.eps", 1), output(folder), WEffectiveProfileT());
        driver.progress.connect([progress](int done, int total) {
            EXPECT_EQ(total, 1000);
            if (progress)
                progress->push_back(done);
        });
        const int result = driver.Normalize();
        if (reason)
            *reason = driver.failureReason();
        return result;
    }
    // The scripted normaliser has ended and been reaped (a zombie would
    // still answer the signal test).
    bool gone() {
        const std::string pid = folder.read("Normalizer/pid");
        return !pid.empty() && ::kill(std::stoi(pid), 0) != 0 && errno == ESRCH;
    }
    Folder folder;
};

// The result of the last "complete" reply, and the converter's reason of a
// failure: the reply's "reason", else the "Error:" line of the log, after
// the normaliser's own fault when it ended without a "complete".
TEST_F(Scripted, Results) {
    const std::string logError = "open(request['LogFilePath'], 'w').write("
                                 "'GS>\\nError: /typecheck in bar\\nOperand stack:\\n')\n";
    struct Case {
        const char* name;
        std::string body;
        int result;
        std::string reason;
    } cases[] = {
        {"last complete wins",
         "print(json.dumps({'what': 'complete', 'result': 7}), flush=True)\n"
         "print(json.dumps({'what': 'other'}), flush=True)\n"
         "print(json.dumps({'what': 'complete', 'result': 3}))\n",
         3, ""},
        {"no complete", "print('{\"what\": \"progress\", \"progress\": 0.5}')\n", -2,
         "the normaliser ended without an answer"},
        {"complete without result", "print(json.dumps({'what': 'complete', 'result': 'x'}))\n", -1,
         ""},
        {"result 0 without a PDF", "print(json.dumps({'what': 'complete', 'result': 0}))\n", -1,
         ""},
        {"result 0 with a PDF",
         "open(request['PDFOutputFilePath'], 'w').write('%PDF')\n"
         "print(json.dumps({'what': 'complete', 'result': 0, 'reason': 'none'}))\n",
         0, ""},
        {"damaged reply", "print('{\"what\": ')\n", -2, "the normaliser ended without an answer"},
        {"reason in the reply",
         logError + "print(json.dumps({'what': 'complete', 'result': 1, "
                    "'reason': '/undefined in foo'}))\n",
         1, "/undefined in foo"},
        {"reason in the log only",
         logError + "print(json.dumps({'what': 'complete', 'result': 1}))\n", 1,
         "/typecheck in bar"},
        {"reason in the log, no complete", logError, -2,
         "the normaliser ended without an answer: /typecheck in bar"},
        {"a reason past the bound",
         "print(json.dumps({'what': 'complete', 'result': 1, 'reason': 'x' * 5000 + '\\n2'}))\n", 1,
         std::string(200, 'x') + "\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier conversion's output never passes for this one's.
        folder.file("EPS Export.pdf", "%PDF-1.4 old");
        std::remove(folder.path("normLogOut.txt").c_str());
        std::string reason = "unset";
        EXPECT_EQ(run(script(c.body), nullptr, &reason), c.result);
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(gone());
    }
    EXPECT_EQ(run(folder.path("no-such-program")), -1);
}

// A normaliser that has not read the whole request, closing its input or
// keeping it open without reading on, is started once more and asked again;
// one that never reads is given up after that second start. One that keeps
// its input is taken down after the grace, long before the time limit.
// Whatever the request's size: one page's fits in the pipe at once, 3,000
// pages' are several times what a pipe holds.
TEST_F(Scripted, ARequestNotTakenIsSentOnceMore) {
    // The grace leaves room for Python's start on a busy machine; the time
    // limit ends a conversion that waits for a stuck start in a test's time.
    NormaliserDriver::setRequestGrace(std::chrono::seconds(3));
    NormaliserDriver::setTimeLimit(std::chrono::seconds(30));
    const char* close = "    os.close(0)\n    sys.exit(0)\n";
    const char* stop = "    time.sleep(300)\n";
    struct Case {
        const char* name;
        const char* condition; // when the script stops reading
        const char* how;
        int result;
        int starts;
    } cases[] = {
        {"closed on the first start only", "len(starts) == 1", close, 7, 2},
        {"closed on every start", "True", close, -2, 2},
        {"stopped on the first start only", "len(starts) == 1", stop, 7, 2},
        {"stopped on every start", "True", stop, -2, 2},
    };
    for (const int pages : {1, 3000})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pages) + " pages");
            const std::string starts = folder.path("starts");
            std::remove(starts.c_str());
            const std::string path = folder.file(
                "refusing.py", std::string("#!/usr/bin/python3\n"
                                           "import sys, os, json, time\n"
                                           "open('") +
                                   starts +
                                   "', 'a').write('x')\n"
                                   "open('" +
                                   starts + ".pid', 'a').write('%d ' % os.getpid())\n" +
                                   "starts = open('" + starts +
                                   "').read()\n"
                                   "if " +
                                   c.condition + ":\n" + c.how +
                                   "request = json.loads(sys.stdin.readline())\n"
                                   "print(json.dumps({'what': 'complete', 'result': 7}))\n");
            ::chmod(path.c_str(), 0700);
            std::remove((starts + ".pid").c_str());
            folder.file("ad.eps", epsPage("one"));
            NormaliserDriver::setProgram(path);
            NormaliserDriver driver(session(folder, "ad.eps", pages), output(folder),
                                    WEffectiveProfileT());
            std::ostringstream request;
            driver.request().write(request);
            if (pages == 1)
                ASSERT_LT(request.str().size(), 4096u);
            else
                ASSERT_GT(request.str().size(), 256u << 10);
            EXPECT_EQ(driver.Normalize(), c.result);
            EXPECT_EQ(folder.read("starts").size(), std::size_t(c.starts));
            // Every start was taken down and reaped.
            std::istringstream pids(folder.read("starts.pid"));
            for (int pid = 0; pids >> pid;)
                EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
        }
}

// A normaliser that can no longer take or answer the request is noticed
// from what the kernel tells (its pipe's end, its end, a request not taken
// or an answer not finished within the grace), started once more, and then
// the job fails with the reason, long before the time limit, which would
// give another reason. Every start is taken down and reaped.
TEST_F(Scripted, AChildThatCannotTakeOrAnswerIsStartedOnceMoreThenGivesItsReason) {
    // The grace leaves room for a small program's start on a busy machine;
    // the one that answers gets more (its grace is not what the row shows).
    NormaliserDriver::setTimeLimit(std::chrono::minutes(5));
    struct Case {
        const char* behaviour; // the stand-in's name (support/request_stand_in.c)
        int result;
        const char* reason;
        std::size_t starts;
    } cases[] = {
        {"answers", 7, "", 1},
        {"closes-input", -2, "the normaliser closed its input", 2},
        {"closes-output", -2, "the normaliser closed its output", 2},
        {"ends", -2, "the normaliser ended without an answer", 2},
        {"never-reads", -2, "the normaliser does not read its request", 2},
        {"reads-part", -2, "the normaliser read part of its request and stopped", 2},
        {"answers-part", -2, "the normaliser began an answer and stopped", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const std::string place = folder.path(c.behaviour);
        fs::create_directories(place);
        const std::string program = place + "/" + c.behaviour;
        fs::remove(program);
        fs::create_symlink(TS_REQUEST_STAND_IN, program);
        NormaliserDriver::setRequestGrace(c.starts == 1 ? std::chrono::seconds(60)
                                                        : std::chrono::seconds(3));
        std::string reason;
        EXPECT_EQ(run(program, nullptr, &reason), c.result);
        EXPECT_EQ(reason, c.reason);
        std::istringstream pids(folder.read(std::string(c.behaviour) + "/starts"));
        std::size_t starts = 0;
        for (int pid = 0; pids >> pid; ++starts)
            EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
        EXPECT_EQ(starts, c.starts);
    }
}

TEST_F(Scripted, ProgressIsRelayed) {
    std::vector<int> progress;
    run(script("for p in (0.25, 0.5, 1):\n"
               "    print(json.dumps({'what': 'progress', 'progress': p}), flush=True)\n"
               "print(json.dumps({'what': 'complete', 'result': 5}))\n"),
        &progress);
    EXPECT_EQ(progress, (std::vector<int>{0, 250, 500, 1000}));
}

TEST_F(Scripted, TimeLimitAndCancelStopTheNormaliser) {
    const std::string stall = script("time.sleep(60)\n");
    // Long enough for the script to start and say who it is on a busy machine.
    NormaliserDriver::setTimeLimit(std::chrono::seconds(3));
    EXPECT_EQ(run(stall), -2);
    EXPECT_TRUE(gone());

    NormaliserDriver::setTimeLimit(std::chrono::minutes(10));
    std::remove(folder.path("Normalizer/pid").c_str());
    int result = 0;
    boost::thread worker([&] {
        // As the preprocess job: an exception is the result -2.
        try {
            result = run(stall);
        } catch (const std::runtime_error&) {
            result = -2;
        }
    });
    while (folder.read("Normalizer/pid").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    worker.interrupt();
    worker.join();
    EXPECT_EQ(result, -2);
    EXPECT_TRUE(gone());
}

// The normaliser program over a stand-in Ghostscript that records the
// files it is given, its process id and its TMPDIR (with the folder's mode),
// leaves scratch files there as Ghostscript does when it is killed, then
// writes the PDF or stalls. The test's TMPDIR is a fresh folder of its own.
class StandInGhostscript : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string path = folder.file(
            "gs.py", "#!/usr/bin/python3\n"
                     "import sys, os, time\n"
                     "args = sys.argv[1:]\n"
                     "record = os.environ['TS_STANDIN_RECORD']\n"
                     "open(record + '.pid', 'w').write(str(os.getpid()))\n"
                     "tmp = os.environ.get('TMPDIR', '/tmp')\n"
                     "for n in range(4):\n"
                     "    open(os.path.join(tmp, 'gs_%d_%d' % (os.getpid(), n)), 'w').write('x')\n"
                     "open(record + '.tmpdir', 'w').write(\n"
                     "    '%s %o' % (tmp, os.stat(tmp).st_mode & 0o777))\n"
                     "files = [args[i + 1] for i, a in enumerate(args) if a == '-f']\n"
                     "with open(record + '.part', 'w') as out:\n"
                     "    for f in files[1:]:\n"
                     "        out.write(open(f).read())\n"
                     "os.rename(record + '.part', record)\n"
                     "if os.environ.get('TS_STANDIN_STALL'):\n"
                     "    time.sleep(60)\n"
                     "output = [a for a in args if a.startswith('-sOutputFile=')][0][13:]\n"
                     "open(output.replace('%%', '%'), 'w').write('%PDF-1.4')\n");
        ::chmod(path.c_str(), 0700);
        ::setenv("TS_NORMALISE_GS", path.c_str(), 1);
        ::setenv("TS_STANDIN_RECORD", folder.path("record").c_str(), 1);
        NormaliserDriver::setProgram(TS_NORMALISE_PROGRAM);
        // The process's own temporary folder is made before TMPDIR changes,
        // as the program makes it at its start.
        UFileSpecCore processFolder;
        ASSERT_TRUE(UFileSpecCore::temporary_folder(processFolder));
        const char* previous = std::getenv("TMPDIR");
        if (previous)
            previousTmpdir = previous;
        ::setenv("TMPDIR", tmpdir.path().c_str(), 1);
    }
    void TearDown() override {
        if (previousTmpdir)
            ::setenv("TMPDIR", previousTmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        ::unsetenv("TS_NORMALISE_GS");
        ::unsetenv("TS_STANDIN_RECORD");
        ::unsetenv("TS_STANDIN_STALL");
        NormaliserDriver::setProgram("");
        NormaliserDriver::setTimeLimit(std::chrono::minutes(10));
    }
    // The stand-in has ended (a zombie nobody reaps counts as ended).
    bool ghostscriptGone() {
        const std::string pid = folder.read("record.pid");
        if (pid.empty())
            return false;
        if (::kill(std::stoi(pid), 0) != 0)
            return errno == ESRCH;
        const std::string stat = processwatch::ProcFile(pid, "stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && stat.compare(close, 3, ") Z") == 0;
    }
    static std::vector<std::string> entries(const std::string& path) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::vector<std::string> workFolderEntries() { return entries(folder.path("Normalizer")); }
    Folder folder;
    Folder tmpdir;
    std::optional<std::string> previousTmpdir;
};

// The cut copy of a DOS EPS page and Ghostscript's scratch files go however
// the program ends, and a Ghostscript that is still at work ends with it,
// also when the program is killed with SIGKILL. Ghostscript's TMPDIR is a
// private folder of its own.
TEST_F(StandInGhostscript, NothingIsLeftBehind) {
    enum class End { Converted, LaterPageRefused, TimeLimit, Cancelled, Terminated, Killed };
    struct Case {
        const char* name;
        End end;
        int result;
    } cases[] = {
        {"converted", End::Converted, 0},
        {"a later page refused", End::LaterPageRefused, 3},
        {"time limit", End::TimeLimit, -2},
        {"cancelled", End::Cancelled, -2},
        {"normaliser terminated", End::Terminated, -2},
        {"normaliser killed", End::Killed, -2},
    };
    const std::string page = epsPage("one");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(folder.path("record").c_str());
        std::remove(folder.path("record.pid").c_str());
        std::remove(folder.path("record.tmpdir").c_str());
        folder.file("ad.eps", dosEps(page));
        const bool twoPages = c.end == End::LaterPageRefused;
        const bool stall = c.end == End::TimeLimit || c.end == End::Cancelled ||
                           c.end == End::Terminated || c.end == End::Killed;
        if (stall)
            ::setenv("TS_STANDIN_STALL", "1", 1);
        else
            ::unsetenv("TS_STANDIN_STALL");
        // Long enough for the stand-in to start and read its files on a busy
        // machine.
        NormaliserDriver::setTimeLimit(c.end == End::TimeLimit ? std::chrono::seconds(10)
                                                               : std::chrono::minutes(10));
        NormaliserDriver driver(session(folder, "ad.eps", twoPages ? 2 : 1), output(folder),
                                WEffectiveProfileT());
        int result = 100;
        if (c.end == End::Cancelled || c.end == End::Terminated || c.end == End::Killed) {
            boost::thread worker([&] { result = driver.Normalize(); });
            for (int i = 0; i < 1000 && folder.read("record").empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (c.end == End::Cancelled) {
                worker.interrupt();
            } else {
                // The normaliser is the stand-in's parent (the fourth field).
                const std::string line = processwatch::ProcFile(folder.read("record.pid"), "stat");
                std::istringstream stat(line.substr(std::min(line.size(), line.rfind(')') + 2)));
                char state = 0;
                int parent = 0;
                stat >> state >> parent;
                EXPECT_GT(parent, 1);
                if (parent > 1)
                    ::kill(parent, c.end == End::Killed ? SIGKILL : SIGTERM);
                else
                    worker.interrupt(); // the worker must end before the check fails
            }
            worker.join();
        } else {
            result = driver.Normalize();
        }
        EXPECT_EQ(result, c.result) << folder.read("normLogOut.txt");
        if (c.end != End::LaterPageRefused) {
            // Ghostscript read the page's PostScript section.
            EXPECT_NE(folder.read("record").find(page), std::string::npos);
            // Killed with the program's group; a busy machine takes a moment
            // to carry out the kill.
            bool gone = ghostscriptGone();
            for (int i = 0; i < 500 && !gone; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                gone = ghostscriptGone();
            }
            EXPECT_TRUE(gone) << processwatch::ProcFile(folder.read("record.pid"), "stat");
            // Its TMPDIR was a folder of its own, for this user only, and
            // went with everything in it.
            std::istringstream recorded(folder.read("record.tmpdir"));
            std::string scratch, mode;
            recorded >> scratch >> mode;
            EXPECT_NE(scratch, tmpdir.path());
            EXPECT_EQ(mode, "700");
            EXPECT_FALSE(fs::exists(fs::symlink_status(scratch))) << scratch;
        }
        EXPECT_EQ(workFolderEntries(), std::vector<std::string>{});
        EXPECT_EQ(entries(tmpdir.path()), std::vector<std::string>{});
    }
}

// With Ghostscript: the normaliser program over real pages.
class WithGhostscript : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"gs", "pdfinfo", "pdfimages", "pdffonts"})
            ASSERT_TRUE(pdfroundtrip::IsProgramInstalled(tool)) << tool << " is missing";
        NormaliserDriver::setProgram(TS_NORMALISE_PROGRAM);
    }
    void TearDown() override { NormaliserDriver::setProgram(""); }
    std::string tool(const std::vector<std::string>& argv) {
        const pdfroundtrip::ProgramResult result = pdfroundtrip::RunProgram(argv);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result.output;
    }
    // One request to the normaliser program itself, its log and temporary
    // files in the test's folder (Ghostscript's TMPDIR too): the last record
    // it answered, and how it ended. No address-space cap: an
    // AddressSanitizer build of the program needs terabytes of it for its
    // shadow memory. The deadline is a guard.
    struct Answer {
        umessage record;
        std::string text;
        APDFLAPI::ChildResult ended;
    };
    // environment: entries the program runs with (through env), if any.
    Answer normaliseDirectly(const std::vector<std::string>& inputs, const std::string& output,
                             const std::string& options, std::chrono::seconds timeLimit,
                             std::chrono::seconds deadlineAfter,
                             const std::vector<std::string>& environment = {}) {
        umessage request;
        request.set_what("normalise");
        for (const std::string& input : inputs)
            request.append<ustring>("InputFile", umessage_details::type_string, ustring(input),
                                    true);
        request.add_string("PDFOutputFilePath", ustring(output));
        if (!options.empty())
            request.add_string("JobOptionsFilePath", ustring(options));
        request.add_string("LogFilePath", ustring(folder.path("log.txt")));
        request.add_string("TempFolderPath", ustring(folder.path()));
        std::ostringstream text;
        request.write(text);
        text << "\n";
        std::vector<std::string> argv;
        if (!environment.empty()) {
            argv.push_back("/usr/bin/env");
            argv.insert(argv.end(), environment.begin(), environment.end());
        }
        argv.push_back(TS_NORMALISE_PROGRAM);
        APDFLAPI::ChildProcess child(argv, APDFLAPI::RenderLimits{timeLimit, 0}, folder.path());
        const auto deadline = APDFLAPI::ChildProcess::Clock::now() + deadlineAfter;
        child.write(text.str(), deadline);
        // The answer ends although the input stays open.
        child.read(deadline, nullptr);
        Answer answer;
        answer.text = child.output();
        answer.ended = child.finish(deadline);
        const std::size_t start = answer.text.rfind('{');
        EXPECT_NE(start, std::string::npos) << answer.text;
        std::istringstream last(answer.text.substr(std::min(start, answer.text.size())));
        answer.record.read(last);
        EXPECT_EQ(answer.record.what(), "complete");
        return answer;
    }
    Folder folder;
};

TEST_F(WithGhostscript, ThreePagesAndADosEps) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
    } cases[] = {
        {"three pages", {epsPage("one"), epsPage("two"), epsPage("three")}},
        {"dos eps", {dosEps(epsPage("one"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exportPages(folder, c.pages);
        NormaliserDriver driver(session(folder, "ad.eps", int(c.pages.size())), output(folder),
                                WEffectiveProfileT());
        std::vector<int> progress;
        driver.progress.connect([&](int done, int) { progress.push_back(done); });
        ASSERT_EQ(driver.Normalize(), 0) << folder.read("normLogOut.txt");
        EXPECT_EQ(progress.size(), c.pages.size() + 1);
        EXPECT_EQ(progress.back(), 1000);
        const std::string pdf = folder.path("EPS Export.pdf");
        // pdfinfo aligns its columns: runs of blanks count as one.
        std::string info;
        for (char ch : tool({"pdfinfo", "-box", "-f", "1", "-l", "99", pdf}))
            if (ch != ' ' || info.empty() || info.back() != ' ')
                info.push_back(ch);
        EXPECT_NE(info.find("Pages: " + std::to_string(c.pages.size())), std::string::npos) << info;
        for (std::size_t page = 1; page <= c.pages.size(); ++page) {
            const std::string p = "Page " + std::to_string(page) + " ";
            EXPECT_NE(info.find(p + "MediaBox: 0.00 0.00 595.30 841.90"), std::string::npos)
                << info;
            EXPECT_NE(info.find(p + "BleedBox: 0.00 0.00 595.30 841.90"), std::string::npos);
            EXPECT_NE(info.find(p + "TrimBox: 8.50 8.50 586.80 833.40"), std::string::npos);
        }
        // Fonts are embedded as subsets, as the job options ask.
        const std::string fonts = tool({"pdffonts", pdf});
        EXPECT_NE(fonts.find("+Helvetica"), std::string::npos) << fonts;
        EXPECT_NE(fonts.find(" yes yes "), std::string::npos) << fonts;
        // The 600 ppi image comes down to the profile's 300 ppi.
        const std::string images = tool({"pdfimages", "-list", pdf});
        EXPECT_NE(images.find("  300   300 "), std::string::npos) << images;
        EXPECT_EQ(images.find("  600   600 "), std::string::npos) << images;
        if (!std::getenv("TS_KEEP"))
            fs::remove(pdf);
    }
}

// An EPS page that Ghostscript refuses: it calls a name nobody defined.
std::string failingPage(const std::string& name) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n" + name +
           "\nshowpage\n%%EOF\n";
}

// A page Ghostscript cannot convert gives no PDF and Ghostscript's reason,
// whichever page it is and however the page is stored.
TEST_F(WithGhostscript, AFailedConversionGivesGhostscriptsReason) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::string reason;
    } cases[] = {
        {"the only page", {failingPage("foo")}, "/undefined in foo"},
        {"the second page", {epsPage("one"), failingPage("bar")}, "/undefined in bar"},
        {"dos eps", {dosEps(failingPage("baz"))}, "/undefined in baz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exportPages(folder, c.pages);
        NormaliserDriver driver(session(folder, "ad.eps", int(c.pages.size())), output(folder),
                                WEffectiveProfileT());
        EXPECT_NE(driver.Normalize(), 0);
        EXPECT_EQ(driver.failureReason(), c.reason) << folder.read("normLogOut.txt");
        EXPECT_FALSE(fs::exists(folder.path("EPS Export.pdf")));
    }
}

// An EPS page whose PostScript never ends.
std::string endlessPage() {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n{} loop\n"
           "showpage\n%%EOF\n";
}

// A host of the driver that is killed with SIGKILL during a conversion,
// which leaves it no chance to stop anything, takes the normaliser and its
// Ghostscript with it: followed by their ids, both end.
TEST_F(WithGhostscript, AKilledHostTakesTheNormaliserAndGhostscriptWithIt) {
    using namespace processwatch;
    const std::string page = folder.file("endless.eps", endlessPage());
    const std::string pdf = folder.path("endless.pdf");
    // The killed host's temporary folder goes with the test's folder.
    tsu::process::ChildSetup setup;
    setup.temp_folder = folder.path();
    const pid_t host = tsu::process::spawn_child(
        {TS_NORMALISE_HOST, TS_NORMALISE_PROGRAM, page, folder.path(), pdf}, setup);
    ASSERT_GT(host, 0);
    // The host's normaliser, and the normaliser's Ghostscript at work.
    std::vector<Process> normaliser, ghostscript;
    WaitFor(
        [&] {
            normaliser = ChildrenOf(host);
            ghostscript =
                normaliser.size() == 1 ? ChildrenOf(normaliser[0].pid) : std::vector<Process>{};
            return !ghostscript.empty();
        },
        std::chrono::minutes(2));
    ASSERT_EQ(normaliser.size(), 1u);
    ASSERT_EQ(ghostscript.size(), 1u);
    ASSERT_EQ(::kill(host, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    for (const Process& started : {normaliser[0], ghostscript[0]}) {
        EXPECT_TRUE(WaitFor([&] { return Ended(started); }, std::chrono::minutes(1)))
            << NameOf(started.pid) << " " << started.pid << " still runs";
        KillUnlessEnded(started);
    }
}

// A conversion that never ends stops at the processor-time limit that
// Ghostscript runs under, here the one the normaliser was started with: it
// answers Ghostscript's end by SIGXCPU.
TEST_F(WithGhostscript, ANeverEndingPageStopsAtTheProcessorTimeLimit) {
    // Two seconds' limit (the child gets a second more).
    const Answer answer =
        normaliseDirectly({folder.file("endless.eps", endlessPage())}, folder.path("endless.pdf"),
                          "", std::chrono::seconds(2), std::chrono::seconds(90));
    EXPECT_TRUE(answer.ended.ok()) << answer.ended.describe();
    EXPECT_EQ(answer.record.int_or("result", 0, 0), 128 + SIGXCPU) << answer.text;
}

TEST_F(WithGhostscript, ProgramTakesTheVersionAndRefusesNonFiles) {
    const std::string page = folder.file("page.eps", epsPage("one"));
    const std::string options =
        folder.file("options.txt", "\n<< /CompatibilityLevel 1.7 >> setdistillerparams\n"
                                   "<< /CompatibilityLevel 1.3 >> setdistillerparams\n");
    auto normalise = [&](const std::vector<std::string>& inputs) {
        return normaliseDirectly(inputs, folder.path("out%d.pdf"), options, std::chrono::minutes(2),
                                 std::chrono::minutes(2))
            .record;
    };
    const auto resultOf = [&](const std::vector<std::string>& inputs) {
        return normalise(inputs).int_or("result", 0, -100);
    };
    EXPECT_EQ(resultOf({page}), 0);
    const std::string info = tool({"pdfinfo", folder.path("out%d.pdf")});
    EXPECT_NE(info.find("PDF version:     1.3"), std::string::npos) << info;
    EXPECT_NE(resultOf({folder.path()}), 0);
    EXPECT_NE(folder.read("log.txt").find("not a readable file"), std::string::npos);
    // A page Ghostscript refuses: its reason is in the answer itself.
    const umessage refused = normalise({folder.file("bad.eps", failingPage("foo"))});
    EXPECT_NE(refused.int_or("result", 0, 0), 0);
    EXPECT_EQ(refused.string_value("reason").str(), "/undefined in foo");
}

// The program opens its input files and job options as regular files only
// and hands Ghostscript the opened files: a named pipe put in place of one
// at the moment the program opens it (the tests' shim, preloaded), also
// behind a link, is refused with the file named in the log, never waited
// on; the deadline is a guard far above a refusal's time. The same files
// without the shim convert.
TEST_F(WithGhostscript, ProgramRefusesAPipeMetAtTheOpening) {
    struct Case {
        const char* name;
        bool options; // the job options swapped, else the input
        bool throughLink;
        const char* logged; // the log's words before the refused path
    };
    const Case cases[] = {
        {"input", false, false, "input not a readable file: "},
        {"input through a link", false, true, "input not a readable file: "},
        {"job options", true, false, "job options not readable: "},
        {"job options through a link", true, true, "job options not readable: "},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(number++);
        std::string input = folder.file("page" + n + ".eps", epsPage("one"));
        std::string options = folder.file("options" + n + ".txt",
                                          "<< /CompatibilityLevel 1.4 >> setdistillerparams\n");
        std::string& swappedPath = c.options ? options : input;
        if (c.throughLink) {
            const std::string link = folder.path("link" + n);
            ASSERT_EQ(::symlink(swappedPath.c_str(), link.c_str()), 0);
            swappedPath = link;
        }
        const Answer plain = normaliseDirectly({input}, folder.path("out.pdf"), options,
                                               std::chrono::minutes(2), std::chrono::minutes(2));
        EXPECT_EQ(plain.record.int_or("result", 0, -100), 0) << folder.read("log.txt");

        const Answer swapped = normaliseDirectly({input}, folder.path("out.pdf"), options,
                                                 std::chrono::minutes(2), std::chrono::minutes(2),
                                                 testsupport::pipeAtOpenEnvironment(swappedPath));
        EXPECT_TRUE(swapped.ended.ok()) << swapped.ended.describe();
        EXPECT_NE(swapped.record.int_or("result", 0, 0), 0) << swapped.text;
        EXPECT_NE(folder.read("log.txt").find(c.logged + swappedPath), std::string::npos)
            << folder.read("log.txt");
        struct stat info {};
        EXPECT_TRUE(::stat(swappedPath.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
            << "the program did not open " << swappedPath;
    }
}

} // namespace NormaliserDriverTest
