// The document window's commands as the controller hears of them: each
// command in the states that matter, with the call it makes (a job handed
// to the dispatcher, a hand-back to the layout application, a question)
// or none; the menu's update slots by state, tab and user; the retry box
// that keeps the window open; the deferred ticket confirmation, which a
// closed window never shows. Offscreen, over a real document and an
// application whose plug-in calls are recorded; the job dispatcher's one
// thread is kept busy so that a job handed to it stays queued and can be
// told by its kind.
#include "documentWindow/TSDocumentQt.h"

#include "window_test_support.h"

#include "app/JobDispatcher.h"
#include "app/TSApplication.h"
#include "app/TSAsyncJob.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "app/TSNormaliseUploadJobs.h"
#include "app/TSPreflightEngineJob.h"
#include "app_fixture.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"
#include "widgets/AlertsOnce.h"
#include "widgets/CallLater.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalDialogRunner.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace document_commands_test {

namespace {

using namespace docwindow;
using namespace windowtest;

// Runs the event loop until every call queued so far with a delay of at
// most `milliseconds` has come.
void serveCallsWithin(int milliseconds) {
    bool passed = false;
    callLater(milliseconds + 100, [&passed] { passed = true; });
    EXPECT_TRUE(pumpUntil([&] { return passed; }));
}

// The kind of a document job, as the log names it.
std::string jobKind(const TSAsyncJob* job) {
    if (dynamic_cast<const TSCheckMediaJob*>(job) != nullptr)
        return "check";
    if (dynamic_cast<const TSFixMediaJob*>(job) != nullptr)
        return "fix";
    if (dynamic_cast<const TSPostProcessMediaJob*>(job) != nullptr)
        return "postProcess";
    if (dynamic_cast<const TSSendFileJob*>(job) != nullptr)
        return "send";
    return "job";
}

// The application's view, with the hand-backs to the layout plug-in
// written into the test's log.
class RecordingApplication : public TSApplicationCmdLine {
  public:
    RecordingApplication(std::ostream& err, std::vector<std::string>& log)
        : TSApplicationCmdLine(err), mLog(log) {}
    void exportForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                         const PluginData&) override {
        mLog.push_back("export");
    }
    void saveDetailsForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                              const PluginData&) override {
        mLog.push_back("saveDetails");
    }
    void createLayoutForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                               const PluginData&) override {
        mLog.push_back("createLayout");
    }

  private:
    std::vector<std::string>& mLog;
};

// A job whose body waits for its gate without any interruption point.
class GateJob : public TSAsyncJob {
  public:
    GateJob(Completion completion, std::shared_ptr<std::atomic<bool>> gate)
        : TSAsyncJob(std::move(completion)), mGate(std::move(gate)) {}
    std::atomic<bool> started{false};

  protected:
    void do_run() override {
        started = true;
        for (int i = 0; i < 60000 && !mGate->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

  private:
    std::shared_ptr<std::atomic<bool>> mGate;
};

} // namespace

class DocumentCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        world.startWith(new RecordingApplication(world.errors, log));
        TSDocumentQt::setRealWebViews(false);
        mPreviousFactory = setDocumentViewFactory([this](TSDocument& d) -> TSDocumentInterface* {
            return TSDocumentQt::loadForm(d, &failure);
        });
        TSDocumentQt::setSendingUserSource([this] { return sending; });
        mPreviousBoxes = setMessageBoxAnswerer([this](QMessageBox& box) {
            log.push_back("box " + box.text().left(24).toStdString());
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == boxAnswer) {
                    button->click();
                    return box.standardButton(button) != QMessageBox::NoButton
                               ? int(box.standardButton(button))
                               : 0;
                }
            }
            return int(QMessageBox::Cancel);
        });
        mPreviousDialogs = setModalDialogRunner([this](QDialog& dialog) {
            log.push_back(std::string("dialog ") + dialog.metaObject()->className());
            return int(QDialog::Rejected);
        });
        mPreviousFiles = setFileDialogAnswerer([this](const FileDialogRequest&) {
            log.push_back("file");
            return fileAnswer;
        });
        dispatcher = std::make_unique<JobDispatcher>(1);
        gate = std::make_shared<std::atomic<bool>>(false);
    }
    void TearDown() override {
        gate->store(true);
        delete window.data();
        release->store(true);
        pumpUntil([] { return TSDocument::liveDocumentCount() == 0; });
        dispatcher.reset();
        TSDocumentQt::setSendingUserSource(nullptr);
        setDocumentViewFactory(std::move(mPreviousFactory));
        setMessageBoxAnswerer(std::move(mPreviousBoxes));
        setModalDialogRunner(std::move(mPreviousDialogs));
        setFileDialogAnswerer(std::move(mPreviousFiles));
        resetAlertsShownOnce();
    }

    // Keeps the dispatcher's one thread busy: jobs handed to it stay queued.
    void holdDispatcher() {
        auto holding = std::make_shared<std::atomic<bool>>(false);
        auto stop = release;
        dispatcher->post(std::make_shared<worker::LambdaJob>(
            [holding, stop] {
                holding->store(true);
                for (int n = 0; n < 120000 && !stop->load(); ++n)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            nullptr));
        ASSERT_TRUE(pumpUntil([&] { return holding->load(); }));
    }

    // A new document and its window, with a ticket the ticket editor lets
    // through (the local check settings, no destination) unless refused.
    TSDocumentQt& open(bool refusedTicket = false) {
        document = new TSDocument(nullptr);
        window = dynamic_cast<TSDocumentQt*>(document->view);
        EXPECT_TRUE(window) << failure;
        if (!refusedTicket) {
            umessage ticket = fromJson(R"({"operator":"","destinations":[]})");
            ticket.add_string(ustring("local"), document->localProfileName());
            document->ticket = WTicketT(std::make_shared<umessage>(ticket));
        }
        return *window;
    }
    void go(const std::vector<int>& states) {
        for (int s : states)
            document->setState(s);
    }
    void showTab(int kind) {
        const std::vector<int>& kinds = window->tabKindList();
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == kind)
                window->tabWidget()->setCurrentIndex(static_cast<int>(i));
    }
    std::string joinedLog() const {
        std::string text;
        for (const std::string& entry : log)
            text += (text.empty() ? "" : ", ") + entry;
        return text;
    }

    apptest::AppWorld world;
    std::vector<std::string> log;
    std::unique_ptr<JobDispatcher> dispatcher;
    std::shared_ptr<std::atomic<bool>> gate;
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    TSDocument* document = nullptr;
    QPointer<TSDocumentQt> window;
    std::string failure;
    bool sending = false;
    QString boxAnswer = QStringLiteral("OK");
    QStringList fileAnswer;

  private:
    DocumentViewFactory mPreviousFactory;
    MessageBoxAnswerer mPreviousBoxes;
    ModalDialogRunner mPreviousDialogs;
    FileDialogAnswerer mPreviousFiles;
};

// Each command in a state where it matters, and what reaches the
// controller: the questions asked and the plug-in hand-backs (in order),
// then the kind of job handed to the dispatcher, the state it left, and
// whether the window closed.
TEST_F(DocumentCommands, CommandsByStateReachTheController) {
    holdDispatcher();
    boxAnswer = QStringLiteral("Cancel");
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString pdf = files.filePath(QStringLiteral("Advert.pdf"));
    std::ofstream(pdf.toStdString()) << "%PDF-1.4\n";

    using Command = std::function<void(TSDocumentQt&)>;
    const auto slot = [](void (TSDocumentQt::*member)()) {
        return Command([member](TSDocumentQt& w) { (w.*member)(); });
    };
    const auto invoke = [](const char* name) {
        return Command([name](TSDocumentQt& w) { QMetaObject::invokeMethod(&w, name); });
    };
    struct Row {
        const char* name;
        std::vector<int> path;
        Command command;
        const char* expected;
        bool refusedTicket = false;
        bool fixed = false; // the fix left a report: "Optimised" is shown
        QStringList chosen = {};
    };
    // A folder whose name passes the dialog's filter.
    const QString folder = files.filePath(QStringLiteral("Folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const Row rows[] = {
        {"Check in 4", {4}, slot(&TSDocumentQt::on_checkButton_clicked), "check, state 9, tab 2"},
        {"Recheck in 12",
         {4, 9, 12},
         slot(&TSDocumentQt::on_recheckButton_clicked),
         "check, state 9"},
        {"Recheck in 15",
         {4, 9, 15},
         slot(&TSDocumentQt::on_recheckButton_clicked),
         "check, state 9"},
        {"Check refused by the ticket",
         {4},
         slot(&TSDocumentQt::on_checkButton_clicked),
         "box ",
         true},
        {"Optimise in 10",
         {4, 9, 10},
         slot(&TSDocumentQt::on_optimiseButton_clicked),
         "fix, state 11, tab 4"},
        {"File > Check in 4", {4}, slot(&TSDocumentQt::check), "check, state 9, tab 2"},
        {"File > Check in 10, no Check button", {4, 9, 10}, slot(&TSDocumentQt::check), ""},
        {"File > Check refused by the ticket", {4}, slot(&TSDocumentQt::check), "box ", true},
        {"File > Optimise in 10",
         {4, 9, 10},
         slot(&TSDocumentQt::optimise),
         "fix, state 11, tab 4"},
        {"File > Optimise in 12, its button off", {4, 9, 12}, slot(&TSDocumentQt::optimise), ""},
        {"File > Optimise in 4, no Optimise button", {4}, slot(&TSDocumentQt::optimise), ""},
        {"Accept in 15",
         {4, 9, 15},
         slot(&TSDocumentQt::on_acceptOrSendButton_clicked),
         "postProcess, state 16"},
        {"Accept As... in 15, dialog cancelled",
         {4, 9, 15},
         slot(&TSDocumentQt::on_acceptOrSendAsButton_clicked),
         "dialog AMAcceptAsDialog"},
        {"saveAs in 15, dialog cancelled",
         {4, 9, 15},
         slot(&TSDocumentQt::saveAs),
         "dialog AMAcceptAsDialog"},
        {"save in 1 creates a layout",
         {1},
         slot(&TSDocumentQt::save),
         "createLayout, state 3, closed"},
        {"save in 2 saves the details",
         {2},
         slot(&TSDocumentQt::save),
         "saveDetails, state 3, closed"},
        {"save in 15 accepts", {4, 9, 15}, slot(&TSDocumentQt::save), "postProcess, state 16"},
        {"Create Layout in 1",
         {1},
         slot(&TSDocumentQt::on_createLayout_clicked),
         "createLayout, state 3, closed"},
        {"Create Layout refused by the ticket",
         {1},
         slot(&TSDocumentQt::on_createLayout_clicked),
         "box ",
         true},
        {"Save in 2", {2}, slot(&TSDocumentQt::on_save_clicked), "saveDetails, state 3, closed"},
        {"Save refused by the ticket", {2}, slot(&TSDocumentQt::on_save_clicked), "box ", true},
        {"Export in 2", {2}, slot(&TSDocumentQt::on_export_clicked), "export, state 3, closed"},
        {"Export in 4", {4}, slot(&TSDocumentQt::on_export_clicked), ""},
        {"Export in 15", {4, 9, 15}, slot(&TSDocumentQt::on_export_clicked), ""},
        {"Use Ticket... in 5 with a PDF",
         {5},
         slot(&TSDocumentQt::on_useTicket_clicked),
         "file, check, state 9, tab 2, title Advert",
         false,
         false,
         QStringList{pdf}},
        {"Use Ticket... in 5 with a folder",
         {5},
         slot(&TSDocumentQt::on_useTicket_clicked),
         "file",
         false,
         false,
         QStringList{folder}},
        {"Use Ticket... in 5, nothing chosen",
         {5},
         slot(&TSDocumentQt::on_useTicket_clicked),
         "file"},
        {"Use Ticket... refused by the ticket",
         {5},
         slot(&TSDocumentQt::on_useTicket_clicked),
         "box ",
         true},
        {"a PDF dropped in 5",
         {5},
         [pdf](TSDocumentQt& w) { w.on_useTicket_dropped(pdf); },
         "check, state 9, tab 2, title Advert"},
        {"a folder dropped in 5",
         {5},
         [folder](TSDocumentQt& w) { w.on_useTicket_dropped(folder); },
         ""},
        {"Show Optimised in 15",
         {4, 9, 10, 11, 15},
         slot(&TSDocumentQt::on_showOptimisedButton_clicked),
         "tab 4",
         false,
         true},
        {"report in 10", {4, 9, 10}, slot(&TSDocumentQt::saveReport), "report dialog, file"},
        {"report in 12", {4, 9, 12}, slot(&TSDocumentQt::saveReport), "report dialog, file"},
        {"report in 14", {4, 9, 14}, slot(&TSDocumentQt::saveReport), ""},
        {"report in 5", {5}, slot(&TSDocumentQt::saveReport), ""},
        {"deferred confirmation in 5", {5}, invoke("validateLookupDeferred"), "box ", true},
        {"deferred confirmation in 4", {4}, invoke("validateLookupDeferred"), "", true},
        {"Cancel without a job in 15",
         {4, 9, 15},
         slot(&TSDocumentQt::on_cancelButton_clicked),
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(row.refusedTicket);
        ASSERT_TRUE(window);
        window->showWindow();
        if (row.fixed)
            document->fixReport.add_string(ustring("fixedMedia"), ustring("/nowhere/fixed.pdf"));
        go(row.path);
        if (row.fixed)
            showTab(kOriginalTab);
        const int stateBefore = document->state();
        const int tabBefore = window->currentTabKind();
        const QString titleBefore = window->windowTitle();
        fileAnswer = row.chosen;
        log.clear();

        row.command(*window);

        // The boxes and dialogs shown without waiting, before the event
        // loop answers them.
        if (window && window->modalBoxIsOpen()) {
            log.push_back("report dialog");
            pumpUntil([&] { return !window->modalBoxIsOpen(); });
        }
        QCoreApplication::processEvents();
        if (window) {
            if (const std::shared_ptr<TSAsyncJob> job = window->currentJob())
                log.push_back(jobKind(job.get()));
        }
        if (TSDocument::liveDocumentCount() > 0 && document->state() != stateBefore)
            log.push_back("state " + std::to_string(document->state()));
        if (window) {
            if (window->currentTabKind() != tabBefore)
                log.push_back("tab " + std::to_string(window->currentTabKind()));
            if (window->windowTitle() != titleBefore)
                log.push_back("title " + window->windowTitle().toStdString());
        }
        // A closed window goes from the event loop.
        for (int i = 0; i < 3 && window; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (window.isNull())
            log.push_back("closed");
        std::string text = joinedLog();
        // A refusal's box is told by its kind, whatever the editor says.
        if (text.rfind("box ", 0) == 0 && row.expected == std::string("box "))
            text = "box ";
        EXPECT_EQ(text, row.expected);
        delete window.data();
        pumpUntil([] { return TSDocument::liveDocumentCount() == 0; });
    }
}

// The soft-proof button starts a session whose result reaches the
// document: an accepted proof of a deliverable-after-proof job makes it
// ready.
TEST_F(DocumentCommands, SoftProofButtonStartsASessionTheDocumentHears) {
    open();
    ASSERT_TRUE(window);
    umessage problem;
    problem.set_what(ustring("NeedsSoftProof"));
    problem.add_message_copy(ustring("info"), fromJson(R"({"profile":"x"})"));
    document->checkReport.append_message_copy(ustring("problems"), problem);
    go({4, 9, 14});
    ASSERT_TRUE(window->originalView());
    umessage result = fromJson(R"({"accepted":true})");
    // No session yet: the result goes nowhere.
    window->originalView()->softProofFinished(result);
    EXPECT_EQ(document->state(), kStateNeedsSoftProof);
    QPushButton* softProof = window->buttonOfKind(kSoftProofButton);
    ASSERT_TRUE(softProof && softProof->isEnabled());
    softProof->click();
    window->originalView()->softProofFinished(result);
    EXPECT_EQ(document->state(), kStateReady);
}

// The menu's update slots over the states, tabs and users: Check and
// Optimise enabled only with their buttons (Optimise shown but off in 12,
// absent on the ticket tab), the texts of Save and Save As by state and
// user, the delivery tab rule with an "Optimised" tab, a name the delivery refuses, the report, the
// inspector actions and their checked marks (the inspector's own tab, also while another tab is
// current; none without an inspector), and the page commands away from the pages.
TEST_F(DocumentCommands, MenuUpdatesOverStatesTabsAndUsers) {
    struct Row {
        const char* name;
        std::vector<int> path;
        bool fixed;
        int tab;
        bool sending;
        const char* problem; // a problem of the check report, or none
        int inspectorTab;    // the inspector's own tab shown (-1: as it opens)
        const char* expected;
    };
    // Per slot: its text ("" when not set), + or - for enabled, * when
    // checked. In order: check, optimise, save, saveAs, report, the five
    // inspector tabs, expand, collapse, previous page.
    const Row rows[] = {
        {"1 layout request",
         {1},
         false,
         kTicketTab,
         false,
         nullptr,
         -1,
         "- | - | Create Layout+ | Accept as...- | - | - | - | - | - | - | - | - | -"},
        {"2 layout details",
         {2},
         false,
         kTicketTab,
         false,
         nullptr,
         -1,
         "- | - | Save+ | Accept as...- | - | - | - | - | - | - | - | - | -"},
        {"2 layout details, sending",
         {2},
         false,
         kTicketTab,
         true,
         nullptr,
         -1,
         "- | - | Save+ | Send as...- | - | - | - | - | - | - | - | - | -"},
        {"4 opened, ticket tab",
         {4},
         false,
         kTicketTab,
         false,
         nullptr,
         -1,
         "+ | - | Accept- | Accept as...- | - | -* | - | - | - | - | - | - | -"},
        {"9 checking",
         {4, 9},
         false,
         kOriginalTab,
         false,
         nullptr,
         -1,
         "- | - | Accept- | Accept as...- | - | +* | + | + | + | + | + | + | -"},
        {"10 needs fixing",
         {4, 9, 10},
         false,
         kOriginalTab,
         false,
         nullptr,
         -1,
         "- | + | Accept- | Accept as...- | + | +* | + | + | + | + | + | + | -"},
        {"10 needs fixing, on the ticket tab",
         {4, 9, 10},
         false,
         kTicketTab,
         false,
         nullptr,
         -1,
         "- | - | Accept- | Accept as...- | + | -* | - | - | - | - | - | - | -"},
        {"12 faults",
         {4, 9, 12},
         false,
         kOriginalTab,
         false,
         nullptr,
         2,
         "- | - | Accept- | Accept as...- | + | + | + | +* | + | + | + | + | -"},
        {"13 engine error",
         {4, 9, 13},
         false,
         kOriginalTab,
         false,
         nullptr,
         -1,
         "- | - | Accept- | Accept as...- | - | +* | + | + | + | + | + | + | -"},
        {"14 needs a soft proof",
         {4, 9, 14},
         false,
         kOriginalTab,
         false,
         nullptr,
         -1,
         "- | - | Accept- | Accept as...- | - | +* | + | + | + | + | + | + | -"},
        {"15 on the ticket tab",
         {4, 9, 15},
         false,
         kTicketTab,
         false,
         nullptr,
         1,
         "- | - | Accept- | Accept as...- | + | - | -* | - | - | - | - | - | -"},
        {"15 on Original",
         {4, 9, 15},
         false,
         kOriginalTab,
         false,
         nullptr,
         -1,
         "- | - | Accept+ | Accept as...+ | + | +* | + | + | + | + | + | + | -"},
        {"15 on Original, sending",
         {4, 9, 15},
         false,
         kOriginalTab,
         true,
         nullptr,
         -1,
         "- | - | Send+ | Send as...+ | + | +* | + | + | + | + | + | + | -"},
        {"15 an illegal file name, on Original, sending",
         {4, 9, 15},
         false,
         kOriginalTab,
         true,
         "IllegalFilename",
         -1,
         "- | - | Send- | Send as...+ | + | +* | + | + | + | + | + | + | -"},
        {"15 an illegal file name, on the ticket tab, sending",
         {4, 9, 15},
         false,
         kTicketTab,
         true,
         "IllegalFilename",
         -1,
         "- | - | Send- | Send as...- | + | -* | - | - | - | - | - | - | -"},
        {"15 fixed, on Original",
         {4, 9, 10, 11, 15},
         true,
         kOriginalTab,
         false,
         nullptr,
         -1,
         "- | - | Accept- | Accept as...- | + | +* | + | + | + | + | + | + | -"},
        {"15 fixed, on Optimised",
         {4, 9, 10, 11, 15},
         true,
         kOptimisedTab,
         false,
         nullptr,
         4,
         "- | - | Accept+ | Accept as...+ | + | + | + | + | + | +* | + | + | -"},
        {"15 fixed, on Optimised, sending",
         {4, 9, 10, 11, 15},
         true,
         kOptimisedTab,
         true,
         nullptr,
         3,
         "- | - | Send+ | Send as...+ | + | + | + | + | +* | + | + | + | -"},
    };
    using Update = void (TSDocumentQt::*)(QAction*);
    const Update updates[] = {
        &TSDocumentQt::updateCheck,
        &TSDocumentQt::updateOptimise,
        &TSDocumentQt::updateSave,
        &TSDocumentQt::updateSaveAs,
        &TSDocumentQt::updateSaveReport,
        &TSDocumentQt::updateShowOverview,
        &TSDocumentQt::updateShowColourInformation,
        &TSDocumentQt::updateShowFontInformation,
        &TSDocumentQt::updateShowImageInformation,
        &TSDocumentQt::updateShowMoreInformation,
        &TSDocumentQt::updateExpandAllLists,
        &TSDocumentQt::updateCollapseAllLists,
        &TSDocumentQt::updatePreviousPage,
    };
    using Show = void (TSDocumentQt::*)();
    const Show shows[] = {&TSDocumentQt::showOverview, &TSDocumentQt::showColourInformation,
                          &TSDocumentQt::showFontInformation, &TSDocumentQt::showImageInformation,
                          &TSDocumentQt::showMoreInformation};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sending = row.sending;
        open();
        ASSERT_TRUE(window);
        if (row.fixed)
            document->fixReport.add_string(ustring("fixedMedia"), ustring("/nowhere/fixed.pdf"));
        go(row.path);
        if (row.problem != nullptr)
            addProblem(document->checkReport, row.problem);
        if (row.inspectorTab >= 0)
            (window->*shows[row.inspectorTab])();
        showTab(row.tab);
        ASSERT_EQ(window->currentTabKind(), row.tab);
        std::string text;
        for (Update update : updates) {
            QAction action(nullptr);
            action.setCheckable(true);
            action.setEnabled(true);
            action.setChecked(false);
            (window->*update)(&action);
            if (!text.empty())
                text += " | ";
            text += action.text().toStdString() + (action.isEnabled() ? "+" : "-") +
                    (action.isChecked() ? "*" : "");
        }
        EXPECT_EQ(text, row.expected);
        delete window.data();
    }
}

// The retry box keeps the window open until it is answered; only "Retry"
// starts the upload again. The message is shown as the controller gave it.
TEST_F(DocumentCommands, RetryBoxKeepsTheWindowOpenAndRetriesOnlyOnRetry) {
    holdDispatcher();
    struct Case {
        const char* name;
        bool retryPossible;
        const char* buttons; // the box's buttons, the default one marked *
        int answer;          // 0 Retry, 1 the standard button, 2 Escape
        bool sends;
    };
    const Case cases[] = {
        {"Retry", true, "Retry, Cancel*", 0, true},
        {"Cancel", true, "Retry, Cancel*", 1, false},
        {"Escape", true, "Retry, Cancel*", 2, false},
        {"Ok when no retry is possible", false, "OK*", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        ASSERT_TRUE(window);
        window->showWindow();
        go({4, 9, 15});
        window->askRetryUpload(ustring("The page store refused the file."), c.retryPossible);
        auto* box = window->findChild<QMessageBox*>(QStringLiteral("retryUploadBox"));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->informativeText(), QStringLiteral("The page store refused the file."));
        std::string buttons;
        for (QAbstractButton* button : box->buttons()) {
            if (!buttons.empty())
                buttons += ", ";
            buttons += button->text().toStdString();
            if (button == box->defaultButton())
                buttons += "*";
        }
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_TRUE(window->modalBoxIsOpen());
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());

        if (c.answer == 0) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral("Retry"))
                    button->click();
        } else if (c.answer == 1) {
            box->defaultButton()->click();
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->modalBoxIsOpen());
        const std::shared_ptr<TSAsyncJob> job = window->currentJob();
        EXPECT_EQ(job ? jobKind(job.get()) : std::string("none"), c.sends ? "send" : "none");
        EXPECT_EQ(document->state(), c.sends ? kStateUploading : kStateReady);
        if (!c.sends) {
            EXPECT_TRUE(window->close());
            EXPECT_TRUE(pumpUntil([&] { return window.isNull(); }));
        }
        delete window.data();
        pumpUntil([] { return TSDocument::liveDocumentCount() == 0; });
    }
}

// The deferred confirmation comes later, and only to a window that is
// still open and whose document still waits for a PDF: a window closed (as
// the user closes it, or its sub-window) asks nothing, also when it is only
// hidden until its running job ends.
TEST_F(DocumentCommands, DeferredConfirmationOnlyForAnOpenWindowInState5) {
    enum Close { kOpen, kClose, kCloseWindow };
    struct Case {
        const char* name;
        Close close;
        bool jobRuns;           // a job of the window runs when it closes
        std::vector<int> after; // the states gone through after the posting
        std::size_t boxes;
    };
    const Case cases[] = {
        {"open in 5", kOpen, false, {}, 1},
        {"in another state by then", kOpen, false, {4}, 0},
        {"closed", kClose, false, {}, 0},
        {"closed through its sub-window's command", kCloseWindow, false, {}, 0},
        {"closed while its job runs", kClose, true, {}, 0},
        {"closed through the command while its job runs", kCloseWindow, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        gate->store(false);
        open(true);
        ASSERT_TRUE(window);
        window->showWindow();
        go({5});
        std::shared_ptr<GateJob> job;
        if (c.jobRuns) {
            job = std::make_shared<GateJob>(
                document->completionFor([](TSDocument&, TSAsyncJob*) {}), gate);
            window->runJob(job);
            ASSERT_TRUE(pumpUntil([&] { return job->started.load(); }));
        }
        window->postDeferred();
        QCoreApplication::processEvents();
        EXPECT_TRUE(log.empty()) << "the confirmation came at once";
        go(c.after);
        if (c.close == kClose)
            EXPECT_EQ(window->close(), !c.jobRuns);
        else if (c.close == kCloseWindow)
            window->closeWindow();
        if (c.jobRuns) {
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->closePending());
        } else if (c.close != kOpen) {
            EXPECT_TRUE(pumpUntil([&] { return window.isNull(); }));
        }
        serveCallsWithin(1000);
        EXPECT_EQ(log.size(), c.boxes) << joinedLog();
        gate->store(true);
        if (c.close == kOpen)
            delete window.data();
        EXPECT_TRUE(
            pumpUntil([&] { return window.isNull() && TSDocument::liveDocumentCount() == 0; }));
    }
}

// The accept folder: the preference when it is a folder; otherwise the box,
// and after "Choose a folder..." the folder chosen, which the preference
// then keeps. Cancel leaves the preference's value, which the controller
// takes as a cancel.
TEST_F(DocumentCommands, AcceptFolderFromThePreferenceOrTheUser) {
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const std::string kept = folders.filePath(QStringLiteral("kept")).toStdString();
    const std::string chosen = folders.filePath(QStringLiteral("chosen")).toStdString();
    const std::string missing = folders.filePath(QStringLiteral("missing")).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(kept)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(chosen)));
    struct Case {
        const char* name;
        std::string preference;
        const char* answer;
        QStringList picked;
        const char* asked;
        std::string folder;
        std::string preferenceAfter;
    };
    const Case cases[] = {
        {"an existing folder", kept, "Cancel", {}, "", kept, kept},
        {"missing, cancelled", missing, "Cancel", {}, "box Accept Folder", missing, missing},
        {"missing, a folder chosen",
         missing,
         "Choose a folder...",
         {QString::fromStdString(chosen)},
         "box Accept Folder, file",
         chosen,
         chosen},
        {"missing, the choice cancelled",
         missing,
         "Choose a folder...",
         {},
         "box Accept Folder, file",
         "",
         missing},
        {"unset, a folder chosen",
         "",
         "Choose a folder...",
         {QString::fromStdString(chosen)},
         "box Accept Folder, file",
         chosen,
         chosen},
    };
    open();
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSPreferences::instance().setValue(ustring("AcceptFolder"), ustring(c.preference));
        boxAnswer = QString::fromLatin1(c.answer);
        fileAnswer = c.picked;
        log.clear();
        UFileSpecCore folder(ustring("/somewhere/else"));
        window->chooseAcceptFolder(folder);
        EXPECT_EQ(joinedLog(), c.asked);
        EXPECT_EQ(folder.path_text().str(), c.folder);
        EXPECT_EQ(TSPreferences::read(ustring("AcceptFolder")).str(), c.preferenceAfter);
    }
}

// With the QA flag set, the test-case name is asked with "TS-" preset; a
// cancelled question gives no name.
TEST_F(DocumentCommands, TestCaseNameWithTheQAFlag) {
    open();
    ASSERT_TRUE(window);
    setQAMode(true);
    std::string asked;
    bool accept = true;
    ModalDialogRunner previous = setModalDialogRunner([&](QDialog& dialog) {
        auto* input = qobject_cast<QInputDialog*>(&dialog);
        if (input == nullptr)
            return int(QDialog::Rejected);
        asked = (input->windowTitle() + "|" + input->labelText() + "|" + input->textValue())
                    .toStdString();
        EXPECT_EQ(input->textEchoMode(), QLineEdit::Normal);
        input->setTextValue(input->textValue() + QStringLiteral("42"));
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    ustring name("left over");
    window->askTestCaseName(name);
    EXPECT_EQ(asked, "Test Case|Enter a Name|TS-");
    EXPECT_EQ(name.str(), "TS-42");
    accept = false;
    window->askTestCaseName(name);
    EXPECT_TRUE(name.empty());
    setQAMode(false);
    asked.clear();
    name = ustring("left over");
    window->askTestCaseName(name);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(name.empty());
    setModalDialogRunner(std::move(previous));
}

// The password question empties the document's password and does not
// wait; a given password is the document's and starts a check, a
// cancelled one starts nothing.
TEST_F(DocumentCommands, PasswordQuestionStartsTheCheck) {
    holdDispatcher();
    for (bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "cancelled");
        open();
        ASSERT_TRUE(window);
        go({4, 9, 12});
        document->documentPassword = ustring("old");
        window->askDocumentPassword();
        EXPECT_TRUE(document->documentPassword.empty());
        QPointer<QInputDialog> dialog =
            window->findChild<QInputDialog*>(QStringLiteral("passwordDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        dialog->setTextValue(QStringLiteral("secret"));
        // The password goes into no log record and no saved state.
        std::ostringstream logged;
        std::ostream* previousSink = tsu::g_logger.redirect_sink_for_testing(&logged);
        if (given)
            dialog->accept();
        else
            dialog->reject();
        tsu::g_logger.redirect_sink_for_testing(previousSink);
        if (given) {
            EXPECT_FALSE(logged.str().empty())
                << "the check logged nothing: the capture is not the log";
        }
        EXPECT_EQ(logged.str().find("secret"), std::string::npos) << logged.str();
        EXPECT_FALSE(window->saveExtraState().contains(QStringLiteral("secret")));
        EXPECT_EQ(document->documentPassword.str(), given ? "secret" : "");
        const std::shared_ptr<TSAsyncJob> job = window->currentJob();
        EXPECT_EQ(job ? jobKind(job.get()) : std::string("none"), given ? "check" : "none");
        EXPECT_EQ(document->state(), given ? kStateChecking : kStateFaults);
        EXPECT_TRUE(pumpUntil([&] { return dialog.isNull(); }));
        delete window.data();
    }
}

// A progress report (0, n) brings the window forward inside the document
// area: its sub-window restored and made the active one.
TEST_F(DocumentCommands, ProgressStartRaisesTheSubWindow) {
    auto* area = new QMdiArea();
    area->resize(900, 700);
    area->show();
    open();
    ASSERT_TRUE(window);
    QPointer<TSDocumentQt> first = window;
    QMdiSubWindow* firstSub = area->addSubWindow(first);
    firstSub->show();
    open();
    ASSERT_TRUE(window);
    QMdiSubWindow* secondSub = area->addSubWindow(window);
    secondSub->show();
    QApplication::setActiveWindow(area);
    firstSub->showMinimized();
    area->setActiveSubWindow(secondSub);
    QCoreApplication::processEvents();
    ASSERT_TRUE(firstSub->isMinimized());
    ASSERT_EQ(area->activeSubWindow(), secondSub);

    emit first->job_progress_fromThread(0, 3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(firstSub->isMinimized());
    EXPECT_EQ(area->activeSubWindow(), firstSub);
    EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), firstSub);
    delete first.data();
    delete window.data();
    delete area;
}

// Escape on each question box answers as its Cancel does.
TEST_F(DocumentCommands, EscapeAnswersTheQuestionsAsCancel) {
    open();
    ASSERT_TRUE(window);
    std::vector<int> escaped; // the standard button Escape clicked
    MessageBoxAnswerer previous = setMessageBoxAnswerer([&escaped](QMessageBox& box) {
        box.show();
        QTest::keyClick(&box, Qt::Key_Escape);
        QAbstractButton* clicked = box.clickedButton();
        escaped.push_back(clicked != nullptr ? int(box.standardButton(clicked)) : -1);
        return escaped.back();
    });
    EXPECT_FALSE(window->askReplaceAccepted());
    EXPECT_EQ(window->askExportWrongSize(), TSDocumentInterface::kCancelExport);
    EXPECT_FALSE(window->reportDestinationGroups(3));
    EXPECT_EQ(escaped, std::vector<int>(3, int(QMessageBox::Cancel)));
    setMessageBoxAnswerer(std::move(previous));
}

} // namespace document_commands_test
