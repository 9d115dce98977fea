// The application controller: what it opens and how, the test folders, the
// database it hands out, and its life with its console view.
#include "app_fixture.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"

#include "app/PluginData.h"
#include "app/ServerSettings.h"
#include "tsdb/source/sync/TSDBUpdater.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

using apptest::AppWorld;

// Drives the application controller inside an AppWorld and checks what it asks of the document
// factory and the view, what it returns and what it leaves in files and settings. joined turns the
// factory's log into one text with " | " between the entries, so one comparison covers both the
// calls and their order. The preferences and theApplication are process-wide: a test makes its
// world first and sets preferences afterwards, because the world's constructor resets them. A test
// that deletes the view or the controller must also clear world.view.
std::string joined(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& line : log)
        text += (text.empty() ? "" : " | ") + line;
    return text;
}

TEST(Application, OpensEachKindOfPath) {
    AppWorld world;
    const std::string pdf = world.scratch.write("Ad.PDF", "%PDF-1.4\n");
    const std::string ticket = world.scratch.write("job.tsticket", "<ticket/>");
    const std::string notTicket = world.scratch.write("notes.xml", "<notes/>");
    const std::string settings = world.scratch.write("mine.mvs", "{}");
    // Taken as a profile because of its JSON content, since .txt alone does not decide it: the
    // notes.txt of the next test holds PDF bytes and is refused.
    const std::string profile =
        world.scratch.write("profile.txt", R"({"what":"Mine","checks":{"what":"checks"}})");
    const std::string other = world.scratch.write("image.png", "PNG");
    // The only ".pdf" in this path belongs to the folder; the file itself has no extension and
    // must be refused.
    const std::string dotted = world.scratch.folder("v1.pdf") + "/noext";
    world.scratch.write("v1.pdf/noext", "x");
    const std::string unreadablePdf = world.scratch.write("unreadable.pdf", "%PDF-1.4\n");
    const std::string unreadableTicket = world.scratch.write("unreadable.tsticket", "<ticket/>");
    const std::string pipe = world.scratch.file("pipe.pdf");
    // Nothing opens the other end of this pipe, so a controller that tried to read it would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TSApplication* application = world.start();

    struct Case {
        const char* name;
        std::string path;
        bool taken;
        const char* log; // what the factory saw
        const char* reason;
    };
    // The rows run in order against one controller, so each "again" row relies on the document
    // that the row before it left open.
    const Case cases[] = {
        {"PDF in capitals", pdf, true, "create | openFile ", ""},
        {"the same PDF again is shown again", pdf, true, "show", ""},
        {"ticket file", ticket, true, "create | openTicketFile ", ""},
        {"the same ticket again", ticket, true, "show", ""},
        {"xml that is no ticket", notTicket, false, "create | openTicketFile ",
         "Invalid ticket file."},
        // A document whose opening throws is handed back, not left behind.
        {"PDF whose opening throws", unreadablePdf, false, "create | openFile ", ""},
        {"ticket whose opening throws", unreadableTicket, false, "create | openTicketFile ", ""},
        {"check settings", settings, true, "editor mine.mvs", ""},
        {"profile under another extension", profile, true, "editor profile.txt", ""},
        {"unknown kind", other, false, "", ""},
        {"missing file", world.scratch.file("gone.pdf"), false, "", ""},
        {"extension from the whole path", dotted, false, "", ""},
        // Opening a named pipe would wait for a writer: it is no file.
        {"named pipe", pipe, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.factory->log.clear();
        ustring reason;
        EXPECT_EQ(application->open(UFileSpecCore(c.path.c_str()), reason), c.taken);
        // Compares the start of the log only, since the scratch path follows the expected text;
        // the next test compares whole logs.
        EXPECT_EQ(joined(world.factory->log).rfind(c.log, 0), 0u) << joined(world.factory->log);
        EXPECT_EQ(reason.str(), c.reason);
    }
    // The refused xml document and the documents whose opening threw were
    // handed back; the PDF and ticket documents stay.
    EXPECT_EQ(world.factory->documents.size(), 2u);
}

// Blanks at the end of a name do not change its type, and the file is opened
// by its whole name, blanks and all.
TEST(Application, TrailingBlanksDoNotChangeTheTypeButStayInTheName) {
    AppWorld world;
    struct Case {
        const char* name;
        bool taken;
        const char* opened; // what the factory was asked, before the path
    };
    const Case cases[] = {
        {"ad.pdf ", true, "create | openFile "},
        {" ad.pdf", true, "create | openFile "},
        {"ad .pdf", true, "create | openFile "},
        {"Proof.PDF  ", true, "create | openFile "},
        {"art.eps\t", true, "create | openFile "},
        {"job.tsticket ", true, "create | openTicketFile "},
        {"notes.txt ", false, ""},
        {"ad.pdf x", false, ""},
    };
    // The content has to fit the name, because the fake refuses a ticket file without "<ticket".
    // The two names that must be refused hold PDF bytes, so their content alone does not get them
    // opened.
    for (const Case& c : cases)
        world.scratch.write(c.name, std::string(c.name).find("tsticket") != std::string::npos
                                        ? "<ticket/>"
                                        : "%PDF-1.4\n");
    TSApplication* application = world.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "'");
        const std::string path = world.scratch.file(c.name);
        world.factory->log.clear();
        ustring reason;
        // The path goes in with its blanks, and the log must show the same text; a trimmed name
        // would differ from it.
        EXPECT_EQ(application->open(UFileSpecCore(path.c_str()), reason), c.taken);
        if (c.taken)
            EXPECT_EQ(joined(world.factory->log), std::string(c.opened) + path + " | show");
        else
            EXPECT_EQ(joined(world.factory->log), "");
        EXPECT_EQ(reason.str(), "");
    }
}

// An ICC header: declared size, "acsp" at 36, no tags.
std::string iccProfile(std::size_t size) {
    // The size must be at least 40 to hold the signature. With 132 bytes there is room for the
    // 128-byte header and the four-byte tag count, which stays zero.
    std::string bytes(size, '\0');
    // The size is written with its highest byte first: 132 gives 0, 0, 0, 0x84, and 4000 (0xFA0)
    // gives 0, 0, 0x0F, 0xA0.
    bytes[0] = char((size >> 24) & 0xff);
    bytes[1] = char((size >> 16) & 0xff);
    bytes[2] = char((size >> 8) & 0xff);
    bytes[3] = char(size & 0xff);
    bytes.replace(36, 4, "acsp");
    return bytes;
}

// Opens a folder with two valid profiles, four damaged ones and one whose name is already taken.
// Only the valid ones with a free name may reach the colour folder, and a refused profile does not
// stop the test case from being opened.
TEST(Application, TestFolderInstallsOnlyValidProfilesWithoutOverwriting) {
    AppWorld world;
    const std::string folder = world.scratch.folder("case");
    world.scratch.write("case/context.json", R"({"what":"context"})");
    world.scratch.write("case/effectiveProfile.json", R"({"what":"profile"})");
    world.scratch.write("case/input.PDF", "%PDF-1.4\n");
    world.scratch.write("case/good.icc", iccProfile(132));
    world.scratch.write("case/Other.ICM", iccProfile(200));
    world.scratch.write("case/text.icc", "this is no profile at all");
    // Declares 132 bytes but is cut to 100, so it ends inside the header.
    world.scratch.write("case/short.icc", iccProfile(132).substr(0, 100));
    // Has a complete header but holds only 300 of the 4000 bytes it declares.
    world.scratch.write("case/lying.icc", iccProfile(4000).substr(0, 300)); // declares more
    std::string manyTags = iccProfile(132);
    // Sets the tag count at offset 128 to 4294967295, while the profile ends right after the
    // count.
    manyTags.replace(128, 4, "\xff\xff\xff\xff"); // a tag table beyond the profile
    world.scratch.write("case/tags.icc", manyTags);
    // Valid in itself, so only the file of the same name in the colour folder can be the reason
    // for not copying it.
    world.scratch.write("case/kept.icc", iccProfile(132));
    // The world only names this folder, so it is made here to hold the user's file.
    world.scratch.folder("colour");
    world.scratch.write("colour/kept.icc", "the user's own file");
    TSApplication* application = world.start();

    ustring reason;
    EXPECT_TRUE(application->open(UFileSpecCore(folder.c_str()), reason));
    // The names in the log are the what() texts of the two records, profile before context. The
    // test file is found although its extension is in capitals.
    EXPECT_EQ(joined(world.factory->log), "create | recheck profile context input.PDF | show");
    EXPECT_EQ(apptest::readFile(world.scratch.file("colour/good.icc")), iccProfile(132));
    EXPECT_TRUE(apptest::exists(world.scratch.file("colour/Other.ICM")));
    for (const char* refused : {"text.icc", "short.icc", "lying.icc", "tags.icc"})
        EXPECT_FALSE(apptest::exists(world.scratch.file(std::string("colour/") + refused)))
            << refused;
    EXPECT_EQ(apptest::readFile(world.scratch.file("colour/kept.icc")), "the user's own file");
}

// The first folder lacks effectiveProfile.json; the second has all three files, but its context is
// not valid JSON.
TEST(Application, TestFolderNeedsBothRecordsAndATestFile) {
    AppWorld world;
    world.scratch.folder("case");
    world.scratch.write("case/context.json", R"({"what":"context"})");
    world.scratch.write("case/input.pdf", "%PDF-1.4\n");
    world.scratch.folder("broken");
    world.scratch.write("broken/context.json", "{not json");
    world.scratch.write("broken/effectiveProfile.json", R"({"what":"profile"})");
    world.scratch.write("broken/input.pdf", "%PDF-1.4\n");
    TSApplication* application = world.start();
    for (const char* name : {"case", "broken"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(
            application->handleTestFolder(UFileSpecCore(world.scratch.file(name).c_str())));
    }
    // An empty log shows that the records are checked before a document is created, so a refusal
    // leaves nothing to discard.
    EXPECT_TRUE(world.factory->log.empty()) << joined(world.factory->log);
}

// A shared database file of the reference data, with the user record's
// format version given.
std::string makeDatabase(const apptest::Scratch& scratch, const char* name, int version) {
    // Only the stored number differs between the files made here: the tests expect 4 to open, 3 to
    // be reported as needing an update and 5 as a wrong version.
    return tsdbtest::encodedReferenceDatabase(scratch.file(name), "UPDATE user SET version = ?;",
                                              {int64_t(version)});
}

TEST(Application, DatabaseIsOpenedOnDemandAndAgainAfterItsPreferenceChanged) {
    AppWorld world;
    const std::string first = makeDatabase(world.scratch, "first.db", 4);
    const std::string second = makeDatabase(world.scratch, "second.db", 4);
    TSApplication* application = world.start();
    EXPECT_FALSE(application->openDatabaseReader()); // none configured

    TSPreferences::instance().setValue("DatabaseSpec", first.c_str());
    std::shared_ptr<TSDBReader> reader = application->openDatabaseReader();
    ASSERT_TRUE(reader);
    // Compares the shared pointers, so a second reader on the same file would fail here.
    EXPECT_EQ(application->openDatabaseReader(), reader); // the same access, the same reader

    // Nothing tells the controller about the change; the next openDatabaseReader has to notice
    // that the configured path is another one.
    TSPreferences::instance().setValue("DatabaseSpec", second.c_str());
    reader.reset();
    std::shared_ptr<TSDBReader> again = application->openDatabaseReader();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getUser().version, 4);
    again.reset();

    application->closeDatabase();
    // With an empty setting no reader may come back, even though a database was open a moment ago.
    TSPreferences::instance().setValue("DatabaseSpec", "");
    EXPECT_FALSE(application->openDatabaseReader());
    // Having no database configured is a normal state, so the refusals above must not print
    // anything.
    EXPECT_TRUE(world.errors.str().empty()) << world.errors.str();
}

// The console says on standard error why the database cannot be used.
TEST(Application, ConsoleSaysWhyTheDatabaseCannotBeUsed) {
    AppWorld world;
    const std::string pdf = world.scratch.file("ad.pdf");
    tsdbtest::writeFile(pdf, "%PDF-1.4\n%%EOF\n");
    // One case each for a format that is too old, one that is too new and a file that is no
    // database. They run against the same controller, so a failure must not affect the next
    // attempt.
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {makeDatabase(world.scratch, "old.db", 3), "database need format update\n"},
        {makeDatabase(world.scratch, "newer.db", 5), "wrong database version\n"},
        {pdf, "cannot open DB\n"},
    };
    TSApplication* application = world.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Emptied for each row, because the comparison below takes the whole text and so also
        // catches a message written twice.
        world.errors.str("");
        TSPreferences::instance().setValue("DatabaseSpec", c.path.c_str());
        EXPECT_FALSE(application->openDatabaseReader());
        EXPECT_EQ(world.errors.str(), c.error);
    }
}

TEST(Application, LivesAndDiesWithItsView) {
    AppWorld world;
    world.start();
    ASSERT_NE(theApplication, nullptr);
    EXPECT_EQ(world.view->controller, theApplication);
    TSPreferences::instance().setValue("UserUnits", "pt");
    delete world.view; // takes the controller, which saves the preferences
    // Without this the world's destructor would delete the view a second time.
    world.view = nullptr;
    EXPECT_EQ(theApplication, nullptr);
    // A new object reads from the scratch store, whose root is still set, so the value found was
    // really saved and not just held by the preferences.
    UserSettings settings;
    EXPECT_EQ(settings.get_string("UserUnits", "").str(), "pt");
    // The fallback is 0, so a 1 can only have come from the store.
    EXPECT_EQ(settings.get_int("TessarinPrefs", 0), 1);
}

// The blank is added as soon as either name is present, so a single name keeps it: "Ann " or "
// Lee". Only two empty names give an empty text.
TEST(Application, ServiceUserName) {
    EXPECT_EQ(serviceUserName("", "").str(), "");
    EXPECT_EQ(serviceUserName("Ann", "").str(), "Ann ");
    EXPECT_EQ(serviceUserName("", "Lee").str(), " Lee");
    EXPECT_EQ(serviceUserName("Ann", "Lee").str(), "Ann Lee");
}

TEST(Application, DeletingTheControllerTakesItsView) {
    AppWorld world;
    world.start();
    delete theApplication; // the console view goes with it
    // The view is already gone with the controller, so the world must not delete it again.
    world.view = nullptr;
    EXPECT_EQ(theApplication, nullptr);
    EXPECT_EQ(UserSettings().get_int("TessarinPrefs", 0), 1);
}

// Only "1" switches the mode on; "0" and a word such as "yes" leave it off. Each value gets a new
// world and thus a new start of the controller.
TEST(Application, QASwitchFollowsTheConfiguration) {
    for (const char* value : {"1", "0", "yes"}) {
        SCOPED_TRACE(value);
        AppWorld world;
        // Must be written before start(). The roaming folder exists by then, because the world
        // made it for TS_APPDATA_DIR.
        world.scratch.write("roaming/Tessarin_config.txt", std::string("QA_MODE ") + value + "\n");
        world.start();
        EXPECT_EQ(isQAMode(), std::string(value) == "1");
    }
    // The switch is process-wide and outlives the worlds, so it is put back for the tests that
    // follow.
    setQAMode(false);
}

// The proxy port of the preferences is a whole number from 1 to 65535; any
// other text gives port 0, which no connection accepts, instead of a port
// cut to 16 bits (70000 is not 4464).
TEST(Application, ProxyPortIsCheckedNotCut) {
    AppWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setValue("UseProxy", "true");
    preferences.setValue("ProxyAddress", "proxy.invalid");
    // Blanks around the number are accepted, other characters after it are not. 65536 cut to 16
    // bits would also be 0, so it is 70000 that tells a range check from a cut; the last row is
    // too long even for 64 bits.
    const struct {
        const char* text;
        int port;
    } cases[] = {{"8080", 8080},
                 {" 3128 ", 3128},
                 {"1", 1},
                 {"65535", 65535},
                 {"65536", 0},
                 {"70000", 0},
                 {"0", 0},
                 {"-1", 0},
                 {"80x", 0},
                 {"", 0},
                 {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        preferences.setValue("ProxyPort", c.text);
        preferences.lockForRead();
        const std::shared_ptr<HTTPProxyInfo> proxy = preferences.httpProxyInfo();
        // Released before the ASSERT, which returns from the test on failure and would leave the
        // lock held.
        preferences.unlockRead();
        // A bad port does not remove the proxy: the information still comes back, with port 0.
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->port, c.port);
    }
}

// The server clients' settings carry the proxy of the preferences while
// UseProxy is on; off, they name none (port -1), whatever the other four
// values hold.
TEST(Application, ServerSettingsCarryTheProxyWhileItIsOn) {
    AppWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setValue("ProxyAddress", "proxy.example");
    preferences.setValue("ProxyPort", "3128");
    preferences.setValue("ProxyUserName", "pu");
    preferences.setValue("ProxyPassword", "pp");
    // The four proxy values are set once above and only UseProxy changes between the rows. Port -1
    // stands for no proxy at all, unlike the 0 of a proxy whose port text is bad.
    const struct {
        const char* use;
        const char* address;
        int port;
        const char* user;
        const char* password;
    } cases[] = {{"true", "proxy.example", 3128, "pu", "pp"}, {"false", "", -1, "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.use);
        preferences.setValue("UseProxy", c.use);
        const ServerConnectionSettings settings = serverConnectionSettings();
        EXPECT_EQ(settings.proxyAddress, ustring(c.address));
        EXPECT_EQ(settings.proxyPort, c.port);
        EXPECT_EQ(settings.proxyUserName, ustring(c.user));
        EXPECT_EQ(settings.proxyPassword, ustring(c.password));
    }
}

// A console view that notes what the controller forwards to it.
class RecordingView : public TSApplicationCmdLine {
  public:
    explicit RecordingView(std::ostream& err) : TSApplicationCmdLine(err) {}
    void refreshDovetrackWindow() override { calls.push_back("refreshDovetrackWindow"); }
    void exportForPlugin(const std::vector<WTicketT>& tickets, const WEffectiveProfileT&,
                         const PluginData& plugin) override {
        note("exportForPlugin", tickets, plugin);
    }
    void saveDetailsForPlugin(const std::vector<WTicketT>& tickets, const WEffectiveProfileT&,
                              const PluginData& plugin) override {
        note("saveDetailsForPlugin", tickets, plugin);
    }
    // Notes the call before throwing, so a test can see both that the request arrived and that the
    // exception passed through the controller.
    void createLayoutForPlugin(const std::vector<WTicketT>& tickets, const WEffectiveProfileT&,
                               const PluginData& plugin) override {
        note("createLayoutForPlugin", tickets, plugin);
        throw std::runtime_error("no layout process");
    }
    void showPreferencesWindow() override { calls.push_back("showPreferencesWindow"); }
    std::vector<std::string> calls;

  private:
    // Keeps the number of tickets and the session, as in "exportForPlugin 2 S1"; the contents of
    // the tickets are not recorded.
    void note(const char* what, const std::vector<WTicketT>& tickets, const PluginData& plugin) {
        calls.push_back(std::string(what) + " " + std::to_string(tickets.size()) + " " +
                        plugin.pluginSessionID.str());
    }
};

// What needs a window goes through the view: the plug-in requests, the
// preferences window, the job-list refresh; the plug-in documents are made
// by the document factory and shown.
TEST(Application, PluginRequestsAndWindowsGoThroughTheView) {
    AppWorld world;
    // The world takes ownership in startWith and deletes the view at the end; this pointer only
    // gives access to calls.
    auto* view = new RecordingView(world.errors);
    TSApplication* application = world.startWith(view);
    PluginData data;
    data.pluginSessionID = "S1";
    const WTicketT message(std::make_shared<umessage>());
    message->set_what("export");

    // These two requests need a document, so they show up in the factory's log and not in the
    // view's calls.
    application->openPluginExport(message, data);
    application->openPluginDetails(message, data, true);
    EXPECT_EQ(joined(world.factory->log), "create | openFromPlugin export S1 | show | create | "
                                          "openPluginDetails export S1 existing | show");

    // The same message twice is enough, because the view notes only how many tickets it was given.
    const std::vector<WTicketT> tickets = {message, message};
    const WEffectiveProfileT profile(std::make_shared<umessage>());
    application->exportForPlugin(tickets, profile, data);
    application->saveDetailsForPlugin(tickets, profile, data);
    // The view's failures reach the caller.
    EXPECT_THROW(application->createLayoutForPlugin(tickets, profile, data), std::runtime_error);
    application->refreshDovetrackWindow();
    application->showPreferences();
    // Compares the whole list, so a request forwarded twice or out of order fails. The entry for
    // createLayoutForPlugin is there although that call threw.
    EXPECT_EQ(view->calls,
              (std::vector<std::string>{"exportForPlugin 2 S1", "saveDetailsForPlugin 2 S1",
                                        "createLayoutForPlugin 2 S1", "refreshDovetrackWindow",
                                        "showPreferencesWindow"}));
}

// A plug-in document whose opening throws is handed back, as a file's is;
// the failure reaches the caller.
TEST(Application, PluginDocumentsWhoseOpeningThrowsAreDiscarded) {
    AppWorld world;
    TSApplication* application = world.start();
    PluginData data;
    data.pluginSessionID = "S1";
    const WTicketT message(std::make_shared<umessage>());
    // This text makes the fake document throw from either of its plug-in openings.
    message->set_what("unreadable");
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* log;
    };
    // The lambdas hold references to application, message and data, which therefore have to
    // outlive the table.
    const Case cases[] = {
        {"export", [&] { application->openPluginExport(message, data); },
         "create | openFromPlugin unreadable S1 | discard"},
        {"details", [&] { application->openPluginDetails(message, data, false); },
         "create | openPluginDetails unreadable S1 new | discard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.factory->log.clear();
        EXPECT_THROW(c.open(), std::runtime_error);
        // The whole log is compared: a "show" after the failure, or a missing "discard", would be
        // noticed.
        EXPECT_EQ(joined(world.factory->log), c.log);
        EXPECT_TRUE(world.factory->documents.empty());
    }
}

// The database updater comes from the held access, made through the view;
// none without a database, none for a database in the older format (and no
// message), none while another one exists.
TEST(Application, DatabaseUpdaterThroughTheView) {
    AppWorld world;
    const std::string current = makeDatabase(world.scratch, "current.db", 4);
    TSApplication* application = world.start();
    // No database is configured yet, so there is nothing to update and nothing may be printed
    // either.
    EXPECT_FALSE(application->openDatabaseUpdater());

    TSPreferences::instance().setValue("DatabaseSpec", current.c_str());
    std::unique_ptr<TSDBUpdater> updater = application->openDatabaseUpdater();
    ASSERT_TRUE(updater);
    EXPECT_EQ(updater->user().version, 4);
    // Refused because the first updater still lives; the reset below makes room for another.
    EXPECT_FALSE(application->openDatabaseUpdater()); // one at a time
    updater.reset();
    // This updater is a temporary that ends with the statement, so it does not stand in the way of
    // what follows.
    EXPECT_TRUE(application->openDatabaseUpdater());
    EXPECT_TRUE(world.errors.str().empty()) << world.errors.str();

    // Both start with values that differ from the expected ones, so the checks below fail if the
    // view leaves either of them unset.
    int code = -1;
    ustring text("left over");
    std::shared_ptr<TSDBAccess> access = application->databaseAccess();
    ASSERT_TRUE(access);
    EXPECT_TRUE(world.view->updateDatabaseWithProgress(access, code, text));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text.str(), "");
    // Code 0 means no error and prints nothing, so the stream ends up with the line for code 2
    // alone.
    world.view->reportDatabaseError(0, "nothing");
    world.view->reportDatabaseError(2, "no such table");
    EXPECT_EQ(world.errors.str(), "database error 2: no such table\n");
}

// Going, the controller stops a running database synchronisation before
// anything else: the synchronisation still finds the controller and its
// database.
TEST(Application, GoingStopsTheDatabaseSynchronisationFirst) {
    // The pair can be ended from either side, and the synchronisation must be stopped first in
    // both cases.
    for (const bool viewFirst : {true, false}) {
        SCOPED_TRACE(viewFirst ? "the view deleted" : "the controller deleted");
        AppWorld world;
        const std::string current = makeDatabase(world.scratch, "current.db", 4);
        TSPreferences::instance().setValue("DatabaseSpec", current.c_str());
        TSApplication* application = world.start();
        // Opens the database, so that the controller has an access to hand out when the stopper
        // asks for it.
        ASSERT_TRUE(application->openDatabaseReader());
        std::vector<std::string> seen;
        // Runs while the controller is going and notes what can still be reached then. It refers
        // to locals of this loop, so it must be replaced before they go out of scope.
        DatabaseSyncStopper previous = setDatabaseSyncStopper([&] {
            seen.push_back(theApplication == application ? "controller" : "no controller");
            seen.push_back(application->databaseAccess() ? "database" : "no database");
        });
        if (viewFirst)
            delete world.view;
        else
            delete application;
        world.view = nullptr;
        // Done only after the deletion, since that is what calls the stopper.
        setDatabaseSyncStopper(std::move(previous));
        // Two entries mean that the stopper ran exactly once, with both the controller and its
        // database still there.
        EXPECT_EQ(seen, (std::vector<std::string>{"controller", "database"}));
        EXPECT_EQ(theApplication, nullptr);
    }
}

} // namespace
