// Handing a job back to the layout application: the tickets, profile and
// plug-in data the application's view is given for a new layout, saved
// details or an export; the questions an export asks and its folders and
// names; the job list's entries that leave no document behind; and the soft
// proof of a job that needs one.
#include "ScriptedDocumentView.h"
#include "app_fixture.h"

#include "app/PluginData.h"
#include "app/TSDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using apptest::ScriptedDocumentView;
using umessage_details::type_bool;
using umessage_details::type_double;
using umessage_details::type_message;
using umessage_details::type_string;

// The application's view with the three plug-in calls recorded: the tickets
// and the profile by their "identifier", and the plug-in data.
std::string identifierOf(const WTicketT& ticket) {
    // A ticket without a record has nothing to dereference, so it gives "(none)", which a failed
    // comparison then shows as text. Profiles go through this function too, so a profile and the
    // ticket it was taken from compare as equal strings.
    return ticket.hasRecord() ? ticket->string_value("identifier").str() : "(none)";
}

// None of the three overrides calls the base class, so a hand-back ends in the recorder and goes
// no further. Each passes its own kind to record(), which tells the tests which of the three the
// document chose.
class PluginCallsView : public TSApplicationCmdLine {
  public:
    // Everything is held by value: tickets and profile reduced to strings, the plug-in data
    // copied. A record therefore stays readable after the temporary document that made the call
    // has been destroyed.
    struct Call {
        std::string kind;
        std::vector<std::string> tickets;
        std::string profile;
        PluginData data;
    };

    explicit PluginCallsView(std::ostream& err) : TSApplicationCmdLine(err) {}

    void exportForPlugin(const std::vector<WTicketT>& tickets, const WEffectiveProfileT& profile,
                         const PluginData& data) override {
        record("export", tickets, profile, data);
    }
    void saveDetailsForPlugin(const std::vector<WTicketT>& tickets,
                              const WEffectiveProfileT& profile, const PluginData& data) override {
        record("saveDetails", tickets, profile, data);
    }
    void createLayoutForPlugin(const std::vector<WTicketT>& tickets,
                               const WEffectiveProfileT& profile, const PluginData& data) override {
        record("createLayout", tickets, profile, data);
    }

    // Grows in call order for as long as the view lives. Tests that loop over cases clear it at
    // the top of each turn, so that calls[0] belongs to the current case.
    std::vector<Call> calls;
    // Runs inside each call, while the handing document lives.
    std::function<void()> duringCall;

  private:
    void record(const char* kind, const std::vector<WTicketT>& tickets,
                const WEffectiveProfileT& profile, const PluginData& data) {
        // The ticket list starts empty and is filled below in the order received, which lets tests
        // compare it with the list they passed in.
        Call call{kind, {}, identifierOf(profile), data};
        for (const WTicketT& t : tickets)
            call.tickets.push_back(identifierOf(t));
        // Stored before duringCall runs, because duringCall may throw. A call that fails this way
        // is still on record, and the local must not be read after the move.
        calls.push_back(std::move(call));
        if (duringCall)
            duringCall();
    }
};

// A document view that also writes what it is told into a log the test
// keeps, so that a document's window can be followed after it is gone, and
// keeps the information a soft-proof session was started with.
class LoggingView : public ScriptedDocumentView {
  public:
    // The log is kept by reference and written from the window callbacks, so it has to outlive the
    // view. The fixture owns it for that reason. The destroyed counter goes to the base class.
    LoggingView(std::vector<std::string>& log, int* destroyed)
        : ScriptedDocumentView(destroyed), mLog(log) {}
    void showWindow() override {
        ScriptedDocumentView::showWindow();
        mLog.push_back("showWindow");
    }
    // The state is logged as its plain number, so state 5 becomes "stateChanged 5". Tests that
    // read the log compare with that exact text.
    void stateChanged(int state) override {
        ScriptedDocumentView::stateChanged(state);
        mLog.push_back("stateChanged " + std::to_string(state));
    }
    bool runSoftProof(const std::shared_ptr<umessage>& information) override {
        // Kept before the base class gives its answer, and by shared pointer, so the message can
        // still be inspected after startSoftProof() has returned.
        softProofInformation = information;
        return ScriptedDocumentView::runSoftProof(information);
    }

    // Stays null until a soft proof is run on this view. A null pointer and an empty message both
    // count as no information in the tests.
    std::shared_ptr<umessage> softProofInformation;

  private:
    std::vector<std::string>& mLog;
};

std::shared_ptr<umessage> sizedDestination() {
    auto d = std::make_shared<umessage>();
    // Each of the three keys receives two values under the same name, first "code" and then
    // "name".
    for (const char* key : {"publisher", "publication", "section"}) {
        d->append<ustring>(key, type_string, ustring("code"), true);
        d->append<ustring>(key, type_string, ustring("name"), true);
    }
    d->append<double>("width", type_double, 200.0);
    d->append<double>("depth", type_double, 100.0);
    return d;
}

// A group ticket as the grouping makes them, named by its identifier; sized
// ones carry a destination with a trim size.
WTicketT groupTicket(const char* identifier, bool active, bool sized = false) {
    // The identifier is what the recorder reports, and "active" is what decides whose profile is
    // handed over. Without a destination the ticket has no size of its own, which the export test
    // relies on for its ticket that fits any page.
    auto message = std::make_shared<umessage>();
    message->add_string("identifier", ustring(identifier));
    message->append<bool>("active", type_bool, active);
    if (sized)
        message->append<umessage>("destinations", type_message, sizedDestination(), true);
    return WTicketT(message);
}

// The layout page of the plug-in data set to the ticket's size, off by
// widthOff points in width.
void fitLayoutTo(PluginData& data, const WTicketT& ticket, double widthOff) {
    // Only the width is shifted; height and bleed match the ticket exactly. An offset therefore
    // tests the size comparison through one value alone, and an offset of 0 gives a page that
    // fits.
    const tsu::Rect2D trim = ticket.getTrimBox();
    const tsu::Rect2D bleed = ticket.getBleedBox();
    data.width = trim.width + widthOff;
    data.height = trim.height;
    // The bleed is stored per side, so the extra width is halved: a bleed box 18 points wider than
    // the trim box would give 9 here. The next line does the same for the height.
    data.bleedH = (bleed.width - trim.width) / 2;
    data.bleedV = (bleed.height - trim.height) / 2;
}

// Matches the whole entry, not a prefix, so a call logged with an argument has to be given with
// that argument.
bool called(const ScriptedDocumentView& view, const std::string& call) {
    return std::find(view.calls.begin(), view.calls.end(), call) != view.calls.end();
}

UFileSpecCore processTemporaryChild(const std::string& name) {
    UFileSpecCore folder;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. If the lookup fails the test is marked as failed but goes on with whatever path
    // it has.
    EXPECT_TRUE(UFileSpecCore::temporary_folder(folder));
    folder.append(ustring(name.c_str()));
    return folder;
}

class HandBack : public ::testing::Test {
  protected:
    void SetUp() override {
        // The factory swaps in a logging view for every document made from here on, including the
        // temporary ones that the job-list entries make. It captures the fixture, so TearDown has
        // to put the previous factory back before the fixture goes. The document takes over the
        // view; the pointer in last is only for looking.
        mPreviousViews = setDocumentViewFactory([this](TSDocument&) -> TSDocumentInterface* {
            last = new LoggingView(windowLog, &destroyedViews);
            return last;
        });
        // The same object is kept under two pointers: world.view for the application, and the
        // derived type for reading the recorded calls. The controller is created afterwards
        // because it needs the view.
        application = new PluginCallsView(world.errors);
        world.view = application;
        createApplicationController(*world.view, std::make_unique<apptest::FakeFactory>());
    }
    void TearDown() override {
        // The document goes while its view's log, the counter and the application are all still
        // there. Only then is the factory restored, which ends the lambda's hold on this fixture.
        document.reset();
        setDocumentViewFactory(std::move(mPreviousViews));
    }

    // A fresh document of a layout's details (state 2) for the ticket of
    // that name, with plug-in data when one is given.
    TSDocument& layoutDocument(const char* ticketName, std::shared_ptr<PluginData> data) {
        // The old document goes before the log is cleared, so nothing its closing writes can
        // appear in the next case, and the two never exist together.
        document.reset();
        windowLog.clear();
        // Constructing the document calls the factory, which sets last. It is copied into view at
        // once, because a later temporary document would overwrite last.
        document = std::make_unique<TSDocument>(nullptr);
        view = last;
        // The name given here is the message's own name, not an "identifier" field. The layout
        // name is derived from it: "Spring Ad.indd" leads to "Spring Ad".
        document->ticket = WTicketT(std::make_shared<umessage>(ustring(ticketName)));
        // With null the setter is not called at all, so the document really has no plug-in data,
        // and the tests can see whether a hand-back creates a default set.
        if (data)
            document->setPluginData(std::move(data), "session");
        document->setState(kStatePluginLayout);
        // Setting up also talks to the view. Clearing both lists last means a test sees only what
        // its own calls caused, and can compare the lists exactly.
        view->calls.clear();
        view->states.clear();
        return *document;
    }

    // The preferences are one shared instance, so a value set for one case is still there in the
    // next. A test that depends on a preference sets it anew in each case.
    static void setPreference(const char* key, const char* value) {
        TSPreferences::instance().setValue(key, ustring(value));
    }

    apptest::AppWorld world;
    // Points to the same object as world.view. Once a test deletes that view this pointer dangles
    // and must not be read.
    PluginCallsView* application = nullptr;
    std::vector<std::string> windowLog;
    int destroyedViews = 0;
    // The view made most recently, which may belong to a temporary document that is already gone.
    // Tests use view, the one of the fixture's current document.
    LoggingView* last = nullptr;
    LoggingView* view = nullptr;
    std::unique_ptr<TSDocument> document;

  private:
    DocumentViewFactory mPreviousViews;
};

// ---- create and save ----------------------------------------------------------------

TEST_F(HandBack, CreateAndSaveHandTheTicketsAndTheActiveProfileBack) {
    struct Case {
        const char* name;
        bool create;
        const char* ticketName;
        bool withPluginData;
        std::vector<WTicketT> tickets;
        std::string profile;
        std::string layoutName;
    };
    // Only the last extension is cut for the layout name, so "Spring.Ad.indd" becomes "Spring.Ad".
    // The profile is that of the first active ticket: with A inactive and B active it is B, with
    // both active it is A, and with none active it falls back to the first in the list. Only
    // creating renames; saving leaves "Existing layout" as it is.
    const std::vector<Case> cases = {
        {"create names the layout after the ticket",
         true,
         "Spring.Ad.indd",
         true,
         {groupTicket("A", false), groupTicket("B", true)},
         "B",
         "Spring.Ad"},
        {"a name without extension stays whole",
         true,
         "Spring",
         true,
         {groupTicket("A", false), groupTicket("B", true)},
         "B",
         "Spring"},
        {"no ticket active: the first ticket's profile",
         true,
         "x.indd",
         false,
         {groupTicket("A", false), groupTicket("B", false)},
         "A",
         "x"},
        {"save keeps the layout's name",
         false,
         "Spring.indd",
         true,
         {groupTicket("A", true), groupTicket("B", true)},
         "A",
         "Existing layout"},
        {"save without plug-in data", false, "y.indd", false, {groupTicket("A", true)}, "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application->calls.clear();
        std::shared_ptr<PluginData> data;
        if (c.withPluginData) {
            data = std::make_shared<PluginData>();
            data->layoutName = "Existing layout";
            data->documentName = "layout.indd";
        }
        TSDocument& d = layoutDocument(c.ticketName, data);
        if (c.create)
            d.createLayout(c.tickets);
        else
            d.saveDetails(c.tickets);

        // Stops the test here when the count is wrong, since calls[0] would otherwise be read from
        // an empty list.
        ASSERT_EQ(application->calls.size(), 1u);
        const PluginCallsView::Call& call = application->calls[0];
        EXPECT_EQ(call.kind, c.create ? "createLayout" : "saveDetails");
        std::vector<std::string> names;
        for (const WTicketT& t : c.tickets)
            names.push_back(identifierOf(t));
        EXPECT_EQ(call.tickets, names);
        EXPECT_EQ(call.profile, c.profile);
        EXPECT_EQ(call.data.layoutName.str(), c.layoutName);
        // The whole list is compared, so a second state change or a detour through another state
        // fails as well.
        EXPECT_EQ(view->states, std::vector<int>{kStateHandedBack});
        EXPECT_FALSE(called(*view, "closeWindow")); // the plug-in takes over
        // The plug-in data handed over is the document's own.
        ASSERT_TRUE(d.pluginData());
        EXPECT_EQ(d.pluginData()->layoutName, call.data.layoutName);
        if (!c.withPluginData) {
            // The default session: nothing named, one page, group 1.
            EXPECT_EQ(call.data.documentName.str(), "");
            EXPECT_EQ(call.data.nbOfPage, 1);
            EXPECT_EQ(call.data.currentPage, 1);
            EXPECT_EQ(call.data.layoutCurrentPage, 0);
            EXPECT_EQ(call.data.groupIndex, 1);
            EXPECT_EQ(call.data.width, 0);
            EXPECT_FALSE(call.data.isSelectionBasedExport);
            EXPECT_TRUE(call.data.pageLabelRanges.ranges.empty());
        } else {
            EXPECT_EQ(call.data.documentName.str(), "layout.indd");
        }
    }
}

// An empty list (the grouping gave nothing) or no application to hand to:
// nothing is handed back and the document stays where it was.
TEST_F(HandBack, NothingToHandBackChangesNothing) {
    TSDocument& d = layoutDocument("x.indd", std::make_shared<PluginData>());
    // Both counters belong to the class and not to one document, so they carry over from earlier
    // tests. Only the difference from these starting values means anything.
    const int exports = TSDocument::exportCount();
    const std::size_t documents = TSDocument::liveDocumentCount();
    // The empty list is tried on the document's own methods and on the job-list functions. For the
    // latter the live count below also shows that no temporary document stays behind.
    d.createLayout({});
    d.saveDetails({});
    EXPECT_FALSE(d.exportFile({}));
    EXPECT_FALSE(createLayoutForTickets({}));
    EXPECT_FALSE(saveDetailsForTickets({}));
    EXPECT_TRUE(application->calls.empty());
    EXPECT_EQ(d.state(), kStatePluginLayout);
    EXPECT_TRUE(view->calls.empty());
    EXPECT_EQ(TSDocument::exportCount(), exports);
    EXPECT_EQ(TSDocument::liveDocumentCount(), documents);

    delete world.view; // the application goes with its view
    world.view = nullptr;
    // The rest of the test means nothing while an application still exists, so it ends here in
    // that case. From this point the checks look at the document and its view, not at the deleted
    // application view.
    ASSERT_EQ(theApplication, nullptr);
    // The list is filled and has an active ticket, which leaves the absent application as the only
    // reason for refusing.
    const std::vector<WTicketT> tickets = {groupTicket("A", true)};
    d.createLayout(tickets);
    EXPECT_FALSE(d.exportFile(tickets));
    EXPECT_FALSE(createLayoutForTickets(tickets));
    EXPECT_FALSE(saveDetailsForTickets(tickets));
    EXPECT_EQ(d.state(), kStatePluginLayout);
    EXPECT_TRUE(view->calls.empty());
    EXPECT_EQ(TSDocument::liveDocumentCount(), documents);
}

// ---- export ------------------------------------------------------------------------------

TEST_F(HandBack, ExportAsksAboutSizeAndPagesFirst) {
    struct Case {
        const char* name;
        // An active ticket has to stand last in its list, because the profile check below compares
        // with tickets.back().
        std::vector<WTicketT> tickets;
        bool withPluginData;
        double widthOff; // of the layout page against the active ticket
        // As the cases show, 1 saves the details instead, 2 exports anyway, and 3 or a value such
        // as 0 cancels.
        int sizeAnswer;
        bool pagesGoOn;
        // True does not mean that something was exported. Cancelling the size question or
        // declining the pages also gives true; of these cases only the one without an active
        // ticket gives false.
        bool result;
        std::vector<std::string> viewCalls; // questions and closing, in order
        std::string handedBack;             // the plug-in call, "" for none
    };
    const WTicketT sized = groupTicket("Sized", true, true);
    // The two offsets fix the tolerance: 0.02 passes unasked, 0.021 brings up the size question.
    // Cases with a fitting page carry the answer 3, which would cancel, so their export also
    // proves that the question was never put. The case without an active ticket has answers that
    // would let it through, so its refusal comes from the tickets alone. Saving instead of
    // exporting skips the page question.
    const std::vector<Case> cases = {
        {"no active ticket", {groupTicket("A", false)}, true, 0, 2, true, false, {}, ""},
        {"right size",
         {groupTicket("A", false), sized},
         true,
         0,
         3,
         true,
         true,
         {"askPageRange", "closeWindow"},
         "export"},
        {"0.02 points off is the right size",
         {sized},
         true,
         0.02,
         3,
         true,
         true,
         {"askPageRange", "closeWindow"},
         "export"},
        {"0.021 points off, save instead",
         {sized},
         true,
         0.021,
         1,
         true,
         true,
         {"askExportWrongSize", "closeWindow"},
         "saveDetails"},
        {"wrong size, export anyway",
         {sized},
         true,
         0.021,
         2,
         true,
         true,
         {"askExportWrongSize", "askPageRange", "closeWindow"},
         "export"},
        {"wrong size, cancel", {sized}, true, 0.021, 3, true, true, {"askExportWrongSize"}, ""},
        {"wrong size, an unknown answer cancels",
         {sized},
         true,
         0.021,
         0,
         true,
         true,
         {"askExportWrongSize"},
         ""},
        {"pages declined", {sized}, true, 0, 3, false, true, {"askPageRange"}, ""},
        {"a ticket without sizes fits any page",
         {groupTicket("A", true)},
         false,
         0,
         3,
         true,
         true,
         {"askPageRange", "closeWindow"},
         "export"},
        {"no plug-in data, pages declined",
         {groupTicket("A", true)},
         false,
         0,
         3,
         false,
         true,
         {"askPageRange"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application->calls.clear();
        std::shared_ptr<PluginData> data;
        if (c.withPluginData) {
            data = std::make_shared<PluginData>();
            // The layout is fitted to the sized ticket in every case with plug-in data, even when
            // that ticket is not in the case's list.
            fitLayoutTo(*data, sized, c.widthOff);
            // A recognisable old value: if it is still there afterwards, the document's folder was
            // left alone.
            data->tempFolder = "/before";
        }
        TSDocument& d = layoutDocument("Layout.indd", data);
        // The answers are set after layoutDocument(), which makes a new view each time; set
        // earlier they would go to the old one.
        view->exportWrongSizeAnswer = c.sizeAnswer;
        view->goOn = c.pagesGoOn;
        const int exports = TSDocument::exportCount();

        EXPECT_EQ(d.exportFile(c.tickets), c.result);

        std::vector<std::string> asked;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. State changes are left out here because the final state is checked separately.
        for (const std::string& call : view->calls)
            if (call.rfind("stateChanged", 0) != 0)
                asked.push_back(call);
        EXPECT_EQ(asked, c.viewCalls);
        const bool handedBack = !c.handedBack.empty();
        ASSERT_EQ(application->calls.size(), handedBack ? 1u : 0u);
        if (handedBack) {
            EXPECT_EQ(application->calls[0].kind, c.handedBack);
            // The active ticket's profile, with every ticket of the list.
            EXPECT_EQ(application->calls[0].profile, identifierOf(c.tickets.back()));
            EXPECT_EQ(application->calls[0].tickets.size(), c.tickets.size());
        }
        // Saving instead of exporting counts as handed back too. A cancelled or declined export
        // leaves the document in its layout state, ready for another try.
        EXPECT_EQ(d.state(), handedBack ? kStateHandedBack : kStatePluginLayout);
        // Only an export that goes ahead takes a folder number.
        EXPECT_EQ(TSDocument::exportCount(), exports + (c.handedBack == "export" ? 1 : 0));
        // The default plug-in data is made only when an export goes ahead. Asking the page
        // question and being declined must not leave a set behind.
        if (c.handedBack != "export") {
            // A document that had no plug-in data still has none; one that
            // had keeps its folder.
            if (c.withPluginData) {
                EXPECT_EQ(d.pluginData()->tempFolder.path().str(), "/before");
            } else {
                EXPECT_FALSE(d.pluginData());
            }
        } else {
            ASSERT_TRUE(d.pluginData());
            EXPECT_EQ(application->calls[0].data.tempFolder, d.pluginData()->tempFolder);
        }
    }
}

// Each export takes the next "ex<n>" folder of the process temporary folder
// and names the file the layout application writes by the privilege bits.
TEST_F(HandBack, ExportFoldersNamesAndFormat) {
    struct Case {
        const char* documentName;
        const char* anyCharacter;
        const char* private1;
        const char* expectedName;
        const char* exportName;
    };
    // With any character refused, "Ad: spring/2024?" loses the colon, slash, question mark and
    // spaces and becomes "Adspring2024"; with any allowed the space stays. An empty name becomes
    // "Untitled", and ".." becomes "X". The extension is recognised in either case, so "ad.PDF"
    // gets no second one. The bit worth 256 selects "EPS Export": it is set in 256, in 272 (256 +
    // 16) and in -1, but not in 16 or 0. Text that is no number acts like 0.
    const Case cases[] = {
        {"", "false", "-1", "Untitled.pdf", "EPS Export"},
        {"Ad: spring/2024?", "false", "256", "Adspring2024.pdf", "EPS Export"},
        {"Ad: spring/2024?", "true", "16", "Ad spring2024.pdf", "PDF Export"},
        {"..", "false", "0", "X.pdf", "PDF Export"},
        {"ad.PDF", "false", "272", "ad.PDF", "EPS Export"},
        {"ad", "false", "not a number", "ad.pdf", "PDF Export"},
    };
    // The count is that of the exports so far, so the next folder is one higher: after 4 exports
    // it is "ex5".
    const int first = TSDocument::exportCount() + 1;
    int expectedNumber = first;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.documentName) + " " + c.private1);
        application->calls.clear();
        setPreference("AllowAnyCharacter", c.anyCharacter);
        setPreference("private1", c.private1);
        auto data = std::make_shared<PluginData>();
        data->documentName = ustring(c.documentName);
        TSDocument& d = layoutDocument("Spring Ad.indd", data);
        ASSERT_TRUE(d.exportFile({groupTicket("A", true)}));

        ASSERT_EQ(application->calls.size(), 1u);
        const PluginData& handed = application->calls[0].data;
        // The number is used first and then raised, so each case expects the folder after the
        // previous one. A case that took two numbers, or none, would put all later ones out of
        // step.
        const UFileSpecCore folder = processTemporaryChild("ex" + std::to_string(expectedNumber++));
        EXPECT_EQ(handed.tempFolder, folder);
        // Comparing paths would not show that the folder exists; the layout application needs a
        // real one to write into.
        EXPECT_TRUE(folder.is_directory());
        UFileSpecCore exported = folder;
        exported.append(ustring(c.exportName));
        EXPECT_EQ(handed.exportedFileSpec, exported);
        EXPECT_EQ(handed.documentName.str(), c.expectedName);
        // The layout name comes from the document's ticket, not from the plug-in data's document
        // name, so it is the same in every case.
        EXPECT_EQ(handed.layoutName.str(), "Spring Ad");
        EXPECT_EQ(d.pluginData()->exportedFileSpec, exported);
    }
    // After the loop expectedNumber is one past the last folder used, hence the subtraction.
    EXPECT_EQ(TSDocument::exportCount(), expectedNumber - 1);
}

// A folder that cannot be made is no export: nothing is handed over, the
// window stays, and the next export takes the next number.
TEST_F(HandBack, AnExportFolderThatCannotBeMadeIsNoExport) {
    const int next = TSDocument::exportCount() + 1;
    // An ordinary file put under the very name the next export will choose makes creating the
    // folder fail.
    const UFileSpecCore blocked = processTemporaryChild("ex" + std::to_string(next));
    {
        // The inner block closes the stream, so the file is complete on disk before the export
        // tries the name.
        std::ofstream file(blocked.native_path());
        file << "not a folder";
    }
    auto data = std::make_shared<PluginData>();
    data->documentName = "ad";
    TSDocument& d = layoutDocument("Layout.indd", data);
    const std::vector<WTicketT> tickets = {groupTicket("A", true)};
    EXPECT_FALSE(d.exportFile(tickets));
    EXPECT_TRUE(application->calls.empty());
    EXPECT_EQ(d.state(), kStatePluginLayout);
    EXPECT_FALSE(called(*view, "closeWindow"));
    // Neither path may be filled in when the folder fails, or the document would point to a place
    // that does not exist.
    EXPECT_EQ(d.pluginData()->tempFolder.path().str(), "");
    EXPECT_EQ(d.pluginData()->exportedFileSpec.path().str(), "");
    // The export must not remove or replace what stands in its way.
    EXPECT_TRUE(blocked.is_file());

    // The same document is exported again, which shows that the failure left it usable. The failed
    // try did use up its number, so this one gets next + 1.
    EXPECT_TRUE(d.exportFile(tickets));
    ASSERT_EQ(application->calls.size(), 1u);
    EXPECT_EQ(application->calls[0].data.tempFolder,
              processTemporaryChild("ex" + std::to_string(next + 1)));
    EXPECT_EQ(d.state(), kStateHandedBack);
}

// ---- job-list entries ----------------------------------------------------------------------

TEST_F(HandBack, JobListEntriesLeaveNoDocumentBehind) {
    struct Case {
        const char* name;
        // The two job-list functions share one signature, so a plain function pointer lets both
        // run through the same checks.
        bool (*entry)(const std::vector<WTicketT>&);
        std::string kind;
    };
    const Case cases[] = {
        {"create a layout", &createLayoutForTickets, "createLayout"},
        {"save details", &saveDetailsForTickets, "saveDetails"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application->calls.clear();
        windowLog.clear();
        const std::size_t documents = TSDocument::liveDocumentCount();
        const int destroyed = destroyedViews;
        // The first ticket is inactive and the second active, so the ticket the temporary document
        // holds and the profile handed over have different names and cannot be mistaken for each
        // other.
        const std::vector<WTicketT> tickets = {groupTicket("Job.indd", false),
                                               groupTicket("Other.indd", true)};
        // The temporary document (the only one without a ticket file) holds
        // the first ticket while it hands back.
        std::string heldTicket;
        // The temporary document exists only during the hand-back, so it has to be examined from
        // inside the call. The lambda refers to a local of this loop turn and is removed right
        // after the entry returns.
        application->duringCall = [&] {
            const TSDocument* temporary = TSDocument::findByTicketFile(UFileSpecCore());
            heldTicket = temporary ? identifierOf(temporary->ticket) : "no document";
        };
        EXPECT_TRUE(c.entry(tickets));
        application->duringCall = nullptr;
        EXPECT_EQ(heldTicket, "Job.indd");

        EXPECT_EQ(TSDocument::liveDocumentCount(), documents);
        // The view was destroyed together with its document. What it was told is therefore read
        // from the fixture's log and not from the view.
        EXPECT_EQ(destroyedViews, destroyed + 1);
        // The temporary document took the first ticket alone and handed
        // back; its window never showed.
        EXPECT_EQ(windowLog, (std::vector<std::string>{"stateChanged 5", "stateChanged 3"}));
        ASSERT_EQ(application->calls.size(), 1u);
        EXPECT_EQ(application->calls[0].kind, c.kind);
        EXPECT_EQ(application->calls[0].tickets,
                  (std::vector<std::string>{"Job.indd", "Other.indd"}));
        EXPECT_EQ(application->calls[0].profile, "Other.indd");

        // A plug-in that cannot be reached: the failure reaches the job
        // list, the temporary document is gone all the same.
        application->duringCall = [] { throw std::runtime_error("no layout process"); };
        // The exception must pass through the entry function unchanged, and the document must
        // still be destroyed on the way out. The counter then stands at two: one view from the
        // successful call and one from this.
        EXPECT_THROW(c.entry(tickets), std::runtime_error);
        application->duringCall = nullptr;
        EXPECT_EQ(TSDocument::liveDocumentCount(), documents);
        EXPECT_EQ(destroyedViews, destroyed + 2);
    }
}

// ---- soft proof ------------------------------------------------------------------------------

umessage problem(const char* kind, const char* infoId) {
    // The kind is the message's own name, which problemKinds() reads back with what(). With a null
    // id there is no "info" entry at all, which differs from an empty one.
    umessage p{ustring(kind)};
    if (infoId != nullptr) {
        umessage info;
        info.add_string("id", ustring(infoId));
        p.add_message_copy("info", info);
    }
    return p;
}

umessage reportWith(const std::vector<umessage>& problems) {
    umessage report;
    // Appending keeps the order of the list, and the order matters: both soft-proof tests depend
    // on which problem comes first.
    for (const umessage& p : problems)
        report.append_message_copy("problems", p);
    return report;
}

std::vector<std::string> problemKinds(const umessage& report) {
    std::vector<std::string> kinds;
    uint64_t count = 0;
    // A report without problems has no such entry and gives an empty list instead of an error.
    if (report.value_count("problems", count))
        for (uint64_t i = 0; i < count; ++i)
            kinds.push_back(report.message_at("problems", i).what().str());
    return kinds;
}

TEST_F(HandBack, SoftProofStartsWithTheFirstNeedsSoftProofInformationInState14Only) {
    struct Case {
        const char* name;
        int state;
        umessage checkReport;
        umessage fixReport;
        // The test accepts either a null pointer or an empty message where this is not set.
        std::optional<std::string> information; // its "id"; none for no message
    };
    // The problem in front is of another kind, so picking simply the first entry would give
    // "other". Two of the right kind follow, so "first" proves that the earlier one is taken.
    const umessage two = reportWith({problem("Other", "other"), problem("NeedsSoftProof", "first"),
                                     problem("NeedsSoftProof", "second")});
    // A fix report with content replaces the check report, so "fixed" wins over "first". When the
    // first matching problem has no information the search does not move on to "second"; the
    // session starts without any.
    const std::vector<Case> cases = {
        {"state 14", kStateNeedsSoftProof, two, umessage(), "first"},
        {"the fix report when there is one", kStateNeedsSoftProof, two,
         reportWith({problem("NeedsSoftProof", "fixed")}), "fixed"},
        {"state 15", kStateReady, two, umessage(), std::nullopt},
        {"state 12", kStateFaults, two, umessage(), std::nullopt},
        {"the first has no information", kStateNeedsSoftProof,
         reportWith({problem("NeedsSoftProof", nullptr), problem("NeedsSoftProof", "second")}),
         umessage(), std::nullopt},
        {"no such problem", kStateNeedsSoftProof, reportWith({problem("Other", "other")}),
         umessage(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSDocument& d = layoutDocument("x", nullptr);
        // layoutDocument() leaves the document in its layout state, so the state under test has to
        // be set afterwards.
        d.setState(c.state);
        d.checkReport = c.checkReport;
        d.fixReport = c.fixReport;
        view->goOn = true;
        // The view is asked in every case, even in other states and without information. Only the
        // message passed along differs.
        EXPECT_TRUE(d.startSoftProof());
        EXPECT_TRUE(called(*view, "runSoftProof"));
        if (c.information) {
            ASSERT_TRUE(view->softProofInformation);
            EXPECT_EQ(view->softProofInformation->string_value("id").str(), *c.information);
        } else {
            EXPECT_TRUE(!view->softProofInformation || view->softProofInformation->empty());
        }
        view->goOn = false;
        EXPECT_FALSE(d.startSoftProof()); // the view's answer comes back
    }
}

TEST_F(HandBack, SoftProofResult) {
    umessage accepted;
    accepted.append<bool>("accepted", type_bool, true);
    accepted.add_string("by", ustring("proofer"));
    umessage declined;
    declined.append<bool>("accepted", type_bool, false);
    // Has no "accepted" entry at all. It has to be treated like a refusal, not like an error or a
    // yes.
    umessage silent;
    silent.add_string("by", ustring("proofer"));
    // Stands for the result of an earlier session already in the report. An accepted result has to
    // replace it, not be added beside it.
    umessage previous;
    previous.add_string("old", ustring("session"));

    struct Case {
        const char* name;
        int state;
        umessage report;
        umessage result;
        int stateAfter;
        std::vector<int> stateCalls;
        std::vector<std::string> kindsAfter;
        bool stored;
    };
    umessage proofed = reportWith({problem("Other", nullptr), problem("NeedsSoftProof", "a"),
                                   problem("NeedsSoftProof", "b")});
    proofed.add_message_copy("softproof", previous);
    // Accepting removes a single problem: Other, NeedsSoftProof, NeedsSoftProof becomes Other,
    // NeedsSoftProof, and the state still moves on to ready. When the document is ready already
    // there is no state change to report, but the result is stored all the same.
    const std::vector<Case> cases = {
        {"accepted in 14",
         kStateNeedsSoftProof,
         proofed,
         accepted,
         kStateReady,
         {kStateReady},
         {"Other", "NeedsSoftProof"},
         true},
        {"accepted in 15 without such a problem",
         kStateReady,
         reportWith({problem("Other", nullptr)}),
         accepted,
         kStateReady,
         {},
         {"Other"},
         true},
        {"declined",
         kStateNeedsSoftProof,
         proofed,
         declined,
         kStateNeedsSoftProof,
         {},
         {"Other", "NeedsSoftProof", "NeedsSoftProof"},
         false},
        {"no answer",
         kStateNeedsSoftProof,
         proofed,
         silent,
         kStateNeedsSoftProof,
         {},
         {"Other", "NeedsSoftProof", "NeedsSoftProof"},
         false},
    };
    // Every case runs once with the report as check report and once as fix report, since the
    // result has to go into whichever is in force.
    for (bool inFixReport : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inFixReport ? " (fix report)" : ""));
            TSDocument& d = layoutDocument("x", nullptr);
            d.setState(c.state);
            // Gives the check report content of its own in the second round, so that a change made
            // to the wrong report would be noticed.
            umessage other;
            other.add_string("untouched", ustring("yes"));
            d.checkReport = inFixReport ? other : c.report;
            d.fixReport = inFixReport ? c.report : umessage();
            // The state set above has already reached the view. Without clearing, it would show up
            // in the list of changes expected from the result.
            view->states.clear();
            view->calls.clear();

            d.onSoftProofFinished(c.result);

            // The window comes back first, before any state change and whatever the answer was.
            EXPECT_EQ(view->calls.front(), "showWindow");
            EXPECT_EQ(d.state(), c.stateAfter);
            EXPECT_EQ(view->states, c.stateCalls);
            const umessage& report = inFixReport ? d.fixReport : d.checkReport;
            EXPECT_EQ(problemKinds(report), c.kindsAfter);
            if (c.stored) {
                uint64_t count = 0;
                ASSERT_TRUE(report.value_count("softproof", count));
                // One entry and not two shows that the earlier session's result was replaced.
                EXPECT_EQ(count, 1u);
                EXPECT_EQ(report.get_message("softproof"), c.result);
            } else {
                // The whole report is compared, so after a refusal or no answer the problems and
                // the earlier session's result must both be as they were.
                EXPECT_EQ(report, c.report);
            }
            if (inFixReport) {
                EXPECT_EQ(d.checkReport, other);
            }
        }
    }
}

} // namespace
