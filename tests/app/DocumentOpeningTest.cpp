// Opening files and tickets into documents: the default ticket made from
// the page boxes (checked against pdfinfo -box on the fixtures of
// tests/data/opening/make_fixtures.sh), the job-ticket hot folder and its
// suffix order, the ticket stored in the PDF, when a check starts, tickets
// handed over or read from files, layout plug-in requests, and the
// application opening files through documents.
#include "ScriptedDocumentView.h"
#include "app_fixture.h"

#include "PDFPreflight.h"
#include "app/OpeningTickets.h"
#include "app/PluginData.h"
#include "app/TSDocument.h"
#include "app/TSDocumentFactory.h"
#include "app/TSNormaliseUploadJobs.h"
#include "app/TSPreflightEngineJob.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apptest::DocumentViewScope;
using apptest::ScriptedDocumentView;

std::string fixture(const char* name) {
    return std::string(TS_OPENING_FIXTURES) + "/" + name;
}

// The boxes pdfinfo gives for page 1: name -> x1, y1, x2, y2.
std::map<std::string, std::array<double, 4>> pdfinfoBoxes(const std::string& path) {
    std::map<std::string, std::array<double, 4>> boxes;
    const auto run = apptest::tool({"pdfinfo", "-box", path});
    EXPECT_TRUE(run.started) << "pdfinfo is not installed";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const std::string& line : apptest::lines(run.output)) {
        // The position found is that of the word "Box:", not of the colon. For "TrimBox: 36 36 540
        // 720" it is 4, so the key is the first 7 characters, "TrimBox", and the numbers are read
        // from position 8 on. Lines without the word are skipped.
        const std::size_t colon = line.find("Box:");
        if (colon == std::string::npos)
            continue;
        std::istringstream values(line.substr(colon + 4));
        // pdfinfo's numbers are read with a decimal point whatever the global locale is.
        values.imbue(std::locale::classic());
        std::array<double, 4> box{};
        for (double& v : box)
            values >> v;
        boxes[line.substr(0, colon + 3)] = box;
    }
    return boxes;
}

// The message pointer is tested before the ticket is used through it. A missing ticket or
// destination is a non-fatal failure, so the caller carries on with an empty message and its own
// expectations fail too.
umessage firstDestination(const TSDocument& document) {
    umessage destination;
    EXPECT_TRUE(document.ticket.message() &&
                document.ticket->get_message_at("destinations", 0, destination));
    return destination;
}

ustring identifierOf(const TSDocument& document) {
    ustring identifier;
    firstDestination(document).get_string("identifier", 0, identifier);
    return identifier;
}

// The destinations are pasted in as raw JSON, so several must be joined with commas by the caller,
// and an empty argument gives an empty list. The operator "someone" differs on purpose from the
// one in the preferences, so tests can tell which of the two a document ends up with.
std::string ticketJson(const std::string& destinations) {
    return R"({"local":"Default","operator":"someone","destinations":[)" + destinations + "]}";
}

// The extra text goes in right behind the identifier and must bring its own leading comma: "F"
// with ,"width":"x" gives {"identifier":"F","width":"x"}.
std::string destinationJson(const std::string& identifier, const std::string& extra = "") {
    return R"({"identifier":")" + identifier + R"(")" + extra + "}";
}

// Only the reading of the JSON is checked here, not whether the fields make a proper ticket. Tests
// depend on that to build tickets a document must turn down.
WTicketT ticketOf(const std::string& json) {
    auto message = std::make_shared<umessage>();
    std::istringstream in(json);
    ustring error;
    EXPECT_TRUE(message->read(in, error)) << error.str();
    return WTicketT(message);
}

// The scratch world with the jobs and live synchronisations the documents
// ask for recorded, the preferences at their defaults and a hot folder.
class Opening : public ::testing::Test {
  protected:
    enum class Launched { check, distil };
    // The document pointer serves as identity only. The file is the input of a check or the export
    // of a normalisation, so a test can tell what was started on what.
    struct Request {
        TSDocument* document;
        Launched what;
        std::string file;
    };

    // A scripted view that also notes each job its document hands it: a
    // check with its input, a normalisation with the file it normalises.
    class RecordingView : public ScriptedDocumentView {
      public:
        RecordingView(TSDocument& document, std::vector<Request>& requests, int* destroyed)
            : ScriptedDocumentView(destroyed), mDocument(document), mRequests(requests) {}
        // The base class records the job first, so the view's own list of calls stays complete;
        // then the job's type decides what is noted. Nothing is executed, so a document that
        // starts a check stays in kStateChecking. Jobs of other types leave no request.
        void runJob(const std::shared_ptr<TSAsyncJob>& job) override {
            ScriptedDocumentView::runJob(job);
            if (auto* check = dynamic_cast<TSCheckMediaJob*>(job.get()))
                mRequests.push_back(
                    {&mDocument, Launched::check, check->mediaFile.path_text().str()});
            else if (auto* distil = dynamic_cast<TSPreprocessMediaJob*>(job.get()))
                mRequests.push_back({&mDocument, Launched::distil,
                                     distil->pluginData.exportedFileSpec.path_text().str()});
        }

      private:
        // Used only for its address, which checksOf compares.
        TSDocument& mDocument;
        std::vector<Request>& mRequests;
    };

    static void SetUpTestSuite() { InitPDFPreflight(); }

    void SetUp() override {
        // Replaces the scope's factory; the scope puts back the one before.
        setDocumentViewFactory([this](TSDocument& document) -> TSDocumentInterface* {
            // The view writes into the fixture's request list and its destruction counter, so
            // views must not outlive the fixture.
            views.last = new RecordingView(document, requests, &views.destroyedViews);
            return views.last;
        });
        // The earlier synchroniser is kept for TearDown, since the setting is shared by the whole
        // process. The replacement only notes each ticket's text, so no test contacts a service; a
        // ticket without a message still counts as one entry.
        mPreviousSynchroniser = setPublicationSynchroniser([this](WTicketT& ticket) {
            synchronised.push_back(ticket.message() ? ticket->what().str() : "");
        });
        // The folder exists but no preference names it yet. Tests that want it searched set
        // JobTicketHotFolder themselves.
        hotFolder = world.scratch.folder("hot");
        setPreference("OperatorName", "Operator Olga");
    }
    void TearDown() override { setPublicationSynchroniser(std::move(mPreviousSynchroniser)); }

    static void setPreference(const char* key, const std::string& value) {
        TSPreferences::instance().setValue(key, ustring(value.c_str()));
    }

    // A copy of a fixture under a name of the test's choosing.
    std::string input(const char* fixtureName, const std::string& name) {
        // The name matters beyond the test's own use: hot folder tickets are matched by the
        // input's name without its suffix, and window titles are made from it.
        const std::string path = world.scratch.file(name);
        std::filesystem::copy_file(fixture(fixtureName), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // A database of the reference data named by the preferences; publisher
    // "R1" has publication "N1_1" with section "S1".
    void useDatabase() {
        // Writes the database into the scratch folder and names it in the preferences. Call it
        // before startApplication, so that the application is made with the preference in place.
        const std::string shared =
            tsdbtest::encodedReferenceDatabase(world.scratch.file("jobs.db"));
        setPreference("DatabaseSpec", shared);
    }

    // The application over document controllers.
    TSApplication* startApplication() {
        // The view is held by the world and takes the application with it when deleted, so callers
        // get a pointer they must not delete.
        world.view = new TSApplicationCmdLine(world.errors);
        return createApplicationController(*world.view, std::make_unique<TSDocumentFactory>());
    }

    // Documents are matched by address. A local document declared in a loop usually has the same
    // address in each pass, so a test must clear the requests between passes or it counts the
    // checks of earlier ones too.
    int checksOf(const TSDocument* document) const {
        int n = 0;
        for (const Request& r : requests)
            n += r.document == document && r.what == Launched::check;
        return n;
    }

    apptest::AppWorld world;
    DocumentViewScope views;
    std::string hotFolder;
    std::vector<Request> requests;
    std::vector<std::string> synchronised;

  private:
    PublicationSynchroniser mPreviousSynchroniser;
};

// ---- default ticket ----------------------------------------------------------------

TEST(DefaultTicket, SizeAndBleedFromTheBoxes) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // A box is given as left, bottom, width and height, not as two corners. In the first case
        // the outer right edge is 28.5 + 555 = 583.5 and the inner one 36 + 540 = 576, which
        // leaves 7.5, the same as on the left.
        PageBox outer;
        PageBox inner;
        // False when no size can be taken from the inner box: then neither width nor depth may be
        // written.
        bool sized;
        double width, depth;
        // True when left equals right and bottom equals top, with no margin negative. The values
        // after it are the expected horizontal and vertical margins.
        bool bleed;
        double h, v;
    };
    // Bleed is kept only when both pairs of margins agree. In "left not right" the left margin is
    // 30 - 20 = 10 but the right one 336 - 330 = 6, so there is none. Equal boxes give a bleed of
    // zero, which is still written. In "inner beyond outer" each margin is -10: even, yet no
    // bleed. An infinite or undefined side leaves the destination without a size.
    const Case cases[] = {
        {"even bleed", {28.5, 22, 555, 748}, {36, 36, 540, 720}, true, 540, 720, true, 7.5, 14},
        {"left not right", {20, 32, 316, 416}, {30, 40, 300, 400}, true, 300, 400, false, 0, 0},
        {"top not bottom", {26, 30, 308, 415}, {30, 40, 300, 400}, true, 300, 400, false, 0, 0},
        {"no outer box", {}, {0, 0, 419.53, 595.28}, true, 419.53, 595.28, false, 0, 0},
        {"no inner box", {28.5, 22, 555, 748}, {}, false, 0, 0, false, 0, 0},
        {"same boxes", {36, 36, 540, 720}, {36, 36, 540, 720}, true, 540, 720, true, 0, 0},
        // Each margin is 10.1 in the file; the subtractions must not part them.
        {"decimals",
         {20.1, 30.2, 320.3, 420.6},
         {30.2, 40.3, 300.1, 400.4},
         true,
         300.1,
         400.4,
         true,
         10.1,
         10.1},
        // The engine's coordinate grid is 1/1024 pt: two steps apart is even,
        // a hundredth of a point is not.
        {"two grid steps",
         {20, 30, 320 + 2.0 / 1024, 420},
         {30, 40, 300, 400},
         true,
         300,
         400,
         true,
         10,
         10},
        {"a hundredth uneven",
         {20, 30, 320.01, 420},
         {30, 40, 300, 400},
         true,
         300,
         400,
         false,
         0,
         0},
        {"inner beyond outer", {40, 50, 280, 380}, {30, 40, 300, 400}, true, 300, 400, false, 0, 0},
        {"infinite inner", {0, 0, 100, 100}, {0, 0, inf, 100}, false, 0, 0, false, 0, 0},
        {"not a number", {0, 0, 100, 100}, {0, 0, 50, std::nan("")}, false, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const umessage d = defaultTicketDestination(c.outer, c.inner, "ID-1");
        EXPECT_EQ(d.string_value("identifier"), "ID-1");
        // Width and depth must appear together or not at all, so both are tested against the same
        // flag.
        EXPECT_EQ(d.has_field("width"), c.sized);
        EXPECT_EQ(d.has_field("depth"), c.sized);
        if (c.sized) {
            EXPECT_DOUBLE_EQ(d.double_value("width"), c.width);
            EXPECT_DOUBLE_EQ(d.double_value("depth"), c.depth);
        }
        EXPECT_EQ(d.has_field("bleed"), c.bleed);
        if (c.bleed) {
            uint64_t count = 0;
            ASSERT_TRUE(d.value_count("bleed", count));
            ASSERT_EQ(count, 4u);
            // The four values go left, top, right, bottom, so even places are horizontal and odd
            // ones vertical. The narrow tolerance matters for "two grid steps": the right margin
            // is 10 + 2/1024, about 10.002, but both horizontal values must be 10, so an even pair
            // is stored as one number.
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(d.double_or("bleed", i, -1), i % 2 == 0 ? c.h : c.v, 1e-9) << i;
        }
        umessage ticket;
        ticket.append_message_copy("destinations", d);
        // A destination without size or bleed must still make a well-formed ticket, so this is
        // checked in every case.
        EXPECT_TRUE(TicketIsWellFormed(&ticket));
    }
}

// What pdfinfo reads from each fixture is what the default ticket holds:
// the trim box (the media box without one) as width and depth, and the
// bleed box's margins around it when they are even.
TEST_F(Opening, DefaultTicketSizesEqualThePdfBoxes) {
    struct Case {
        const char* file;
        bool bleed;
    };
    const Case cases[] = {
        {"trim-bleed.pdf", true}, {"no-trim.pdf", false},      {"asymmetric-bleed.pdf", false},
        {"trim-only.pdf", false}, {"decimal-bleed.pdf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The document of each pass is a new local one, possibly at the old address, so earlier
        // requests must not be counted for it.
        requests.clear();
        ASSERT_TRUE(apptest::exists(fixture(c.file))) << "fixture missing";
        auto boxes = pdfinfoBoxes(fixture(c.file));
        ASSERT_EQ(boxes.count("TrimBox"), 1u);
        const auto& trim = boxes["TrimBox"];
        // Looking up this key can insert it, but inserting into a map leaves the earlier reference
        // to the trim box valid.
        const auto& bleed = boxes["BleedBox"];

        TSDocument document(nullptr);
        document.openFile(UFileSpecCore(fixture(c.file).c_str()));
        EXPECT_EQ(document.state(), kStateOpened); // AlwaysAskForTicket
        EXPECT_EQ(checksOf(&document), 0);
        EXPECT_TRUE(document.ticket.isWellFormed());
        EXPECT_EQ(document.ticket.destinationCount(), 1u);
        // The default ticket takes its operator from the preference set in SetUp.
        EXPECT_EQ(document.ticket.operatorName(), "Operator Olga");
        EXPECT_EQ(document.ticket->string_value("local"), document.localProfileName());
        EXPECT_FALSE(document.ticket->has_field("groupingDisabled"));

        const umessage d = firstDestination(document);
        EXPECT_EQ(d.string_value("identifier").size(), 36u); // a UUID
        // pdfinfo gives two corners, so width and depth are differences here, unlike in the table
        // of boxes above. It prints its numbers rounded to hundredths, hence the tolerance.
        EXPECT_NEAR(d.double_value("width"), trim[2] - trim[0], 0.006);
        EXPECT_NEAR(d.double_value("depth"), trim[3] - trim[1], 0.006);
        EXPECT_EQ(d.has_field("bleed"), c.bleed);
        if (c.bleed) {
            // The order is left, top, right, bottom, each measured outwards from the trim box.
            // Uneven margins would have left the field out, so all four are compared with their
            // own side.
            EXPECT_NEAR(d.double_or("bleed", 0, -1), trim[0] - bleed[0], 0.006);
            EXPECT_NEAR(d.double_or("bleed", 1, -1), bleed[3] - trim[3], 0.006);
            EXPECT_NEAR(d.double_or("bleed", 2, -1), bleed[2] - trim[2], 0.006);
            EXPECT_NEAR(d.double_or("bleed", 3, -1), trim[1] - bleed[1], 0.006);
        }
    }
}

TEST_F(Opening, DefaultTicketKeepsTheSettingsNameAndFollowsGrouping) {
    TSDocument document(nullptr);
    // The settings name is written into the ticket the new document already has; making a default
    // ticket replaces the rest but must carry this name over.
    document.ticket->add_string("local", "Newspaper 2026");
    // Empty boxes are enough, since this test is about the fields that do not come from the page.
    document.newDefaultTicket(PageBox(), PageBox());
    EXPECT_EQ(document.ticket->string_value("local"), "Newspaper 2026");
    EXPECT_FALSE(document.ticket->has_field("groupingDisabled"));
    const ustring first = identifierOf(document);

    // Grouping is allowed by leaving the field out and forbidden by writing it as true, so the
    // field must appear only after this change.
    UserSettings().set_bool("lookup_groupingEnabled", false);
    document.newDefaultTicket(PageBox(), PageBox());
    bool disabled = false;
    EXPECT_TRUE(document.ticket->get_bool("groupingDisabled", 0, disabled) && disabled);
    EXPECT_NE(identifierOf(document), first); // a new identifier each time
    EXPECT_FALSE(firstDestination(document).has_field("width"));
    EXPECT_TRUE(document.ticket.isWellFormed());
}

// ---- where the ticket comes from ---------------------------------------------------

// The hot folder's candidates in order: the bare name, ".tsticket", ".xml",
// ".tic"; one that is not a ticket passes on to the next; without any, the
// ticket stored in the PDF.
TEST_F(Opening, HotFolderSuffixOrderThenThePdfHistory) {
    struct Case {
        std::vector<std::string> tickets; // suffixes holding a ticket
        std::vector<std::string> junk;    // suffixes holding something else
        const char* expected;
    };
    // The identifier repeats the suffix of the file it stands in, so it tells which candidate won.
    // The third case lists its suffixes out of order: the files are written as .tic, .tsticket,
    // .xml, yet .tsticket must win, so the time of writing plays no part. In the fifth case two
    // unusable files come before .xml and must not end the search.
    const Case cases[] = {
        {{"", ".xml", ".tic"}, {}, "HOT"},
        {{".xml", ".tic"}, {}, "HOT.xml"},
        {{".tic", ".tsticket", ".xml"}, {}, "HOT.tsticket"},
        {{".tic"}, {}, "HOT.tic"},
        {{".xml"}, {"", ".tsticket"}, "HOT.xml"},
        {{}, {".xml"}, "D-HISTORY"},
        {{}, {}, "D-HISTORY"},
    };
    setPreference("JobTicketHotFolder", hotFolder);
    // The copy is called advert.pdf so that the hot folder's "advert" files belong to it, and it
    // carries a stored ticket to fall back on.
    const std::string pdf = input("history.pdf", "advert.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        requests.clear();
        // The folder is emptied for each case, since a ticket left from an earlier one could win
        // by its suffix.
        std::filesystem::remove_all(hotFolder);
        std::filesystem::create_directory(hotFolder);
        for (const std::string& suffix : c.tickets)
            world.scratch.write("hot/advert" + suffix, ticketJson(destinationJson("HOT" + suffix)));
        for (const std::string& suffix : c.junk)
            world.scratch.write("hot/advert" + suffix, "<not a=\"ticket\"/>");

        TSDocument document(nullptr);
        document.openFile(UFileSpecCore(pdf.c_str()));
        EXPECT_EQ(identifierOf(document), c.expected);
        // Neither names a publication: the check starts at once.
        EXPECT_EQ(checksOf(&document), 1);
        EXPECT_EQ(document.state(), kStateChecking);
    }
    // A bare name that is a folder is passed over too, and so are a named
    // pipe and a device, which would block the reader.
    std::filesystem::remove_all(hotFolder);
    // The first three candidates are taken by a folder, a pipe and a link to a device. Only the
    // last, .tic, is a real ticket, so finding it shows that each of the others was passed over
    // and that the search did not stop or hang.
    std::filesystem::create_directories(hotFolder + "/advert");
    ASSERT_EQ(::mkfifo((hotFolder + "/advert.tsticket").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", hotFolder + "/advert.xml");
    world.scratch.write("hot/advert.tic", ticketJson(destinationJson("HOT.tic")));
    TSDocument document(nullptr);
    document.openFile(UFileSpecCore(pdf.c_str()));
    EXPECT_EQ(identifierOf(document), "HOT.tic");
    // A named pipe as the input itself is no file to open.
    const std::string pipe = world.scratch.file("pipe.pdf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The document must behave as if the file were missing: it keeps a ticket alone and no input,
    // and the opening must return without waiting for someone to write to the pipe.
    TSDocument piped(nullptr);
    piped.openFile(UFileSpecCore(pipe.c_str()));
    EXPECT_EQ(piped.state(), kStateTicketOnly);
    EXPECT_TRUE(piped.inputFile.path().empty());
}

TEST_F(Opening, HotFolderOnlyWhenItIsAFolderAndOnlyInsideIt) {
    const std::string pdf = input("history.pdf", "advert.pdf");
    // A usable ticket with the matching name is there throughout, so the stored ticket can win
    // only because the folder was not searched.
    world.scratch.write("hot/advert.xml", ticketJson(destinationJson("HOT.xml")));
    // The last setting names the ticket file itself: it exists but is a file, so it cannot serve
    // as the folder.
    for (const std::string& folder :
         {std::string(), world.scratch.file("missing"), world.scratch.file("hot/advert.xml")}) {
        SCOPED_TRACE(folder);
        setPreference("JobTicketHotFolder", folder);
        TSDocument document(nullptr);
        document.openFile(UFileSpecCore(pdf.c_str()));
        EXPECT_EQ(identifierOf(document), "D-HISTORY");
    }
    // A name never leads out of the folder.
    world.scratch.write("outside.xml", ticketJson(destinationJson("OUTSIDE")));
    WTicketT found;
    // The function is called directly, because a real input's name could not contain these. Joined
    // plainly, "../outside" with .xml would reach the ticket just written beside the hot folder.
    // The form with a backslash must be refused too, whatever the platform's own separator.
    for (const char* name : {"../outside", "..\\outside", "..", "."})
        EXPECT_FALSE(readHotFolderTicket(UFileSpecCore(hotFolder.c_str()), name, found)) << name;
}

// A found ticket naming publications starts the check only when the
// database resolves every one of them; otherwise the document waits.
TEST_F(Opening, FoundTicketChecksOnlyWhenItsDestinationsResolve) {
    useDatabase();
    // Started after the database is named in the preferences, so that publications can be resolved
    // against the reference data.
    startApplication();
    setPreference("JobTicketHotFolder", hotFolder);
    const std::string pdf = input("trim-only.pdf", "advert.pdf");
    struct Case {
        const char* name;
        std::string destinations;
        bool checks;
    };
    // Begins and ends with a comma, so it fits behind the identifier and the publication can
    // follow it directly.
    const std::string known = R"(,"publisher":["R1","Publisher R1"],"section":["S1","Section 1"],)";
    // One destination that does not resolve holds back the whole ticket, even when the other is
    // known. A ticket without destinations has nothing to resolve, so its check starts.
    const Case cases[] = {
        {"resolved", destinationJson("A", known + R"("publication":["N1_1","Publication N1_1"])"),
         true},
        {"unknown publication", destinationJson("A", known + R"("publication":["NOPE","Nowhere"])"),
         false},
        {"one of two unknown",
         destinationJson("A", known + R"("publication":["N1_1","Publication N1_1"])") + "," +
             destinationJson("B", R"(,"publisher":["R999","Gone"])"),
         false},
        {"no destinations", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        // Overwrites the ticket of the case before; the input stays the same throughout.
        world.scratch.write("hot/advert.xml", ticketJson(c.destinations));
        TSDocument document(nullptr);
        document.openFile(UFileSpecCore(pdf.c_str()));
        EXPECT_EQ(checksOf(&document), c.checks ? 1 : 0);
        EXPECT_EQ(document.state(), c.checks ? kStateChecking : kStateOpened);
        // The file is taken in either way. A waiting document differs only in having started no
        // check.
        EXPECT_EQ(document.inputFile.path_text().str(), pdf);
    }
}

TEST_F(Opening, PdfWithoutTicketChecksUnlessTheUserIsAlwaysAsked) {
    const std::string pdf = input("trim-bleed.pdf", "Job 7.pdf");
    for (bool ask : {true, false}) {
        SCOPED_TRACE(ask ? "always ask" : "check at once");
        requests.clear();
        // Only this preference changes between the passes, so it alone decides whether a file that
        // brought no ticket waits in kStateOpened or goes to its check.
        setPreference("AlwaysAskForTicket", ask ? "true" : "false");
        TSDocument document(nullptr);
        ScriptedDocumentView* window = views.last;
        document.openFile(UFileSpecCore(pdf.c_str()));
        EXPECT_EQ(checksOf(&document), ask ? 0 : 1);
        EXPECT_EQ(document.state(), ask ? kStateOpened : kStateChecking);
        ASSERT_NE(window, nullptr);
        // The title is the first thing the window is told, and it is the file's name without
        // folder or suffix: "Job 7.pdf" becomes "Job 7".
        EXPECT_EQ(window->calls.front(), "setTitle Job 7");
        EXPECT_TRUE(synchronised.empty()); // a default ticket names nothing to fetch
    }
}

TEST_F(Opening, MissingPdfLeavesADefaultTicketAlone) {
    TSDocument document(nullptr);
    // The path is never created. The document must drop it, keep no input and start no job, but
    // still hold a default ticket, which has no size because there was no page to measure.
    document.openFile(UFileSpecCore(world.scratch.file("gone.pdf").c_str()));
    EXPECT_EQ(document.state(), kStateTicketOnly);
    EXPECT_FALSE(document.inputFile.is_valid());
    EXPECT_FALSE(firstDestination(document).has_field("width"));
    EXPECT_TRUE(requests.empty());
}

// Covers two ways a ticket arrives: found in the PDF and handed over with it. Each must ask for
// one synchronisation, so two are expected with the preference on and none with it off.
TEST_F(Opening, LiveSynchronisationOnlyWhenSwitchedOn) {
    const std::string pdf = input("history.pdf", "advert.pdf");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        // The list is filled across documents, so it is emptied for each setting.
        synchronised.clear();
        setPreference("LiveSync", on ? "true" : "false");
        TSDocument fromPdf(nullptr);
        fromPdf.openFile(UFileSpecCore(pdf.c_str()));
        TSDocument handedOver(nullptr);
        handedOver.openWithTicket(UFileSpecCore(pdf.c_str()),
                                  ticketOf(ticketJson(destinationJson("J"))));
        EXPECT_EQ(synchronised.size(), on ? 2u : 0u);
    }
}

// ---- tickets handed over or read from files ----------------------------------------

TEST_F(Opening, OpenWithTicket) {
    const std::string pdf = input("asymmetric-bleed.pdf", "advert.pdf");
    const std::string missing = world.scratch.file("missing.pdf");
    const std::string wellFormed = ticketJson(destinationJson("GIVEN"));
    // An unknown field still reads as JSON, so ticketOf accepts it, but the document must find the
    // ticket not well formed.
    const std::string malformed = ticketJson(destinationJson("GIVEN", R"(,"bogus":1)"));
    struct Case {
        const char* name;
        std::string path;
        std::string ticket;
        int state;
        bool checks;
        bool given; // the given ticket was kept
    };
    // The file and the ticket are judged separately. Without a usable file the document holds a
    // ticket alone, the given one if it is well formed and a default one if not. A bad ticket
    // beside a good file is dropped, and the file opens as if it had come alone, waiting for the
    // user.
    const Case cases[] = {
        {"file and ticket", pdf, wellFormed, kStateChecking, true, true},
        {"no file: the ticket alone", missing, wellFormed, kStateTicketOnly, false, true},
        {"no file, bad ticket", missing, malformed, kStateTicketOnly, false, false},
        {"bad ticket: the file opens alone", pdf, malformed, kStateOpened, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        TSDocument document(nullptr);
        ScriptedDocumentView* window = views.last;
        document.openWithTicket(UFileSpecCore(c.path.c_str()), ticketOf(c.ticket));
        EXPECT_EQ(document.state(), c.state);
        EXPECT_EQ(checksOf(&document), c.checks ? 1 : 0);
        EXPECT_EQ(identifierOf(document) == "GIVEN", c.given);
        // The given ticket names "someone", but the operator from the preferences replaces it,
        // also in the cases where the given ticket is kept.
        EXPECT_EQ(document.ticket.operatorName(), "Operator Olga");
        EXPECT_TRUE(document.ticket.isWellFormed());
        if (c.checks) {
            EXPECT_EQ(document.inputFile.path_text().str(), pdf);
            // The exact order matters: the window has its title, colour profiles and input before
            // the job is handed over, and the test case name is asked first because the check job
            // carries the path made from it.
            EXPECT_EQ(window->calls, (std::vector<std::string>{"setTitle advert", "stateChanged 9",
                                                               "setColourProfiles",
                                                               "showInputFile " + pdf + " 0 0",
                                                               "askTestCaseName", "runJob"}));
            // Prepared: the settings name is filled in.
            EXPECT_FALSE(document.ticket->string_value("local").empty());
        }
    }
    // No ticket at all is no well-formed ticket either.
    requests.clear();
    // The last line of this block shows that a default ticket with one destination took the place
    // of the missing one.
    TSDocument none(nullptr);
    none.openWithTicket(UFileSpecCore(pdf.c_str()), WTicketT());
    EXPECT_EQ(none.state(), kStateOpened);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(none.ticket.destinationCount(), 1u);
}

TEST_F(Opening, TicketFiles) {
    const std::string valid = world.scratch.write("job.tsticket", ticketJson(destinationJson("F")));
    const std::string notATicket = world.scratch.write("notes.xml", "<notes>hello</notes>");
    // Proper JSON with a wrong type: a width that is text. Reading alone would succeed, so this
    // case tests the check of the fields.
    const std::string badFields =
        world.scratch.write("bad.tsticket", ticketJson(destinationJson("F", R"(,"width":"x")")));
    struct Case {
        std::string path;
        bool read;
    };
    const Case cases[] = {
        {valid, true},      {notATicket, false},
        {badFields, false}, {world.scratch.file("absent.tic"), false},
        {hotFolder, false}, // a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TSDocument document(nullptr);
        EXPECT_EQ(document.openTicketFile(UFileSpecCore(c.path.c_str())), c.read);
        EXPECT_EQ(document.state(), kStateTicketOnly);
        // The path is remembered only after a successful read. After a failure the document has no
        // ticket file, yet still a well-formed ticket in kStateTicketOnly.
        EXPECT_EQ(document.ticketFile.path_text().str(), c.read ? c.path : "");
        EXPECT_EQ(identifierOf(document) == "F", c.read);
        EXPECT_EQ(document.ticket.operatorName(), "Operator Olga");
        EXPECT_TRUE(document.ticket.isWellFormed());
    }
}

// ---- layout plug-ins -----------------------------------------------------------------

TEST_F(Opening, PluginExportOpensItsPdfOrNormalisesTheExport) {
    const std::string folder = world.scratch.folder("export");
    PluginData data;
    data.pluginSessionID = "S-9";
    data.documentName = "Layout.indd";
    // The index turns up twice below: as the document's group number and as the ending of the
    // window title, "Layout.indd_3".
    data.groupIndex = 3;
    data.exportedFileSpec = UFileSpecCore((folder + "/page.eps").c_str());
    // At this point only the EPS is in the folder, so the first document has to normalise it.
    world.scratch.write("export/page.eps", "%!PS-Adobe-3.0 EPSF-3.0\n");

    TSDocument normalised(nullptr);
    ScriptedDocumentView* normalisedWindow = views.last;
    normalised.openFromPlugin(ticketOf(ticketJson(destinationJson("P"))), data);
    EXPECT_EQ(normalisedWindow->states, (std::vector<int>{kStateNeedsDistil, kStateDistilling}));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].what, Launched::distil);
    EXPECT_EQ(requests[0].file, folder + "/page.eps");
    EXPECT_EQ(normalised.groupNumber, 3);
    // The session ID is how a later request from the plug-in can find its document.
    EXPECT_EQ(TSDocument::findByPluginSession("S-9"), &normalised);

    requests.clear();
    // A PDF with the export's name is now beside the EPS. The plug-in data are the same as before,
    // so its presence alone makes the second document skip the normalisation and go to the check.
    input("trim-only.pdf", "export/page.pdf");
    TSDocument withPdf(nullptr);
    ScriptedDocumentView* window = views.last;
    withPdf.openFromPlugin(ticketOf(ticketJson(destinationJson("P"))), data);
    EXPECT_EQ(checksOf(&withPdf), 1);
    EXPECT_EQ(withPdf.inputFile.path_text().str(), folder + "/page.pdf");
    // The document's own plug-in data now name the PDF as the export, in step with its input file.
    EXPECT_EQ(withPdf.pluginData()->exportedFileSpec.path_text().str(), folder + "/page.pdf");
    EXPECT_EQ(identifierOf(withPdf), "P");
    // The same calls as for a file opened with a ticket, except that the title comes from the
    // layout's name and group, not from page.pdf.
    EXPECT_EQ(window->calls, (std::vector<std::string>{"setTitle Layout.indd_3", "stateChanged 9",
                                                       "setColourProfiles",
                                                       "showInputFile " + folder + "/page.pdf 0 0",
                                                       "askTestCaseName", "runJob"}));
}

TEST_F(Opening, PluginDetailsAppendTheSessionTicketsDestinations) {
    PluginData data;
    // The session's ticket comes as a file with two destinations, while the request itself carries
    // a third in its message.
    data.ticketFileSpec =
        UFileSpecCore(world.scratch
                          .write("session.tsticket",
                                 ticketJson(destinationJson("F1") + "," + destinationJson("F2")))
                          .c_str());
    // The flag decides only the state reached; the tickets are joined in the same way for both
    // values.
    for (bool existing : {false, true}) {
        TSDocument document(nullptr);
        document.openPluginDetails(ticketOf(ticketJson(destinationJson("M1"))), data, existing);
        EXPECT_EQ(document.state(), existing ? kStatePluginLayout : kStatePluginDetails);
        std::vector<std::string> order;
        for (uint64_t i = 0; i < document.ticket.destinationCount(); ++i)
            order.push_back(document.ticket.destination(i)->string_value("identifier").str());
        // The message's destination stays first and those of the file follow in their own order.
        // None is dropped or replaced.
        EXPECT_EQ(order, (std::vector<std::string>{"M1", "F1", "F2"}));
    }
    // Nothing usable: a default ticket.
    data.ticketFileSpec = UFileSpecCore(world.scratch.file("none.tsticket").c_str());
    TSDocument empty(nullptr);
    // The message has no destinations and the file does not exist, so nothing can be joined. The
    // one destination found afterwards has a new identifier of 36 characters, the length of a
    // UUID.
    empty.openPluginDetails(ticketOf("{}"), data, false);
    EXPECT_EQ(empty.ticket.destinationCount(), 1u);
    EXPECT_EQ(identifierOf(empty).size(), 36u);
    EXPECT_TRUE(requests.empty());
}

// ---- several documents ---------------------------------------------------------------

TEST_F(Opening, DocumentsForGroupsAndJobListTickets) {
    const std::string pdf = input("trim-only.pdf", "advert.pdf");
    const std::vector<WTicketT> tickets = {ticketOf(ticketJson(destinationJson("G2"))),
                                           ticketOf(ticketJson(destinationJson("G3")))};
    // The number given belongs to the first ticket and goes up by one for each further one, so the
    // two documents become groups 2 and 3.
    TSDocument::openDocumentsForGroups(tickets, UFileSpecCore(pdf.c_str()), 2);
    ASSERT_EQ(requests.size(), 2u);
    // The pointers are saved because the requests are cleared below, and they are the test's only
    // hold on these documents until it deletes them.
    std::vector<TSDocument*> made;
    for (const Request& r : requests)
        made.push_back(r.document);
    EXPECT_EQ(made[0]->groupNumber, 2);
    EXPECT_EQ(made[1]->groupNumber, 3);
    EXPECT_EQ(identifierOf(*made[1]), "G3");
    auto* window = dynamic_cast<ScriptedDocumentView*>(made[1]->view);
    ASSERT_NE(window, nullptr);
    // The check is already handed over when the window is shown, and the title is set once more
    // after that.
    EXPECT_EQ(window->calls,
              (std::vector<std::string>{"setTitle advert_3", "stateChanged 9", "setColourProfiles",
                                        "showInputFile " + pdf + " 0 0", "askTestCaseName",
                                        "runJob", "showWindow", "setTitle advert_3"}));

    requests.clear();
    // With the last argument true, the window's final call is postDeferred instead of the steps
    // seen above. These documents are not groups of one job, so the first has number 1.
    openDocumentsForTickets(tickets, UFileSpecCore(pdf.c_str()), true);
    ASSERT_EQ(requests.size(), 2u);
    window = dynamic_cast<ScriptedDocumentView*>(requests[0].document->view);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->calls.back(), "postDeferred");
    EXPECT_EQ(requests[0].document->groupNumber, 1);
    for (TSDocument* document : made)
        delete document;
    // Deleting the documents leaves the request list itself as it was, so the second pointer can
    // still be read from it.
    delete requests[0].document;
    delete requests[1].document;
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
}

// ---- the application opens through documents -----------------------------------------

TEST_F(Opening, ApplicationOpensFilesIntoDocumentsAndActivatesOpenOnes) {
    TSApplication* application = startApplication();
    // The suffix is in capitals and must still be known as a PDF. The EPS has the same name apart
    // from its suffix, so documents have to be found by the full path.
    const std::string pdf = input("trim-bleed.pdf", "Advert.PDF");
    const std::string eps = input("plain.eps", "Advert.eps");
    const std::string ticketFile = world.scratch.write("job.xml", ticketJson(destinationJson("X")));
    const std::string notATicket = world.scratch.write("other.xml", "<other/>");
    // Filled in by a failed open; here it is first looked at after the file that is no ticket.
    ustring reason;

    EXPECT_TRUE(application->open(UFileSpecCore(pdf.c_str()), reason));
    ASSERT_EQ(TSDocument::liveDocumentCount(), 1u);
    TSDocument* document = TSDocument::findByInputFile(UFileSpecCore(pdf.c_str()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->state(), kStateOpened);
    EXPECT_TRUE(document->ticket->has_field("destinations"));
    // Kept now, because the next documents will replace the latest view.
    ScriptedDocumentView* window = views.last;
    EXPECT_TRUE(application->open(UFileSpecCore(pdf.c_str()), reason));
    EXPECT_EQ(TSDocument::liveDocumentCount(), 1u); // activated, not opened twice
    // One call from the first opening and one from the activation. Together with the unchanged
    // count this shows that the second open only brought the window forward.
    EXPECT_EQ(std::count(window->calls.begin(), window->calls.end(), "showWindow"), 2);

    EXPECT_TRUE(application->open(UFileSpecCore(eps.c_str()), reason));
    EXPECT_EQ(TSDocument::liveDocumentCount(), 2u);
    ASSERT_NE(TSDocument::findByInputFile(UFileSpecCore(eps.c_str())), nullptr);

    EXPECT_TRUE(application->open(UFileSpecCore(ticketFile.c_str()), reason));
    // Ticket files are recognised in the same way: the second open finds the first one's document,
    // so three documents remain and not four.
    EXPECT_TRUE(application->open(UFileSpecCore(ticketFile.c_str()), reason));
    EXPECT_EQ(TSDocument::liveDocumentCount(), 3u);
    TSDocument* ticketDocument = TSDocument::findByTicketFile(UFileSpecCore(ticketFile.c_str()));
    ASSERT_NE(ticketDocument, nullptr);
    EXPECT_EQ(ticketDocument->state(), kStateTicketOnly);

    EXPECT_FALSE(application->open(UFileSpecCore(notATicket.c_str()), reason));
    EXPECT_EQ(reason, "Invalid ticket file.");
    // A document made for the attempt must not survive its failure, or it would stay behind
    // without a ticket file to find it by.
    EXPECT_EQ(TSDocument::liveDocumentCount(), 3u); // the failed one is gone

    // A closed window's document is opened anew.
    delete window;
    // Deleting the window took its document along, so the path no longer matches an open document
    // and the next open makes a new one.
    EXPECT_EQ(TSDocument::liveDocumentCount(), 2u);
    EXPECT_TRUE(application->open(UFileSpecCore(pdf.c_str()), reason));
    EXPECT_EQ(TSDocument::liveDocumentCount(), 3u);
    EXPECT_TRUE(requests.empty());
    // All three lookups are done before the first deletion, since the list is built before the
    // loop starts, so no search meets a half-removed set.
    for (TSDocument* open : {TSDocument::findByInputFile(UFileSpecCore(pdf.c_str())),
                             TSDocument::findByInputFile(UFileSpecCore(eps.c_str())),
                             TSDocument::findByTicketFile(UFileSpecCore(ticketFile.c_str()))})
        delete open;
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
}

// Without a document window (the console) the documents belong to the
// factory, which deletes them when the application goes.
TEST_F(Opening, WindowlessDocumentsGoWithTheApplication) {
    // Takes away the factory set up by the fixture, so new documents get no view that could own
    // them.
    setDocumentViewFactory({});
    TSApplication* application = startApplication();
    ustring reason;
    EXPECT_TRUE(application->open(UFileSpecCore(input("trim-only.pdf", "a.pdf").c_str()), reason));
    application->newDocumentForTicket();
    // One document comes from the file and one from the request for an empty ticket, so both ways
    // of making them are covered.
    EXPECT_EQ(TSDocument::liveDocumentCount(), 2u);
    delete world.view; // takes the application and its factory
    // The world must not keep a pointer to the view just deleted.
    world.view = nullptr;
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
}

// So do the documents that opening makes on its own (further destination
// groups, job-list tickets) when they get no window; one the caller already
// deleted is not deleted again.
TEST_F(Opening, WindowlessDocumentsOfGroupsAndTicketsGoWithTheApplication) {
    // Again no views, so nothing but the application's factory can be responsible for the
    // documents made below.
    setDocumentViewFactory({});
    startApplication();
    const std::string pdf = input("trim-only.pdf", "advert.pdf");
    const std::vector<WTicketT> tickets = {ticketOf(ticketJson(destinationJson("G2"))),
                                           ticketOf(ticketJson(destinationJson("G3")))};
    TSDocument::openDocumentsForGroups(tickets, UFileSpecCore(pdf.c_str()), 2);
    openDocumentsForTickets(tickets, UFileSpecCore(pdf.c_str()), false);
    // Two tickets through each of the two functions make four documents, all on the same input
    // file.
    EXPECT_EQ(TSDocument::liveDocumentCount(), 4u);
    // The four share their input, so the lookup returns one of them and it does not matter which.
    // After this the factory must know of three only; deleting the fourth again when the view goes
    // would be a double deletion.
    delete TSDocument::findByInputFile(UFileSpecCore(pdf.c_str()));
    EXPECT_EQ(TSDocument::liveDocumentCount(), 3u);
    delete world.view;
    world.view = nullptr;
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
}

} // namespace
