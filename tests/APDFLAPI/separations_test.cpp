// Separations: plates named exactly as the document names its colourants,
// and a result that tells a page without ink from a render that failed.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/PlateFile.h"
#include "APDFLAPI/RenderProcess.h"
#include "child_body.h"
#include "render_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace APDFLAPI;
using adaptertest::Mean;
using adaptertest::Scratch;

namespace {

// A 200 x 100 pt page with one full-tint Separation per name, each filling
// a stripe of its own (inWidth wide, every inStep points); the names are
// written as PDF name tokens.
std::string SpotStripes(const std::vector<std::string>& inTokens, int inWidth = 10,
                        int inStep = 12) {
    std::string spaces, content;
    for (std::size_t i = 0; i < inTokens.size(); ++i) {
        const std::string n = std::to_string(i);
        spaces += "/S" + n + " [/Separation /" + inTokens[i] +
                  " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                  "/C1 [0 0.5 0 0] /N 1 >>] ";
        content += "/S" + n + " cs 1 scn " + std::to_string(i * inStep) + " 0 " +
                   std::to_string(inWidth) + " 100 re f\n";
    }
    return adaptertest::OnePage(content, "/ColorSpace << " + spaces + ">>");
}

// The plates of the page (0-based) at 72 dpi, asked as the checks ask.
RenderStatus Separate(const std::string& inPdf, int32_t inPage, Separations& outPlates) {
    PageBoxRecord box;
    return APDFLENGINE::instance()->renderSeparations(
        inPdf.c_str(), "", inPage, RenderSize{72, -1.0}, {}, {}, {}, box, outPlates, {});
}

} // namespace

// Names come back as the document spells them, whatever bytes they hold: no
// escaping, and none too long for a plate to be written.
TEST(AdapterSeparationNames, NamesComeBackExactly) {
    struct Name {
        std::string token; // as written in the PDF
        std::string text;  // the colourant's name
    };
    std::string umlautToken, umlautText;
    for (int i = 0; i < 60; ++i) {
        umlautToken += "#C3#9C"; // "Ü": 120 bytes of UTF-8 in all
        umlautText += "\xC3\x9C";
    }
    const std::vector<Name> names = {
        {"Gr#C3#BCn", "Gr\xC3\xBCn"},
        {"Spot#2F1", "Spot/1"},
        {"A#23B", "A#B"},
        {"Two#20Words", "Two Words"},
        {"50#25", "50%"},
        {std::string(127, 'L'), std::string(127, 'L')},
        {umlautToken, umlautText},
    };
    std::vector<std::string> tokens;
    for (const Name& name : names)
        tokens.push_back(name.token);
    Scratch scratch;
    scratch.write("names.pdf", SpotStripes(tokens));
    Separations plates;
    const RenderStatus status = Separate(scratch.file("names.pdf"), 0, plates);
    ASSERT_TRUE(status.drawn()) << status.reason;
    EXPECT_EQ(plates.size(), names.size());
    for (const Name& name : names) {
        auto found = plates.find(ustring(name.text.c_str(), name.text.size()));
        ASSERT_NE(found, plates.end()) << name.token;
        EXPECT_NEAR(Mean(*found->second), 0.05, 0.002) << name.token;
    }
}

namespace {

void Put(std::string& ioBytes, uint64_t inValue, int inSize) {
    for (int i = inSize - 1; i >= 0; --i)
        ioBytes.push_back(char((inValue >> (8 * i)) & 0xFF));
}

// A plate file as the renderer writes it: 2 x 1 pixels, the four process
// channels and the named spot channels; inInk puts full ink in the first
// pixel of those channels.
std::string PlateFileBytes(int inChannels, const std::string& inNames, std::vector<int> inInk,
                           int inCompression = 0, uint32_t inColumns = 2) {
    std::string bytes = "8BPS";
    Put(bytes, 1, 2);
    bytes.append(6, '\0');
    Put(bytes, uint64_t(inChannels), 2);
    Put(bytes, 1, 4); // rows
    Put(bytes, inColumns, 4);
    Put(bytes, 8, 2);
    Put(bytes, 4, 2);
    Put(bytes, 0, 4); // no colour-mode data
    std::string resource = "8BIM";
    Put(resource, 0x03EE, 2);
    Put(resource, 0, 2); // empty resource name, padded
    Put(resource, inNames.size(), 4);
    resource += inNames;
    if (inNames.size() % 2)
        resource.push_back('\0');
    Put(bytes, resource.size(), 4);
    bytes += resource;
    Put(bytes, 0, 4); // no layers
    Put(bytes, uint64_t(inCompression), 2);
    for (int c = 0; c < inChannels; ++c) {
        const bool inked = std::find(inInk.begin(), inInk.end(), c) != inInk.end();
        bytes += inked ? std::string("\x00", 1) : std::string("\xFF", 1);
        bytes.append(inColumns - 1, '\xFF');
    }
    return bytes;
}

} // namespace

// The plate file is outside input: damaged or inconsistent files are refused
// with a reason, never read as a page without ink.
TEST(AdapterPlateFile, ReadsNamesAndRefusesDamage) {
    Separations plates;
    std::string error;
    ASSERT_TRUE(
        ReadPlates(PlateFileBytes(6, std::string("\x04Gr\xC3\xBC\x00", 6), {1, 4}), plates, error))
        << error;
    ASSERT_EQ(plates.size(), 2u);
    EXPECT_EQ(plates.begin()->first, ustring("Gr\xC3\xBC"));
    EXPECT_EQ(plates["Magenta"]->pixels, (std::vector<uint8_t>{255, 0}));

    // A spot channel the renderer never named carries only registration ink.
    plates.clear();
    ASSERT_TRUE(
        ReadPlates(PlateFileBytes(6, std::string("\x03Red\x00", 5), {3, 4, 5}), plates, error))
        << error;
    EXPECT_EQ(plates.size(), 2u);
    EXPECT_TRUE(plates.count("Black") && plates.count("Red"));

    const std::string valid = PlateFileBytes(5, std::string("\x03Red", 4), {4});
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated", valid.substr(0, valid.size() - 1), "plate file shorter than its plates"},
        {"no file", "", "not a plate file"},
        {"fewer names than spot channels", PlateFileBytes(6, std::string("\x03Red", 4), {4}),
         "the plate file names fewer colourants than it has channels"},
        {"more names than spot channels", PlateFileBytes(5, std::string("\x03Red\x03One", 8), {4}),
         "the plate file's colourant names do not match its channels"},
        {"compressed", PlateFileBytes(5, std::string("\x03Red", 4), {4}, 1),
         "compressed plate file"},
        {"damaged resources", std::string(valid).replace(34, 4, "8BIX"),
         "damaged image resources in the plate file"},
        {"cut in the resources", valid.substr(0, 40), "damaged plate file"},
    };
    for (const Case& c : cases) {
        Separations none;
        EXPECT_FALSE(ReadPlates(c.bytes, none, error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        EXPECT_TRUE(none.empty()) << c.what;
    }
}

// The storage of plates that have gone serves the next page's plates, which
// carry only their own ink.
TEST(AdapterPlateFile, PlatesReuseTheStorageOfThoseBefore) {
    Separations plates;
    std::string error;
    ASSERT_TRUE(ReadPlates(PlateFileBytes(4, "", {0, 1, 2, 3}, 0, 4096), plates, error)) << error;
    ASSERT_EQ(plates.size(), 4u);
    plates.clear();
    ASSERT_TRUE(ReadPlates(PlateFileBytes(4, "", {1}, 0, 3), plates, error)) << error;
    ASSERT_EQ(plates.size(), 1u);
    EXPECT_EQ(plates["Magenta"]->pixels, (std::vector<uint8_t>{255, 0, 0}));
    // Storage made for the plate itself would hold just its three pixels.
    EXPECT_GT(plates["Magenta"]->pixels.capacity(), 3u);
}

// A page without ink is drawn and has no plates; a renderer that fails,
// crashes or writes no plates gives a failure with its reason, never a page
// without ink.
TEST(AdapterSeparationStatus, NoInkIsNotAFailure) {
    adaptertest::RestoreRenderer restore;
    Scratch scratch;
    scratch.write("blank.pdf", adaptertest::OnePage(""));
    const std::string blank = scratch.file("blank.pdf");
    auto render = [&](int32_t inPage, Separations& outPlates) {
        return Separate(blank, inPage, outPlates);
    };
    Separations plates;
    RenderStatus status = render(0, plates);
    EXPECT_TRUE(status.drawn()) << status.reason;
    EXPECT_TRUE(plates.empty());
    status = render(1, plates);
    EXPECT_EQ(status.outcome, RenderStatus::Failed);
    EXPECT_EQ(status.reason, "no page 2 in the document");

    scratch.write("silent.sh", "#!/bin/sh\nexit 0\n", true);
    scratch.write("fails.sh", "#!/bin/sh\nexit 1\n", true);
    scratch.write("crash.sh", "#!/bin/sh\nkill -SEGV $$\n", true);
    const std::pair<const char*, const char*> renderers[] = {
        {"silent.sh", "renderer wrote no plates"},
        {"fails.sh", "renderer failed (exit code 1)"},
        {"crash.sh", "renderer crashed (signal 11)"},
    };
    for (const auto& [program, reason] : renderers) {
        SetRendererProgram(scratch.file(program));
        Separations none;
        status = render(0, none);
        EXPECT_EQ(status.outcome, RenderStatus::Failed) << program;
        EXPECT_EQ(status.reason, reason) << program;
        EXPECT_TRUE(none.empty());
    }
}

// A kept renderer that can no longer take or answer a command is noticed
// from what the kernel tells (its pipe's end, a command not taken or a
// marker line not finished within the grace), not at the page's time
// limit, which would give another reason; it is started once more, and the
// page then fails with the reason. A renderer that works is started once.
TEST(AdapterSeparationStatus, ARendererThatCannotTakeOrAnswerIsStartedOnceMore) {
    adaptertest::RestoreRenderer restore;
    Scratch scratch;
    scratch.write("blank.pdf", adaptertest::OnePage(""));
    RenderLimits limits;
    limits.time = std::chrono::minutes(5);
    // Room for a shell's start on a busy machine; the renderer that works
    // has Ghostscript's start to make, which a loaded machine may stretch
    // past that, and gets more (its grace is not what the row shows).
    const auto faultGrace = std::chrono::seconds(5);
    const auto workingGrace = std::chrono::seconds(60);
    // Each start notes its process id; "runs on" is a sleep in the
    // renderer's own process group, which goes with it.
    const std::string starts = scratch.file("starts");
    const std::string note = "#!/bin/sh\necho $$ >> '" + starts + "'\n";
    // The whole opening command (its last line ends in "ifelse") and the
    // marker word of the session in it.
    // (read whole before anything else is run).
    const std::string command =
        "all=\n"
        "while IFS= read -r line; do\n"
        "  all=\"$all$line\"\n"
        "  case \"$line\" in *ifelse) break;; esac\n"
        "done\n"
        "word=$(printf '%s' \"$all\" | sed -n 's/.*@@\\([0-9a-f]*\\) .*/\\1/p')\n";
    struct Case {
        const char* name;
        std::string body;
        const char* reason;
        std::size_t starts;
    } cases[] = {
        {"closes-input", "exec 0<&-\nsleep 600\n", "renderer closed its input", 2},
        {"closes-output", command + "exec 1>&- 2>&-\nsleep 600\n", "renderer closed its output", 2},
        {"ends", command + "exit 0\n", "renderer wrote no plates", 2},
        {"never-reads", "sleep 600\n", "renderer does not read its request", 2},
        {"reads-part", "dd bs=1 count=10 of=/dev/null 2>/dev/null\nsleep 600\n",
         "renderer read part of its request and stopped", 2},
        {"answers-part", command + "printf '\\n@@%s op' \"$word\"\nsleep 600\n",
         "renderer began an answer and stopped", 2},
        {"works", "exec /usr/bin/gs \"$@\"\n", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = std::string(c.name) + ".sh";
        scratch.write(program, note + c.body, true);
        std::remove(starts.c_str());
        SetRendererProgram(scratch.file(program));
        limits.grace = c.starts == 1 ? workingGrace : faultGrace;
        SetRenderLimits(limits);
        ClearSeparationCache();
        Separations plates;
        const RenderStatus status = Separate(scratch.file("blank.pdf"), 0, plates);
        EXPECT_EQ(status.reason, c.reason);
        EXPECT_EQ(status.drawn(), c.reason[0] == '\0');
        std::ifstream pids(starts);
        std::size_t started = 0;
        for (long pid = 0; pids >> pid; ++started)
            if (c.starts > 1)
                EXPECT_TRUE(::kill(pid_t(pid), 0) != 0 && errno == ESRCH) << pid;
        EXPECT_EQ(started, c.starts);
    }
    ClearSeparationCache();
}

// The renderer keeps 60 spot colours apart; a page with more would have the
// others folded into the process plates, so it fails instead.
TEST(AdapterSeparationStatus, MoreSpotColoursThanPlatesFail) {
    Scratch scratch;
    for (int count : {60, 61}) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("Spot" + std::to_string(i));
        const std::string file = "spots" + std::to_string(count) + ".pdf";
        scratch.write(file, SpotStripes(names, 2, 3));
        Separations plates;
        const RenderStatus status = Separate(scratch.file(file), 0, plates);
        if (count == 60) {
            EXPECT_TRUE(status.drawn()) << status.reason;
            EXPECT_EQ(plates.size(), 60u);
            EXPECT_FALSE(plates.count("Magenta")) << "a spot colour reached a process plate";
        } else {
            EXPECT_EQ(status.outcome, RenderStatus::Failed);
            EXPECT_EQ(status.reason,
                      "more spot colours on page 1 than the renderer separates (60)");
        }
    }
}

// Every page has a time limit of its own: pages that each fit the limit get
// their plates however many of them there are.
TEST(AdapterSeparationLimits, EveryPageHasItsOwnTimeLimit) {
    adaptertest::RestoreRenderer restore;
    Scratch scratch;
    scratch.write("pages.pdf",
                  adaptertest::Pages(std::vector<std::string>(16, "0.5 0 0 0 k 0 0 100 100 re f")));
    // 16 pages of 0.5 s each take 8 s in all, twice the limit of one page.
    scratch.write("slow.sh", adaptertest::SlowRenderer(500, scratch.file("started")), true);
    SetRendererProgram(scratch.file("slow.sh"));
    SetRenderLimits(RenderLimits{std::chrono::seconds(4), RenderLimits{}.memoryBytes});
    ClearSeparationCache();
    for (int32_t page = 0; page < 16; ++page) {
        Separations plates;
        const RenderStatus status = Separate(scratch.file("pages.pdf"), page, plates);
        EXPECT_TRUE(status.drawn()) << "page " << page << ": " << status.reason;
        EXPECT_TRUE(plates.count("Cyan")) << "page " << page;
    }
    ClearSeparationCache();
}

// The renderer draws the next page while the caller reads one; pages asked
// for out of order, or after a pause in which the page drawn ahead finished,
// still get their own plates.
TEST(AdapterSeparationLimits, PagesDrawnAheadStayTheirs) {
    Scratch scratch;
    const char* colours[] = {"1 0 0 0 k", "0 1 0 0 k", "0 0 1 0 k", "0 0 0 1 k"};
    const char* names[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::vector<std::string> pages;
    for (const char* colour : colours)
        pages.push_back(std::string(colour) + " 0 0 100 100 re f");
    scratch.write("pages.pdf", adaptertest::Pages(pages));
    ClearSeparationCache();
    for (int32_t page : {0, 1, 3, 2, 0, 1, 2, 3}) {
        if (page == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Separations plates;
        const RenderStatus status = Separate(scratch.file("pages.pdf"), page, plates);
        ASSERT_TRUE(status.drawn()) << "page " << page << ": " << status.reason;
        ASSERT_EQ(plates.size(), 1u) << "page " << page;
        EXPECT_EQ(plates.begin()->first, ustring(names[page])) << "page " << page;
    }
    ClearSeparationCache();
}

// A run over the pages opens the document once, not once per page (which
// made the cost grow with the square of the pages); a changed file is
// opened again and its own plates come back.
TEST(AdapterSeparationLimits, PagesInOrderOpenTheDocumentOnce) {
    Scratch scratch;
    const char* colours[] = {"1 0 0 0 k", "0 1 0 0 k", "0 0 1 0 k", "0 0 0 1 k"};
    const char* names[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::vector<std::string> pages;
    for (int i = 0; i < 12; ++i)
        pages.push_back(std::string(colours[i % 4]) + " 0 0 100 100 re f");
    scratch.write("pages.pdf", adaptertest::Pages(pages));
    ClearSeparationCache();
    const int64_t before = SeparationDocumentOpens();
    for (int32_t page = 0; page < 12; ++page) {
        Separations plates;
        const RenderStatus status = Separate(scratch.file("pages.pdf"), page, plates);
        ASSERT_TRUE(status.drawn()) << "page " << page << ": " << status.reason;
        ASSERT_EQ(plates.size(), 1u) << "page " << page;
        EXPECT_EQ(plates.begin()->first, ustring(names[page % 4])) << "page " << page;
    }
    EXPECT_EQ(SeparationDocumentOpens() - before, 1);

    // The same name, other contents (and size): its own plates.
    scratch.write("pages.pdf",
                  adaptertest::Pages({"0 0 0 1 k 0 0 100 100 re f", "0 0 1 0 k 0 0 100 100 re f"}));
    for (int32_t page = 0; page < 2; ++page) {
        Separations plates;
        const RenderStatus status = Separate(scratch.file("pages.pdf"), page, plates);
        ASSERT_TRUE(status.drawn()) << "page " << page << ": " << status.reason;
        ASSERT_EQ(plates.size(), 1u) << "page " << page;
        EXPECT_EQ(plates.begin()->first, ustring(page == 0 ? "Black" : "Yellow"));
    }
    EXPECT_EQ(SeparationDocumentOpens() - before, 2);
    ClearSeparationCache();
}

// A page drawn ahead that nobody asks for ends within the time limit of a
// page, even though nobody waits for it.
TEST(AdapterSeparationLimits, WorkDrawnAheadIsBounded) {
    adaptertest::RestoreRenderer restore;
    Scratch scratch;
    scratch.write("pages.pdf",
                  adaptertest::Pages(std::vector<std::string>(2, "0.5 0 0 0 k 0 0 100 100 re f")));
    // The second page would take ten minutes.
    constexpr int kDelay = 600000;
    scratch.write("slow.sh", adaptertest::SlowRenderer(kDelay, scratch.file("started"), 1), true);
    SetRendererProgram(scratch.file("slow.sh"));
    SetRenderLimits(RenderLimits{std::chrono::seconds(5), RenderLimits{}.memoryBytes});
    ClearSeparationCache();
    Separations plates;
    const RenderStatus status = Separate(scratch.file("pages.pdf"), 0, plates);
    ASSERT_TRUE(status.drawn()) << status.reason;
    // The renderer now draws page 2 for nobody; its processor-time limit
    // ends it. Waiting is bounded at a minute (a limit of 5 s, counted in
    // whole seconds, on a busy machine).
    bool running = true;
    for (int i = 0; i < 600 && running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        running = adaptertest::RendererRuns();
    }
    EXPECT_FALSE(running) << "the page drawn ahead goes on";
    ClearSeparationCache();
}

// Makes a plate folder and leaves it (as a run cut short would), writes its
// path to standard output, and takes a termination request, whose clean-up
// runs while the process goes on. It then ends without the clean-up at exit,
// which would remove the folder in any case.
TS_CHILD_BODY(plateFolderThenTerminationRequest) {
    auto* folder = new TemporaryFolder(true); // left alive on purpose
    const std::string path = folder->path().native_path();
    (void)!::write(STDOUT_FILENO, path.c_str(), path.size());
    ::close(STDOUT_FILENO);
    ::raise(SIGTERM);
    ::_exit(0);
}

// A plate folder on the memory file system goes with the process's other
// temporary files when a termination request arrives.
TEST(AdapterPlateFolder, ATerminationRequestRemovesIt) {
    int channel[2];
    ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    tsu::process::ChildSetup setup = childbody::DefaultSetup();
    setup.output = channel[1];
    const pid_t child = childbody::Start("plateFolderThenTerminationRequest", {}, setup);
    ::close(channel[1]);
    char buffer[512];
    std::string path;
    for (ssize_t n; child > 0 && (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        path.append(buffer, std::size_t(n));
    ::close(channel[0]);
    ASSERT_GT(child, 0);
    const int status = childbody::Wait(child);
    EXPECT_EQ(childbody::ExitCode(status), 0) << status;
    ASSERT_FALSE(path.empty());
    if (!path.starts_with("/dev/shm/"))
        GTEST_SKIP() << "no memory file system with room here: " << path;
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
}
