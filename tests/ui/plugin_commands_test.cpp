// The plug-in commands and records: what a local client's record makes the
// application do (through a real server, fed by the raw client
// tests/data/gui/local_client.py), the commands sent to the layout
// applications over a recording channel, the trace of QA mode, and the
// plug-in messages (written and read by tests/data/gui/plugin_message.py,
// which does not use our key stream code).
#include "dialog_test_support.h"

#include "app/TSApplication.h"
#include "desktop/LocalRequestDispatch.h"
#include "desktop/LocalRequestServer.h"
#include "desktop/PluginCommands.h"
#include "gui_test.h"
#include "plugins/PluginMessages.h"
#include "plugins/URemoteProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

namespace {

// The macro is a string literal that the compiler joins to "/gui/", so it must be defined as a
// quoted path. The closing slash lets a script's name be appended directly.
const QString kDataDir = QStringLiteral(TS_TEST_DATA_DIR "/gui/");

// The output of the message script; the test fails when it does not run.
QByteArray messageScript(const QStringList& arguments) {
    const QString script = kDataDir + "plugin_message.py";
    // These checks are EXPECT and not ASSERT because a fatal check needs a function that returns
    // void. After a failure the function still returns whatever was printed, perhaps nothing, so
    // callers that depend on the output check it themselves.
    EXPECT_TRUE(QFile::exists(script));
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
    // The limit is in milliseconds: a script that hangs fails the test after 20 seconds instead of
    // blocking the run.
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The script prints Base64, which keeps the binary message intact on its way through standard
// output. The decoded string can hold zero bytes, so it must be used with its length and not as a
// C string.
std::string pluginMessage(const char* name) {
    return QByteArray::fromBase64(messageScript({"write", name})).toStdString();
}

// A job message given as the remote command's hexadecimal payload, read
// back by the script.
QJsonObject readJobMessage(const std::string& hex) {
    // Output that is not JSON gives a null document and from it an empty object, so callers test
    // isEmpty() before they look at fields.
    return QJsonDocument::fromJson(messageScript({"read", QString::fromStdString(hex)})).object();
}

// toHex() gives lower-case digits; the payloads under test are upper case and are compared as
// text, hence toUpper().
std::string hexOf(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toUpper().toStdString();
}

// What the application was asked to do, as one line per call.
class RecordingTarget : public LocalRequestTarget {
  public:
    // Lines stay in call order and are compared as one string through joined(), so a missing,
    // extra or misplaced call shows up.
    std::vector<std::string> calls;
    // The ticket and the plug-in data are those of the latest details or export call; a refusal
    // leaves them as they were.
    WTicketT ticket;
    PluginData plugin;

    void activateMain() override { calls.push_back("activate"); }
    void showAbout() override { calls.push_back("about"); }
    void showJobList() override { calls.push_back("joblist"); }
    void openPluginDetails(const WTicketT& t, const PluginData& p, bool existing) override {
        // The mark "x " shows the existing flag: session S-17 gives "details x S-17" when it is
        // true and "details S-17" when it is false.
        calls.push_back(std::string("details ") + (existing ? "x " : "") + p.pluginSessionID.str());
        ticket = t;
        plugin = p;
    }
    void openPluginExport(const WTicketT& t, const PluginData& p) override {
        calls.push_back("export " + p.pluginSessionID.str());
        ticket = t;
        plugin = p;
    }
    void refusePluginRecord(const QString& text, const QString& detail) override {
        // Both texts are kept, so a test can tell the general message from the reader's own error
        // after the slash.
        calls.push_back("refused " + text.toStdString() + " / " + detail.toStdString());
    }
};

// {"activate", "about"} becomes "activate | about" and an empty list becomes "", which is how the
// cases below write "nothing was called".
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : " | ") + line;
    return text;
}

// ---- the plug-in message ------------------------------------------------------

TEST(PluginMessage, ReadsTheSessionOfAMessageWrittenElsewhere) {
    std::istringstream in(pluginMessage("session"));
    WTicketT ticket;
    PluginData plugin;
    // A report is put in beforehand so that the check for an empty one proves the reader replaced
    // it. On a fresh record that check would pass even if the reader never touched the field.
    plugin.pluginReport.add_string("old", "report");
    readPluginTicket(in, ticket, plugin);

    ASSERT_TRUE(ticket.hasRecord());
    EXPECT_EQ(ticket->string_value("local").str(), "PDFX-4 Ads");
    EXPECT_EQ(plugin.pluginProtocolVersion.str(), "750");
    EXPECT_EQ(plugin.pluginSessionID.str(), "S-17");
    EXPECT_EQ(plugin.layoutName.str(), "Layout 7");
    EXPECT_EQ(plugin.ticketName.str(), "Ticket 9");
    EXPECT_EQ(plugin.documentName.str(), "Ad.indd");
    EXPECT_EQ(plugin.groupIndex, 3);
    // Exact comparison of floating-point numbers works here because 8.5, 595.25 and 842 have exact
    // binary forms. A value such as 0.1 would need care about how it is stored and read.
    EXPECT_EQ(plugin.bleedH, 8.5);
    EXPECT_EQ(plugin.bleedV, 0.0);
    EXPECT_EQ(plugin.width, 595.25);
    EXPECT_EQ(plugin.height, 842.0);
    EXPECT_TRUE(plugin.isSelectionBasedExport);
    EXPECT_EQ(plugin.nbOfPage, 4);
    EXPECT_EQ(plugin.currentPage, -1);
    EXPECT_EQ(plugin.layoutCurrentPage, 2);
    EXPECT_EQ(plugin.tempFolder.path().str(), "/tmp/export folder");
    EXPECT_FALSE(plugin.exportedFileSpec.is_valid()) << "a relative path is no path";
    EXPECT_TRUE(plugin.pluginReport.empty()) << "the report is the message's, not the old one";

    ASSERT_EQ(plugin.pageLabelRanges.ranges.size(), 2u);
    EXPECT_EQ(plugin.pageLabelRanges.ranges[0].style, 'r');
    EXPECT_EQ(plugin.pageLabelRanges.ranges[0].prefix.str(), "A-");
    EXPECT_EQ(plugin.pageLabelRanges.ranges[0].first, 1);
    // The number a range's labels start at is separate from its place in the document: this range
    // starts its labels at 5, yet begins at page 3, since the first range begins at page 1 and
    // covers two pages.
    EXPECT_EQ(plugin.pageLabelRanges.ranges[1].start, 5);
    EXPECT_EQ(plugin.pageLabelRanges.ranges[1].first, 3) << "after the 2 pages before it";
    ASSERT_EQ(plugin.exportRanges.ranges.size(), 1u);
    EXPECT_EQ(plugin.exportRanges.ranges[0].style, '+');
    EXPECT_EQ(plugin.exportRanges.ranges[0].first, 2);
    EXPECT_EQ(plugin.exportRanges.ranges[0].count, 3);
}

TEST(PluginMessage, OldTextAndDamagedMessages) {
    {
        // No version: strings are Windows-1252; another protocol is noted.
        std::istringstream in(pluginMessage("old"));
        WTicketT ticket;
        PluginData plugin;
        readPluginTicket(in, ticket, plugin);
        // The expected bytes are the letter e followed by the combining acute accent U+0301 in
        // UTF-8. The reader is thus held to the decomposed form; the single character U+00E9 would
        // not compare equal.
        EXPECT_EQ(plugin.pluginSessionID.str(), "e\xCC\x81");
        EXPECT_TRUE(plugin.pluginReport.bool_at_path_or("protocolMismatch", false));
        EXPECT_EQ(plugin.nbOfPage, 1) << "missing numbers keep their value";
    }
    const std::pair<const char*, const char*> damaged[] = {
        {"wrongkey", "UKeyInStream: meta key mismatch"},
        {"notrecord", "UKeyInStream: expecting record"},
        {"truncated", "UKeyInStream: field runs past its record"},
    };
    // Every damaged message must end in its own error text, so a reader that fails for another
    // reason is noticed too. An exception of a type other than std::runtime_error escapes the
    // handler and fails the test.
    for (const auto& [name, error] : damaged) {
        SCOPED_TRACE(name);
        std::istringstream in(pluginMessage(name));
        WTicketT ticket;
        PluginData plugin;
        try {
            readPluginTicket(in, ticket, plugin);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), error);
        }
    }
}

// ---- records through the server ----------------------------------------------

class PluginRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
        // listening server and a session message.
        ASSERT_TRUE(folder_.isValid());
        // The folder is closed to other users before the server starts to listen in it.
        ASSERT_EQ(::chmod(QFile::encodeName(folder_.path()).constData(), 0700), 0);
        server_.setIdleTimeout(1500);
        // The handler reads target_ and commands_ at the time of the request, so fresh() can
        // replace both without a new handler. commands_ is null until the first fresh(), which
        // therefore has to come before any send().
        server_.setHandler([this](const LocalRequest& request) {
            dispatchLocalRequest(request, target_, *commands_);
        });
        ASSERT_TRUE(server_.listen(folder_.path(), "srv"));
        // The session is kept as the Base64 text the script printed, because the records carry it
        // in that form inside their JSON.
        session_ = messageScript({"write", "session"});
        ASSERT_FALSE(session_.isEmpty());
    }

    // Sends the pieces over one connection and waits until the server has
    // served or dropped it.
    void send(const QStringList& pieces) {
        // The count is taken before the client starts, so a connection that is handled very
        // quickly still counts as new. Served and dropped are added up so that a dropped
        // connection ends the wait as well.
        const int before = server_.served() + server_.dropped();
        QProcess client;
        client.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{kDataDir + "local_client.py", server_.socketPath()} + pieces);
        // A failure here returns from send() alone; the calling test goes on and its own checks
        // then fail too.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return server_.served() + server_.dropped() > before; }));
        // The client is given time to exit because destroying a QProcess that still runs kills its
        // process.
        client.waitForFinished(5000);
    }

    void fresh() {
        // The plain pointer is taken before ownership moves to commands_. It is valid until the
        // next fresh(), which destroys the old commands together with their channel, so no test
        // may keep remote_ across that call.
        auto recording = std::make_unique<RecordingRemoteProcess>();
        remote_ = recording.get();
        commands_ = std::make_unique<PluginCommands>(std::move(recording));
        target_ = RecordingTarget();
    }

    // Members are destroyed in reverse order, so the server goes before the folder that holds its
    // socket.
    QTemporaryDir folder_;
    LocalRequestServer server_;
    RecordingTarget target_;
    std::unique_ptr<PluginCommands> commands_;
    RecordingRemoteProcess* remote_ = nullptr;
    // Base64 text of the "session" message, made once per test in SetUp.
    QString session_;
};

TEST_F(PluginRecordsTest, EachKindAsSentByAClient) {
    const std::string indesign = InDesign::ApplicationID;
    const QString hello = QStringLiteral("aGVsbG8="); // "hello": not a plug-in message
    const QString truncated = messageScript({"write", "truncated"});
    struct Case {
        QString record;
        const char* calls;
        // Application and window are what the channel's target should hold after the record:
        // "sender" sets the first and "hwnd" the second.
        std::string application;
        int64_t window;
    };
    const QString v = session_;
    // The sender must be exactly "InDesignCS" to give the application's ID: "Other" and
    // "indesigncs" leave it empty. A window of "-7" is taken as -7, while "x9" is no number and
    // gives 0. A refused record still sets its target, and a record without a message is refused
    // with the same error as one with a wrong message. An unknown kind does not even bring the
    // main window forward.
    const Case cases[] = {
        {R"({"what":"about"})", "activate | about", "", 0},
        {R"({"what":"joblist"})", "activate | joblist", "", 0},
        {R"({"what":"details","v":")" + v + R"(","x":true,"sender":"InDesignCS","hwnd":"0"})",
         "activate | details x S-17", indesign, 0},
        {R"({"what":"details","v":")" + v + R"(","sender":"Other","hwnd":"42"})",
         "activate | details S-17", "", 42},
        {R"({"what":"details","v":")" + v + R"(","x":false,"sender":"InDesignCS","hwnd":"-7"})",
         "activate | details S-17", indesign, -7},
        {R"({"what":"details","v":")" + v + R"(","sender":"indesigncs","hwnd":"x9"})",
         "activate | details S-17", "", 0},
        {R"({"what":"exported","v":")" + v + R"(","x":true,"sender":"Other","hwnd":"42"})",
         "activate | export S-17", "", 42},
        {R"({"what":"exported","v":")" + v + R"(","sender":"InDesignCS"})",
         "activate | export S-17", indesign, 0},
        {R"({"what":"details","v":")" + hello + R"(","sender":"InDesignCS"})",
         "activate | refused The layout plug-in's message cannot be read. / UKeyInStream: meta "
         "key mismatch",
         indesign, 0},
        {R"({"what":"exported","v":")" + truncated + R"(","hwnd":"5"})",
         "activate | refused The layout plug-in's message cannot be read. / UKeyInStream: field "
         "runs past its record",
         "", 5},
        {R"({"what":"details"})",
         "activate | refused The layout plug-in's message cannot be read. / UKeyInStream: meta "
         "key mismatch",
         "", 0},
        {R"({"what":"shutdown","v":")" + v + R"("})", "", "", 0},
        // One record per connection: what follows the first is not read.
        {R"({"what":"about"}{"what":"joblist"})", "activate | about", "", 0},
    };
    for (const Case& c : cases) {
        // Records with a message are very long, so the trace shows just their first 80 characters,
        // which include the kind.
        SCOPED_TRACE(c.record.left(80).toStdString());
        // Each case gets a new channel and target, since a sender or window left from the case
        // before would hide one that was not set.
        fresh();
        send({c.record});
        EXPECT_EQ(joined(target_.calls), c.calls);
        EXPECT_EQ(remote_->target().application, c.application);
        EXPECT_EQ(remote_->target().window, c.window);
        EXPECT_TRUE(remote_->queued.empty()) << "a record sends no command";
    }
    // The message reached the application whole.
    EXPECT_EQ(server_.dropped(), 0);
}

TEST_F(PluginRecordsTest, TwoRecordsInARowKeepBothTargetsAndTheirOrder) {
    // Called once for both records, because the test is about what the first record leaves behind
    // for the second.
    fresh();
    send({R"({"what":"details","v":")" + session_ + R"(","sender":"InDesignCS","hwnd":"0"})"});
    send({R"({"what":"exported","v":")" + session_ + R"(","sender":"Other","hwnd":"42"})"});
    EXPECT_EQ(joined(target_.calls), "activate | details S-17 | activate | export S-17");
    // The first record names InDesign with window 0; the second has an unknown sender and window
    // 42. The result holds both, so an unknown sender must not clear the application already set.
    EXPECT_EQ(remote_->target(), (RemoteTarget{InDesign::ApplicationID, 42}));
    EXPECT_EQ(target_.ticket->string_value("local").str(), "PDFX-4 Ads");
    EXPECT_EQ(target_.plugin.groupIndex, 3);
}

// ---- commands to the layout applications --------------------------------------

struct Job {
    std::vector<WTicketT> tickets;
    WEffectiveProfileT profile;
    PluginData plugin;
};

Job sampleJob() {
    Job job;
    auto ticket = std::make_shared<umessage>();
    ticket->add_string("local", "Profile A");
    ticket->add_string("operator", "Ann");
    auto destination = std::make_shared<umessage>();
    // This style is what the job message later reports as the number 2 in its "St" field.
    destination->add_string("style", "spot");
    ticket->append<umessage>("destinations", umessage_details::type_message, destination, true);
    job.tickets.push_back(WTicketT(ticket));
    // The profile gets its own record, copied after the destination was added, so it has the same
    // fields as the ticket. Fields added to the ticket below this line would be missing from the
    // profile.
    job.profile = WEffectiveProfileT(std::make_shared<umessage>(*ticket));
    job.plugin.pluginSessionID = "S-17";
    job.plugin.documentName = "Ad.indd";
    job.plugin.groupIndex = 2;
    job.plugin.tempFolder = UFileSpecCore("/tmp/export");
    return job;
}

// The question asked when both layout applications run, answered by a
// button chosen by its text.
class LayoutQuestion {
  public:
    explicit LayoutQuestion(QString answer)
        : answers_([this, answer](QMessageBox& box) {
              // The handler writes to this object through its pointer, so the question must
              // outlive the commands that may ask it. answers_ is declared last, so the fields
              // written here are initialised before the handler exists.
              ++asked;
              detailed = box.detailedText();
              text = box.text();
              hasParent = box.parentWidget() != nullptr;
              // Cleared for every box, so after a second question the list holds the buttons of
              // the latest box and not of both.
              buttons.clear();
              QAbstractButton* chosen = nullptr;
              for (QAbstractButton* button : box.buttons()) {
                  // The application buttons are the ones with NoRole; any other button of the box
                  // is skipped and never chosen or listed.
                  if (box.buttonRole(button) != QMessageBox::NoRole)
                      continue;
                  buttons << button->text();
                  if (button->text() == answer)
                      chosen = button;
              }
              // An answer that matches no button, such as "", clicks nothing and so plays the user
              // who closes the box without choosing.
              if (chosen != nullptr)
                  chosen->click();
              return 0;
          }) {}

    int asked = 0;
    QString detailed, text;
    QStringList buttons;
    bool hasParent = false;

  private:
    dialogtest::MessageBoxAnswers answers_;
};

// On the channel these differ by queue code: 8 for Create, 1 for Save and 2 for Export.
enum class Command { Create, Save, Export };

const char* nameOf(Command command) {
    return command == Command::Create ? "create" : command == Command::Save ? "save" : "export";
}

// Runs the command; its exception text, or "" when none.
std::string run(PluginCommands& commands, Command command, const Job& job) {
    // An empty result means the command returned normally, not that anything was sent: a command
    // without a target returns "" as well.
    try {
        if (command == Command::Create)
            commands.createLayoutForPlugin(job.tickets, job.profile, job.plugin);
        else if (command == Command::Save)
            commands.saveDetailsForPlugin(job.tickets, job.profile, job.plugin);
        else
            commands.exportForPlugin(job.tickets, job.profile, job.plugin);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(PluginCommandsTest, TargetsChosenFromTheRunningApplications) {
    const std::string indesign = InDesign::ApplicationID;
    struct Case {
        const char* name;
        // These are the names the channel reports as running; order does not matter, as the cases
        // with both applications list them either way round.
        std::vector<std::string> processes;
        int64_t window; // what the window look-up finds
        const char* answer;
        Command command;
        const char* thrown;
        int questions;
        RemoteTarget target;
        int queueCode; // -1: nothing queued
    };
    // Names must match whole and in exact case: "indesign.exe" and "Illustrator.exe.bak" do not
    // count, even though a window could be found. InDesign is addressed by its application ID,
    // with window 0 although the look-up would give 9. Illustrator is addressed by its window,
    // with an empty ID.
    const Case cases[] = {
        {"none", {}, 0, "", Command::Create, "no layout process", 0, {}, -1},
        {"none, save", {"bash", "python3"}, 0, "", Command::Save, "no layout process", 0, {}, -1},
        {"wrong case",
         {"indesign.exe", "ILLUSTRATOR.EXE", "InDesign", "Illustrator.exe.bak"},
         9,
         "",
         Command::Create,
         "no layout process",
         0,
         {},
         -1},
        {"InDesign", {"init", "InDesign.exe"}, 9, "", Command::Create, "", 0, {indesign, 0}, 8},
        {"InDesign, save", {"InDesign.exe"}, 9, "", Command::Save, "", 0, {indesign, 0}, 1},
        {"Illustrator", {"Illustrator.exe"}, 77, "", Command::Create, "", 0, {"", 77}, 8},
        // No plug-in window: no target, so nothing is queued.
        {"Illustrator, no window", {"Illustrator.exe"}, 0, "", Command::Save, "", 0, {}, -1},
        {"both, InDesign chosen",
         {"Illustrator.exe", "InDesign.exe"},
         77,
         "InDesign",
         Command::Create,
         "",
         1,
         {indesign, 0},
         8},
        {"both, Illustrator chosen",
         {"InDesign.exe", "Illustrator.exe"},
         77,
         "Illustrator",
         Command::Save,
         "",
         1,
         {"", 77},
         1},
        // A box closed without a choice: InDesign goes first.
        {"both, no choice",
         {"InDesign.exe", "Illustrator.exe"},
         77,
         "",
         Command::Create,
         "",
         1,
         {indesign, 0},
         8},
        // Export sends to the target as it is, choosing nothing: without
        // one it is dropped.
        {"export, none", {}, 0, "", Command::Export, "", 0, {}, -1},
        {"export, both",
         {"InDesign.exe", "Illustrator.exe"},
         77,
         "",
         Command::Export,
         "",
         0,
         {},
         -1},
    };
    const Job job = sampleJob();
    std::ostringstream expected;
    // The expected payload comes from the same writer the commands use, so this test checks what
    // is sent and where, not the format. One payload serves all the cases because the commands
    // differ in queue code alone. The format is checked by TheJobMessageReadsBackElsewhere.
    processPluginExport(expected, job.tickets, job.profile, job.plugin);
    const std::string hex = hexOf(expected.str());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutQuestion question(c.answer);
        auto owned = std::make_unique<RecordingRemoteProcess>();
        // The reference stays valid after the move, since the unique_ptr hands over the object
        // without moving it. It ends with commands at the close of the loop body.
        RecordingRemoteProcess& remote = *owned;
        remote.processes = c.processes;
        remote.window = c.window;
        PluginCommands commands(std::move(owned));

        EXPECT_EQ(run(commands, c.command, job), c.thrown);
        EXPECT_EQ(question.asked, c.questions);
        EXPECT_EQ(remote.target(), c.target);
        // The cases with -1 end here; the checks below need a queue with entries.
        if (c.queueCode < 0) {
            EXPECT_TRUE(remote.queued.empty());
            continue;
        }
        // The command follows its activation; another activation comes later.
        ASSERT_EQ(remote.queued.size(), 2u);
        // The name before :: is looked up among namespaces and types, so the local variable remote
        // does not hide the scope remote.
        EXPECT_EQ(remote.queued[0].queueCode, int(remote::kActivate));
        EXPECT_EQ(remote.queued[1].queueCode, c.queueCode);
        EXPECT_EQ(remote.queued[1].hexPayload, hex);
        EXPECT_EQ(remote.queued[1].target, c.target);
        // The third entry appears after the command has returned, so the test has to wait for it;
        // at the ASSERT above there are still two.
        ASSERT_TRUE(testsupport::waitUntil([&] { return remote.queued.size() == 3; }));
        EXPECT_EQ(remote.queued[2].queueCode, int(remote::kActivate));
        EXPECT_EQ(remote.queued[2].target, c.target);
    }
}

TEST(PluginCommandsTest, TheQuestionAndLaterCommands) {
    LayoutQuestion question("Illustrator");
    auto owned = std::make_unique<RecordingRemoteProcess>();
    RecordingRemoteProcess& remote = *owned;
    remote.processes = {"InDesign.exe", "Illustrator.exe"};
    remote.window = 77;
    PluginCommands commands(std::move(owned));
    const Job job = sampleJob();

    // The three commands run without a wait between them, so their later activations are all still
    // to come when the last one returns.
    EXPECT_EQ(run(commands, Command::Create, job), "");
    EXPECT_EQ(run(commands, Command::Save, job), "");
    EXPECT_EQ(run(commands, Command::Export, job), "");
    EXPECT_EQ(question.asked, 1) << "the chosen application stays the target";
    // The question is the box's own text, not hidden under "Show Details...".
    EXPECT_EQ(question.text.toStdString(), "Which layout application do you wish to use?");
    EXPECT_TRUE(question.detailed.isEmpty());
    EXPECT_FALSE(question.hasParent);
    EXPECT_EQ(question.buttons, (QStringList{"InDesign", "Illustrator"}));
    // One look-up for three commands: the window found for the first is kept along with the
    // choice.
    EXPECT_EQ(remote.windowLookups, std::vector<std::string>{"TSIllWndProc|TSIllWndProc"});
    // Three commands with two entries at once and one later give 3 * 2 + 3 = 9.
    ASSERT_TRUE(testsupport::waitUntil([&] { return remote.queued.size() == 9; }));
    std::vector<int> codes;
    for (const RemoteCommand& command : remote.queued) {
        codes.push_back(command.queueCode);
        EXPECT_EQ(command.target, (RemoteTarget{"", 77}));
    }
    // Each command after its activation; the later activations follow.
    EXPECT_EQ(codes, (std::vector<int>{0, 8, 0, 1, 0, 2, 0, 0, 0}));
}

TEST(PluginCommandsTest, AFailedSendIsReleasedAndTriedOnceMore) {
    struct Case {
        const char* name;
        std::vector<std::string> processes;
        int refusals;
        int questions;
        int releases;
        int sent;
    };
    // A refusal uses up one attempt and releases the target. With both applications running, the
    // second attempt has no target and asks again, hence 2 questions for 1 refusal. Two refusals
    // use up both attempts, giving 2 releases and nothing sent; a third refusal is never reached.
    const Case cases[] = {
        {"once, InDesign", {"InDesign.exe"}, 1, 0, 1, 1},
        {"once, both: asked anew", {"InDesign.exe", "Illustrator.exe"}, 1, 2, 1, 1},
        {"twice: given up", {"InDesign.exe"}, 2, 0, 2, 0},
        {"three times: still two attempts", {"InDesign.exe"}, 3, 0, 2, 0},
    };
    const Job job = sampleJob();
    for (const Case& c : cases) {
        for (const Command command : {Command::Create, Command::Save}) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(command));
            LayoutQuestion question("InDesign");
            auto owned = std::make_unique<RecordingRemoteProcess>();
            RecordingRemoteProcess& remote = *owned;
            remote.processes = c.processes;
            // The channel refuses this many sends and then accepts again.
            remote.refuseNext = c.refusals;
            PluginCommands commands(std::move(owned));

            // Giving up is silent: even when both attempts fail the command throws nothing, so the
            // counts below are the sole sign of it.
            EXPECT_EQ(run(commands, command, job), "");
            EXPECT_EQ(question.asked, c.questions);
            EXPECT_EQ(remote.releases, c.releases);
            // A refused attempt leaves nothing in the queue, so one success gives exactly 2
            // entries, even after an earlier refusal.
            ASSERT_EQ(int(remote.queued.size()), 2 * c.sent) << "activation and command";
            if (c.sent == 0) {
                // No activation follows a command that was not sent.
                QTest::qWait(300);
                // The wait gives a late activation time to arrive; checking at once would pass
                // whether or not one was on its way.
                EXPECT_TRUE(remote.queued.empty());
                // The second failure releases the target too, so the next command would choose an
                // application anew.
                EXPECT_TRUE(remote.hasNoRemoteTarget());
            } else {
                EXPECT_EQ(remote.target(), (RemoteTarget{InDesign::ApplicationID, 0}));
                ASSERT_TRUE(testsupport::waitUntil([&] { return remote.queued.size() == 3; }));
            }
        }
    }
}

// Counts what is queued in a count that outlives it.
class CountingChannel : public RecordingRemoteProcess {
  public:
    explicit CountingChannel(std::shared_ptr<int> count) : count_(std::move(count)) {}

  protected:
    bool enqueue(const RemoteCommand&) override {
        // Nothing is put into queued, so that list stays empty for this channel and the shared
        // count is the one thing to check.
        ++*count_;
        return true;
    }

  private:
    // Shared with the test, which reads it after the channel has been destroyed; a plain member
    // would be gone by then.
    std::shared_ptr<int> count_;
};

TEST(PluginCommandsTest, AChannelGoneBeforeTheActivationIsNotUsed) {
    auto count = std::make_shared<int>(0);
    {
        // The inner block destroys the commands and their channel before the event loop runs
        // again, while the later activation is still outstanding.
        auto owned = std::make_unique<CountingChannel>(count);
        owned->processes = {"InDesign.exe"};
        PluginCommands commands(std::move(owned));
        EXPECT_EQ(run(commands, Command::Create, sampleJob()), "");
    }
    // The activation's turn comes after the channel is gone.
    QTest::qWait(300);
    // An activation that still reached the channel would make this 3.
    EXPECT_EQ(*count, 2) << "the activation and the command sent at once";
}

TEST(PluginCommandsTest, TheJobMessageReadsBackElsewhere) {
    auto owned = std::make_unique<RecordingRemoteProcess>();
    RecordingRemoteProcess& remote = *owned;
    // The target is set by hand because exporting chooses no application and would otherwise drop
    // the command.
    remote.setRemoteApplication(InDesign::ApplicationID);
    PluginCommands commands(std::move(owned));
    Job job = sampleJob();
    commands.exportForPlugin(job.tickets, job.profile, job.plugin);
    ASSERT_EQ(remote.queued.size(), 2u);
    // This refers into the queue, which grows when the later activation arrives and may then move
    // its entries. It must be used before the test lets the event loop run.
    const std::string& hex = remote.queued[1].hexPayload;
    // Finding no other character means upper-case digits throughout. An empty payload would pass
    // here too, but fails at the message check below.
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    const QJsonObject message = readJobMessage(hex);
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(message["ID"].toString(), "JOB5");
    EXPECT_EQ(message["C0DE"].toInt(), 1);
    const QJsonObject session = message["JJ"].toObject();
    EXPECT_EQ(session["St"].toInt(), 2) << "spot";
    EXPECT_EQ(session["SS"].toString(), "S-17");
    EXPECT_EQ(session["DN"].toString(), "Ad.indd");
    EXPECT_EQ(session["GI"].toInt(), 2);
    // The ticket's "local" and "operator" fields arrive as "SN" and "ON".
    EXPECT_EQ(session["SN"].toString(), "Profile A");
    EXPECT_EQ(session["ON"].toString(), "Ann");
    EXPECT_EQ(session["Di"].toBool(), true);
    EXPECT_EQ(session["NP"].toInt(), 1);
    // The path is built from the plug-in's temporary folder, /tmp/export, and a fixed file name.
    EXPECT_EQ(session["PI"].toString(), "/tmp/export/infoFromPlugin.ks");
    EXPECT_EQ(session["RB"].toArray().size(), 4);
    EXPECT_EQ(message["SR"].toObject()["type"].toInt(), 8);
    // QJsonObject sorts its keys and so loses the order in which the fields were written; the
    // script therefore reports that order in a separate array.
    EXPECT_EQ(message["order"].toArray().first().toString(), "ID");
}

// ---- the trace of QA mode ------------------------------------------------------

class PluginTraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.isValid());
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may not survive the change.
        if (const char* old = std::getenv("TS_DESKTOP_DIR"))
            saved_ = old;
        ::setenv("TS_DESKTOP_DIR", desktop_.path().toUtf8().constData(), 1);
        // QA mode and the environment belong to the whole process, so TearDown has to put both
        // back or later tests would write traces as well.
        setQAMode(true);
    }
    void TearDown() override {
        setQAMode(false);
        if (saved_)
            ::setenv("TS_DESKTOP_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("TS_DESKTOP_DIR");
    }

    QTemporaryDir desktop_;
    // Empty when the variable was not set at all, which differs from being set to "": the first is
    // restored with unsetenv, the second with setenv.
    std::optional<std::string> saved_;
};

TEST_F(PluginTraceTest, ThreeCommandsGiveThreeTracesInOneFile) {
    const QString file = desktop_.path() + "/TS_TRACE/plugin_communications.txt";
    EXPECT_EQ(PluginCommands::traceFile().path().str(), file.toStdString());
    auto owned = std::make_unique<RecordingRemoteProcess>();
    RecordingRemoteProcess& remote = *owned;
    remote.processes = {"InDesign.exe"};
    PluginCommands commands(std::move(owned));
    const Job job = sampleJob();
    // The commands run in the order create, export, save, and the trace must list them in that
    // order, so later traces are added at the end of the file.
    EXPECT_EQ(run(commands, Command::Create, job), "");
    EXPECT_EQ(run(commands, Command::Export, job), "");
    EXPECT_EQ(run(commands, Command::Save, job), "");

    QFile trace(file);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(trace.readAll()).split('\n');
    const QStringList traceLines = lines.filter(QRegularExpression("^---"));
    EXPECT_EQ(traceLines, (QStringList{"---message to plugin: create layout.",
                                       "---message to plugin: start export.",
                                       "---message to plugin: save details."}));
    // Each trace: its line, the session (19 lines with the report's two),
    // the ticket and the profile on a line each.
    const int first = lines.indexOf("---message to plugin: create layout.");
    ASSERT_EQ(first, 0);
    EXPECT_EQ(lines.indexOf("---message to plugin: start export."), 22);
    EXPECT_EQ(lines[1], "pluginProtocolVersion:");
    EXPECT_EQ(lines[2], "pluginSessionID:S-17");
    EXPECT_EQ(lines[6], "isSelectionBasedExport:no");
    EXPECT_EQ(lines[8], "tempFolder:/tmp/export");
    EXPECT_EQ(lines[10], "pluginReport:");
    EXPECT_EQ(lines[11], "{}");
    EXPECT_EQ(lines[12], "bleedH:0");
    EXPECT_EQ(lines[19], "groupIndex:2");
    for (const int line : {20, 21}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(lines[line].startsWith('{') && lines[line].contains("\"Ann\""))
            << lines[line].toStdString();
    }
    // Two entries for each of the three commands; nothing here waits, so the later activations are
    // not in yet.
    EXPECT_EQ(remote.queued.size(), 6u);
}

TEST_F(PluginTraceTest, AnUnwritableTraceStillSends) {
    // The desktop is a file: no trace folder can be made.
    const QString blocked = desktop_.path() + "/file";
    {
        // The file stays on disk after the block closes it, and a path below a plain file cannot
        // be created.
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ::setenv("TS_DESKTOP_DIR", blocked.toUtf8().constData(), 1);
    auto owned = std::make_unique<RecordingRemoteProcess>();
    RecordingRemoteProcess& remote = *owned;
    remote.processes = {"InDesign.exe"};
    PluginCommands commands(std::move(owned));
    EXPECT_EQ(run(commands, Command::Create, sampleJob()), "");
    // A trace that cannot be written must neither throw nor hold back the activation and the
    // command.
    EXPECT_EQ(remote.queued.size(), 2u);

    // The desktop is made usable again before the next command, so a missing trace folder can be
    // put down to QA mode being off and not to a path that cannot be written.
    setQAMode(false);
    ::setenv("TS_DESKTOP_DIR", desktop_.path().toUtf8().constData(), 1);
    EXPECT_EQ(run(commands, Command::Save, sampleJob()), "");
    EXPECT_FALSE(QFile::exists(desktop_.path() + "/TS_TRACE")) << "no trace outside QA mode";
}

// ---- the process list of this machine --------------------------------------------

TEST(RemoteChannel, ProcessNamesFromAProcFolder) {
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    // Builds one process entry as Linux shows it: comm holds the short name and a line end,
    // cmdline the arguments separated by zero bytes. Both files are closed when the lambda
    // returns, so their contents are on disk before the folder is read.
    auto process = [&](const char* pid, const QByteArray& comm, const QByteArray& cmdline) {
        QDir(proc.path()).mkpath(pid);
        QFile c(proc.path() + "/" + pid + "/comm");
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write(comm);
        QFile l(proc.path() + "/" + pid + "/cmdline");
        ASSERT_TRUE(l.open(QIODevice::WriteOnly));
        l.write(cmdline);
    };
    // The length is passed because the text contains a zero byte, at which QByteArray would
    // otherwise stop. The 26 bytes are the 23 of the path, the zero byte and "-x". Both files name
    // Illustrator.exe, yet the result lists it once.
    process("12", "Illustrator.exe\n", QByteArray("C:\\Apps\\Illustrator.exe\0-x\0", 26));
    // A program run through a loader has the loader's name in comm and its own in cmdline, so this
    // process gives two names: wine-preloader and InDesign.exe.
    process("13", "wine-preloader\n", QByteArray("/opt/InDesign.exe\0", 18));
    // With an empty command line the name in comm is all there is.
    process("14", "bash\n", QByteArray());
    // Reading this folder would add a second InDesign.exe to the result.
    process("self", "InDesign.exe\n", QByteArray()); // not a process number
    std::vector<std::string> names = processNamesUnder(proc.path().toStdString());
    // Folders are listed in no fixed order, so the names are sorted before comparing. Capitals
    // sort before small letters, which puts "bash" after "InDesign.exe".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Illustrator.exe", "InDesign.exe", "bash",
                                               "wine-preloader"}));
    // This machine runs neither: the real list has this test in it and no
    // layout application.
    ProcessRemoteChannel channel;
    const std::vector<std::string> running = channel.runningExecutables();
    // This ties the test to the name of its executable: if the program is renamed, the name here
    // has to follow.
    EXPECT_NE(std::find(running.begin(), running.end(), "ui_tests"), running.end());
    PluginCommands commands;
    // With neither application running there is nothing to choose, which is reported as false. On
    // a machine where one of them runs this check would fail.
    EXPECT_FALSE(commands.chooseLayoutApplication());
}

} // namespace
