// The document window over a real document: what it shows in each state
// and on each tab, the jobs it runs (never waiting for one on the GUI
// thread), the soft-proof connection, the saved extra state, the form that
// cannot be loaded, the hard proof's failure and the answers of its boxes.
// Offscreen, with plain widgets in place of the form's web views.
#include "documentWindow/TSDocumentQt.h"

#include "run_program.h"
#include "window_test_support.h"

#include "APDFLAPI/HardProof.h"
#include "app/JobDispatcher.h"
#include "app/JobNormalizer.h"
#include "app/TSAsyncJob.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "app/TSNormaliseUploadJobs.h"
#include "utils/file/UserSettings.h"
#include "widgets/AlertsOnce.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/MessageBoxes.h"
#include "widgets/UiResources.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPageSize>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace docwindow;
using namespace windowtest;

namespace {

int problemsOfKind(const umessage& report, const char* kind) {
    int found = 0;
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; report.get_message_ptr(ustring("problems"), i, problem); ++i)
        if (problem && problem->what() == ustring(kind))
            ++found;
    return found;
}

// A job whose body waits for its gate without any interruption point, as a
// long engine step does: only the gate ends it.
class GateJob : public TSAsyncJob {
  public:
    GateJob(Completion completion, std::shared_ptr<std::atomic<bool>> gate)
        : TSAsyncJob(std::move(completion)), mGate(std::move(gate)) {}
    std::atomic<bool> started{false};
    std::atomic<bool> bodyDone{false};
    // When set, the job takes the next number of it when it starts.
    std::atomic<int>* counter = nullptr;
    std::atomic<int> startedAs{0};

  protected:
    void do_run() override {
        if (counter != nullptr)
            startedAs = ++*counter;
        started = true;
        for (int i = 0; i < 60000 && !mGate->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bodyDone = true;
    }

  private:
    std::shared_ptr<std::atomic<bool>> mGate;
};

// A normaliser that makes no PDF and gives the reason it was made with.
class FailingNormalizer : public AJobNormalizer {
  public:
    explicit FailingNormalizer(std::string reason) { mFailureReason = std::move(reason); }
    int Normalize() override { return -1; }
};

// Answers every message box with the button whose text is `answer` (none:
// no button, as Escape on a box without escape button), recording texts.
class BoxAnswers {
  public:
    BoxAnswers() {
        mPrevious = setMessageBoxAnswerer([this](QMessageBox& box) {
            texts.push_back((box.text() + "|" + box.informativeText()).toStdString());
            if (tick && box.checkBox() != nullptr)
                box.checkBox()->setChecked(true);
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == answer) {
                    button->click();
                    return box.standardButton(button) != QMessageBox::NoButton
                               ? int(box.standardButton(button))
                               : 0;
                }
            }
            return int(QMessageBox::Cancel);
        });
    }
    ~BoxAnswers() { setMessageBoxAnswerer(std::move(mPrevious)); }
    std::vector<std::string> texts;
    QString answer;
    bool tick = false;

  private:
    MessageBoxAnswerer mPrevious;
};

} // namespace

class DocumentWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        UserSettings::set_store_root(UFileSpecCore(ustring(settings.path().toUtf8().constData())));
        UserSettings::set_identity("Tests", "DocumentWindowTests");
        TSDocumentQt::setRealWebViews(false);
        mPreviousFactory = setDocumentViewFactory([this](TSDocument& d) -> TSDocumentInterface* {
            return TSDocumentQt::loadForm(d, &failure);
        });
        TSDocumentQt::setSendingUserSource([this] { return sending; });
        dispatcher = std::make_unique<JobDispatcher>(2);
        gate = std::make_shared<std::atomic<bool>>(false);
    }
    void TearDown() override {
        gate->store(true);
        delete window.data();
        pumpUntil([] { return TSDocument::liveDocumentCount() == 0; });
        dispatcher.reset();
        TSDocumentQt::setSendingUserSource(nullptr);
        TSDocumentQt::setPrintDialogMaker(nullptr);
        TSDocumentQt::setProofOutputFolder(QString());
        setDocumentViewFactory(std::move(mPreviousFactory));
        resetAlertsShownOnce();
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
    }

    TSDocumentQt& open() {
        document = new TSDocument(nullptr);
        window = dynamic_cast<TSDocumentQt*>(document->view);
        EXPECT_TRUE(window) << failure;
        return *window;
    }
    void go(std::initializer_list<int> states) {
        for (int s : states)
            document->setState(s);
    }
    void giveDestination() {
        document->effectiveProfile = WEffectiveProfileT(std::make_shared<umessage>(fromJson(
            R"({"destinations":[{"publisher":["P","Harbour"],"publication":["Q","Living"],)"
            R"("section":["S","Back"]}]})")));
    }
    std::shared_ptr<GateJob> gateJob(int* calls, bool* sawNull = nullptr) {
        return std::make_shared<GateJob>(
            document->completionFor([calls, sawNull](TSDocument& d, TSAsyncJob* j) {
                ++*calls;
                if (sawNull != nullptr)
                    *sawNull = j == nullptr;
                d.onCheckFinished(j);
            }),
            gate);
    }

    // "1, 2(off), 4": the tabs' kinds and enabled flags.
    std::string tabsText() const {
        std::string text;
        const std::vector<int>& kinds = window->tabKindList();
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (!text.empty())
                text += ", ";
            text += std::to_string(kinds[i]);
            if (!window->tabWidget()->isTabEnabled(static_cast<int>(i)))
                text += "(off)";
        }
        return text;
    }
    // "Accept, Accept As...(off)": the button box as the user sees it.
    std::string buttonsText() const {
        std::string text;
        for (QAbstractButton* button : window->buttons()->buttons()) {
            if (!text.empty())
                text += ", ";
            text += button->text().toStdString();
            if (!button->isEnabled())
                text += "(off)";
        }
        return text;
    }
    void showTab(int kind) {
        const std::vector<int>& kinds = window->tabKindList();
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == kind)
                window->tabWidget()->setCurrentIndex(static_cast<int>(i));
    }

    QTemporaryDir settings;
    std::unique_ptr<JobDispatcher> dispatcher;
    std::shared_ptr<std::atomic<bool>> gate;
    TSDocument* document = nullptr;
    QPointer<TSDocumentQt> window;
    std::string failure;
    bool sending = false;

  private:
    DocumentViewFactory mPreviousFactory;
};

// Every state the window follows, reached as the job's flow reaches it:
// the inspectors it holds, the tab made current, which tabs are enabled,
// and the buttons on each enabled tab (accepting user, one destination,
// legal name).
TEST_F(DocumentWindowTest, StatesAndTabsAgainstTheTable) {
    struct Row {
        const char* name;
        std::vector<int> path;
        bool fixReport; // the fix left a report
        const char* views;
        int current;
        const char* tabs;
        std::map<int, const char*> buttons;
    };
    const char* const kDelivery = "Accept, Accept As..., SoftProof, Print Proof";
    const char* const kDeliveryOff =
        "Accept(off), Accept As...(off), SoftProof(off), Print Proof(off)";
    const Row rows[] = {
        {"1 plug-in details", {1}, false, "", 1, "1", {{1, "Create Layout"}}},
        {"2 layout details", {2}, false, "", 1, "1", {{1, "Export, Save"}}},
        {"4 opened", {4}, false, "I", 1, "1, 2(off)", {{1, "Check"}}},
        {"5 ticket only", {5}, false, "", 1, "1", {{1, "Use Ticket..."}}},
        {"7 distilling", {6, 7}, false, "I", 2, "1(off), 2", {{2, "Cancel"}}},
        {"8 distilling failed", {6, 7, 8}, false, "I", 2, "1, 2", {{1, "Recheck"}, {2, ""}}},
        {"9 checking", {4, 9}, false, "I", 2, "1(off), 2", {{2, "Cancel"}}},
        {"10 needs fixing", {4, 9, 10}, false, "I", 2, "1, 2", {{1, "Recheck"}, {2, "Optimise"}}},
        {"11 fixing", {4, 9, 10, 11}, false, "IF", 4, "1(off), 2(off), 4", {{4, "Cancel"}}},
        {"12 faults after a fix",
         {4, 9, 10, 11, 12},
         true,
         "IF",
         4,
         "1, 2, 4",
         {{1, "Recheck"}, {2, "Optimise(off)"}, {4, kDeliveryOff}}},
        {"12 faults after a check", {4, 9, 12}, false, "I", 2, "1, 2", {{2, "Optimise(off)"}}},
        {"13 engine error", {4, 9, 13}, false, "I", 2, "1, 2", {{1, "Recheck"}, {2, ""}}},
        {"14 needs soft proof", {4, 9, 14}, false, "I", 2, "1, 2", {{2, "SoftProof, Print Proof"}}},
        {"15 ready after a check",
         {4, 9, 15},
         false,
         "I",
         2,
         "1, 2",
         {{1, "Recheck"}, {2, kDelivery}}},
        {"15 ready after a fix",
         {4, 9, 10, 11, 15},
         true,
         "IF",
         4,
         "1, 2, 4",
         {{2, "Show Optimised"}, {4, kDelivery}}},
        {"15 after a fix without report",
         {4, 9, 10, 11, 15},
         false,
         "I",
         2,
         "1, 2",
         {{2, kDelivery}}},
        {"14 after a fix",
         {4, 9, 10, 11, 14},
         true,
         "IF",
         4,
         "1, 2, 4",
         {{4, "SoftProof, Print Proof"}}},
        {"16 post-processing", {4, 9, 15, 16}, false, "I", 2, "1(off), 2", {{2, "Cancel"}}},
        {"17 copying", {4, 9, 15, 17}, false, "I", 2, "1(off), 2", {{2, "Cancel"}}},
        {"18 uploading after a fix",
         {4, 9, 10, 11, 15, 18},
         true,
         "IF",
         4,
         "1(off), 2(off), 4",
         {{4, "Cancel"}}},
        {"17 copying after a fix",
         {4, 9, 10, 11, 15, 17},
         true,
         "IF",
         4,
         "1(off), 2(off), 4",
         {{4, "Cancel"}}},
        {"a state past the last", {4, 20}, false, "I", 1, "1, 2", {{1, "Recheck"}, {2, ""}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open();
        ASSERT_TRUE(window);
        giveDestination();
        if (row.fixReport)
            document->fixReport.add_string(ustring("fixedMedia"), ustring("/nowhere/fixed.pdf"));
        for (int state : row.path)
            document->setState(state);
        std::string views;
        if (window->originalView())
            views += "I";
        if (window->optimisedView())
            views += "F";
        EXPECT_EQ(views, row.views);
        EXPECT_EQ(window->currentTabKind(), row.current);
        EXPECT_EQ(tabsText(), row.tabs);
        // The inspectors' tabs are named for their file.
        for (std::size_t i = 1; i < window->tabKindList().size(); ++i)
            EXPECT_EQ(window->tabWidget()->tabText(static_cast<int>(i)).toStdString(),
                      window->tabKindList()[i] == 2 ? "Original" : "Optimised");
        EXPECT_EQ(buttonsText(), row.buttons.at(row.current)) << "on the current tab";
        for (const auto& [kind, expected] : row.buttons) {
            showTab(kind);
            EXPECT_EQ(buttonsText(), expected) << "on tab " << kind;
        }
        delete window.data();
    }
}

// Send/Accept and their "As..." variants by user, destinations and name.
TEST_F(DocumentWindowTest, DeliveryButtonsFollowUserDestinationsAndName) {
    struct Case {
        bool sending;
        bool destinations;
        bool legal;
        const char* buttons;
    };
    const Case cases[] = {
        {true, true, true, "Send, Send As..., SoftProof, Print Proof"},
        {true, false, true, "Send(off), Send As...(off), SoftProof, Print Proof"},
        {true, true, false, "Send(off), Send As..., SoftProof, Print Proof"},
        {false, false, true, "Accept, Accept As..., SoftProof, Print Proof"},
        {false, true, false, "Accept(off), Accept As..., SoftProof, Print Proof"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        sending = c.sending;
        open();
        ASSERT_TRUE(window);
        if (c.destinations)
            giveDestination();
        if (!c.legal)
            addProblem(document->checkReport, "IllegalFilename");
        go({4, 9, 15});
        EXPECT_EQ(buttonsText(), c.buttons);
        delete window.data();
    }
}

// States 3, 6 and 19 change nothing: no tab switch, no enabling, no buttons.
TEST_F(DocumentWindowTest, StatesThatChangeNothing) {
    for (int quiet : {3, 6, 19}) {
        SCOPED_TRACE(quiet);
        open();
        ASSERT_TRUE(window);
        go({4, 9, 10});
        showTab(kTicketTab);
        const std::string tabs = tabsText();
        const std::string buttons = buttonsText();
        go({quiet});
        EXPECT_EQ(window->currentTabKind(), kTicketTab);
        EXPECT_EQ(tabsText(), tabs);
        EXPECT_EQ(buttonsText(), buttons);
        delete window.data();
    }
}

// The fixed file's inspector starts with the input inspector's splitters,
// and the saved extra state reads back; an unreadable text gives defaults.
TEST_F(DocumentWindowTest, InspectorStateCarriedAndSaved) {
    open();
    ASSERT_TRUE(window);
    window->resize(1100, 760);
    window->showWindow();
    go({4, 9, 10});
    ASSERT_TRUE(window->originalView());
    // The user moved the input inspector's splitters.
    for (QSplitter* splitter : window->originalView()->findChildren<QSplitter*>()) {
        const int total =
            splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
        QList<int> sizes;
        for (int i = 0; i < splitter->count(); ++i)
            sizes << (i == 0 ? total / 5
                             : (total - total / 5) / std::max(1, splitter->count() - 1));
        splitter->setSizes(sizes);
    }
    QCoreApplication::processEvents();
    go({11});
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->originalView() && window->optimisedView());
    umessage original;
    umessage optimised;
    PDFInspectorView::saveExtraState(window->originalView(), original);
    PDFInspectorView::saveExtraState(window->optimisedView(), optimised);
    EXPECT_FALSE(original.empty());
    std::ostringstream a;
    std::ostringstream b;
    original.write(a);
    optimised.write(b);
    EXPECT_EQ(a.str(), b.str());

    const QString saved = window->saveExtraState();
    EXPECT_TRUE(saved.contains("\"lookup\"") && saved.contains("\"mediaInspector\""))
        << saved.toStdString();
    go({5});
    EXPECT_FALSE(window->originalView());
    window->loadExtraState(QStringLiteral("{\"lookup\": [1, 2"));
    EXPECT_TRUE(window->inspectorExtraState().empty());
    window->loadExtraState(saved);
    EXPECT_EQ(window->saveExtraState(), saved);
}

// Cancel never waits for the job: the window says "Cancelling" while the
// body still runs, and the document hears of the end once, as a cancel.
TEST_F(DocumentWindowTest, CancelDoesNotWaitForTheJob) {
    open();
    ASSERT_TRUE(window);
    go({4, 9});
    int calls = 0;
    bool sawNull = false;
    auto job = gateJob(&calls, &sawNull);
    window->runJob(job);
    ASSERT_TRUE(pumpUntil([&] { return job->started.load(); }));
    QPushButton* cancel = window->buttonOfKind(kCancelButton);
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_FALSE(job->bodyDone.load()) << "the GUI thread waited for the job";
    EXPECT_TRUE(window->cancelling());
    EXPECT_EQ(buttonsText(), "Cancelling(off)");
    EXPECT_EQ(calls, 0);

    gate->store(true);
    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    pumpUntil([&] { return buttonsText() != "Cancelling(off)"; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sawNull);
    EXPECT_EQ(document->state(), kStateOpened);
    EXPECT_FALSE(window->currentJob());
    EXPECT_EQ(buttonsText(), "Check");
}

// A job queued behind others is cancelled at once, with its completion.
TEST_F(DocumentWindowTest, CancelOfAQueuedJobEndsItAtOnce) {
    auto blockers = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::shared_ptr<worker::LambdaJob>> busy;
    for (int i = 0; i < 2; ++i) {
        busy.push_back(std::make_shared<worker::LambdaJob>(
            [blockers] {
                for (int n = 0; n < 60000 && !blockers->load(); ++n)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            nullptr));
        dispatcher->post(busy.back());
    }
    open();
    ASSERT_TRUE(window);
    go({4, 9});
    int calls = 0;
    auto job = gateJob(&calls);
    window->runJob(job);
    window->buttonOfKind(kCancelButton)->click();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(job->started.load());
    EXPECT_EQ(document->state(), kStateOpened);
    blockers->store(true);
}

// A job replaced by a new one stops without its completion and, when it
// ends, leaves the new job and its progress alone: one completion in all.
TEST_F(DocumentWindowTest, ReplacedJobEndsQuietly) {
    open();
    ASSERT_TRUE(window);
    go({4, 9});
    int firstCalls = 0;
    auto first = gateJob(&firstCalls);
    window->runJob(first);
    ASSERT_TRUE(pumpUntil([&] { return first->started.load(); }));

    auto secondGate = std::make_shared<std::atomic<bool>>(false);
    int secondCalls = 0;
    auto second = std::make_shared<GateJob>(
        document->completionFor([&secondCalls](TSDocument& d, TSAsyncJob* j) {
            ++secondCalls;
            d.onCheckFinished(j);
        }),
        secondGate);
    window->runJob(second);
    EXPECT_FALSE(first->bodyDone.load()) << "the GUI thread waited for the replaced job";

    gate->store(true);
    ASSERT_TRUE(pumpUntil([&] { return first->ended(); }));
    EXPECT_EQ(window->currentJob(), second);
    EXPECT_EQ(buttonsText(), "Cancel");
    EXPECT_EQ(firstCalls, 0);

    secondGate->store(true);
    ASSERT_TRUE(pumpUntil([&] { return secondCalls > 0; }));
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_FALSE(window->currentJob());
}

// Closing while a job runs hides the window; it goes, with its document,
// when the job has ended. Destroying it with a running job does not wait.
TEST_F(DocumentWindowTest, CloseAndDestroyDoNotWaitForTheJob) {
    const std::size_t before = TSDocument::liveDocumentCount();
    open();
    ASSERT_TRUE(window);
    window->showWindow();
    go({4, 9});
    int calls = 0;
    auto job = gateJob(&calls);
    window->runJob(job);
    ASSERT_TRUE(pumpUntil([&] { return job->started.load(); }));
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(job->bodyDone.load());
    EXPECT_TRUE(window->closePending());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(TSDocument::liveDocumentCount(), before + 1);
    gate->store(true);
    ASSERT_TRUE(pumpUntil([&] { return window.isNull(); }));
    EXPECT_EQ(TSDocument::liveDocumentCount(), before);
    EXPECT_EQ(calls, 1);

    gate->store(false);
    open();
    ASSERT_TRUE(window);
    go({4, 9});
    int laterCalls = 0;
    auto later = gateJob(&laterCalls);
    window->runJob(later);
    ASSERT_TRUE(pumpUntil([&] { return later->started.load(); }));
    delete window.data();
    EXPECT_FALSE(later->bodyDone.load());
    EXPECT_EQ(TSDocument::liveDocumentCount(), before);
    gate->store(true);
    ASSERT_TRUE(pumpUntil([&] { return later->ended(); }));
    EXPECT_EQ(laterCalls, 0);
}

// Two soft-proof sessions of one view report each result once.
TEST_F(DocumentWindowTest, SoftProofConnectsOncePerView) {
    open();
    ASSERT_TRUE(window);
    addProblem(document->checkReport, "NeedsSoftProof");
    addProblem(document->checkReport, "NeedsSoftProof");
    go({4, 9, 14});
    ASSERT_TRUE(window->originalView());
    EXPECT_TRUE(window->runSoftProof(std::make_shared<umessage>()));
    EXPECT_TRUE(window->runSoftProof(std::make_shared<umessage>()));
    umessage result = fromJson(R"({"accepted":true})");
    window->originalView()->softProofFinished(result);
    EXPECT_EQ(problemsOfKind(document->checkReport, "NeedsSoftProof"), 1);
    EXPECT_EQ(document->state(), kStateReady);
}

// A form that is missing or is no document window fails the window with
// its reason; the program's factory tells the user and makes no view.
TEST_F(DocumentWindowTest, FormThatCannotBeLoaded) {
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    setUiResourcesFolder(resources.path());
    TSDocument bare(nullptr);
    std::string why;
    EXPECT_EQ(TSDocumentQt::loadForm(bare, &why), nullptr);
    EXPECT_NE(why.find("TSDocument.ui"), std::string::npos) << why;

    QFile damaged(resources.filePath("TSDocument.ui"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<ui version=\"4.0\"><widget class=\"QWidget\" name=\"x\"/></ui>");
    damaged.close();
    why.clear();
    EXPECT_EQ(TSDocumentQt::loadForm(bare, &why), nullptr);
    EXPECT_NE(why.find("TSDocument.ui"), std::string::npos) << why;

    installDocumentWindows();
    {
        TSDocument windowless(nullptr);
        EXPECT_EQ(windowless.view, nullptr);
    }
    QMessageBox* shown = nullptr;
    pumpUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                shown = box;
        return shown != nullptr;
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->informativeText().contains("TSDocument.ui"));
    shown->close();
    setUiResourcesFolder(QString());
}

// A hard proof that fails says why; a cancelled print dialog says nothing.
// The dialog offers one page from "Original".
TEST_F(DocumentWindowTest, FailedProofShowsItsReason) {
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    TSDocumentQt::setProofOutputFolder(output.path());
    int lastPage = 0;
    bool go14 = false;
    TSDocumentQt::setPrintDialogMaker([&]() -> std::unique_ptr<printServiceUtils::PrintDialog> {
        return std::make_unique<printServiceUtils::FixedPrintDialog>(&lastPage, go14);
    });
    open();
    ASSERT_TRUE(window);
    go({4, 9, 14});
    document->mediaFile = UFileSpecCore(ustring(output.filePath("missing.pdf").toStdString()));
    BoxAnswers boxes;
    boxes.answer = QStringLiteral("OK");

    window->on_proofButton_clicked();
    EXPECT_EQ(lastPage, 1);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(window->lastProofFailure().isEmpty());

    go14 = true;
    window->on_proofButton_clicked();
    EXPECT_FALSE(window->lastProofFailure().isEmpty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(window->lastProofFailure().toStdString()), std::string::npos)
        << boxes.texts[0];
    // The header page is gone after the proof.
    EXPECT_TRUE(QDir(output.path()).entryList(QDir::Files).isEmpty());
}

// The print dialog as it is left after "Print to File (PDF)", the only
// choice where no print server runs: no printer name, the chosen file and
// paper.
class PrintToFileDialog : public printServiceUtils::PrintDialog {
  public:
    explicit PrintToFileDialog(QString file) : mFile(std::move(file)) {}
    bool choose(int, printServiceUtils::PrintChoice& outChoice) override {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(QString());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(mFile);
        printer.setPageSize(QPageSize(QPageSize::A5));
        outChoice = printServiceUtils::readPrintChoice(printer);
        return true;
    }

  private:
    QString mFile;
};

// Printed to a file, the proof goes into the file the dialog chose, on the
// paper chosen there.
TEST_F(DocumentWindowTest, ProofPrintedToAFileGoesIntoTheChosenFile) {
    const QString ad = QStringLiteral(TS_SAMPLES_DIR "/sample-ad.pdf");
    ASSERT_TRUE(QFileInfo::exists(ad)) << "the samples are built with the tests";
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const QString chosen = output.filePath(QStringLiteral("my proof.pdf"));
    TSDocumentQt::setPrintDialogMaker([&]() -> std::unique_ptr<printServiceUtils::PrintDialog> {
        return std::make_unique<PrintToFileDialog>(chosen);
    });
    open();
    ASSERT_TRUE(window);
    go({4, 9, 14});
    document->mediaFile = UFileSpecCore(ustring(ad.toStdString()));
    BoxAnswers boxes;
    window->on_proofButton_clicked();
    EXPECT_TRUE(window->lastProofFailure().isEmpty()) << window->lastProofFailure().toStdString();
    EXPECT_TRUE(boxes.texts.empty());
    ASSERT_TRUE(QFileInfo::exists(chosen));
    const auto info = pdfroundtrip::RunProgram({"pdfinfo", chosen.toStdString()});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("419 x 595 pts"), std::string::npos) << info.output;
}

// A PostScript file that gave no PDF: the Original tab says so, with the
// converter's reason, where the zoom text stands, and shows no preview
// tools; the next check brings tools and zoom text back.
TEST_F(DocumentWindowTest, FailedConversionSaysWhyInTheWindow) {
    struct Case {
        const char* name;
        std::string reason;
        QString shown;
    } cases[] = {
        {"with a reason", "/undefined in foo",
         "No PDF was made from the PostScript file: /undefined in foo"},
        {"without one", "",
         "No PDF was made from the PostScript file: the converter gave no reason"},
    };
    QTemporaryDir exportFolder;
    ASSERT_TRUE(exportFolder.isValid());
    const char* const tools[] = {"pageButton",          "platesBtn", "eyeDropperToolBtn",
                                 "overPrintPreviewBtn", "hideBtn",   "selectToolBtn",
                                 "magToolBtn"};
    struct RestoreNormalizer {
        ~RestoreNormalizer() { setJobNormalizerFactory({}); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setJobNormalizerFactory([&c](const PluginData&, const UFileSpecCore&,
                                     const WEffectiveProfileT&) -> std::unique_ptr<AJobNormalizer> {
            return std::make_unique<FailingNormalizer>(c.reason);
        });
        open();
        ASSERT_TRUE(window);
        go({6, 7});
        PluginData data;
        data.tempFolder = UFileSpecCore(ustring(exportFolder.path().toStdString()));
        window->runJob(std::make_shared<TSPreprocessMediaJob>(
            document->completionFor([](TSDocument& d, TSAsyncJob* j) { d.onDistilFinished(j); }),
            data, document->effectiveProfile));
        ASSERT_TRUE(pumpUntil([&] { return document->state() == kStateDistilFailed; }));
        pumpUntil([&] { return !window->currentJob(); });

        ASSERT_EQ(window->currentTabKind(), 2);
        PDFInspectorView* view = window->originalView();
        ASSERT_NE(view, nullptr);
        auto* label = view->findChild<QLabel*>("scaleLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_EQ(label->toolTip(), c.shown);
        EXPECT_TRUE(label->isVisibleTo(view));
        EXPECT_FALSE(view->findChild<QProgressBar*>("progressBar")->isVisibleTo(view));
        for (const char* tool : tools)
            EXPECT_FALSE(view->findChild<QToolButton*>(tool)->isVisibleTo(view)) << tool;

        // A check of another file shows the tools again, and no failure.
        go({9, 15});
        EXPECT_NE(label->text(), c.shown);
        EXPECT_TRUE(label->toolTip().isEmpty());
        for (const char* tool : tools)
            if (std::string(tool) != "pageButton")
                EXPECT_TRUE(view->findChild<QToolButton*>(tool)->isVisibleTo(view)) << tool;
        delete window.data();
    }
}

// The answers of the document's questions, by the button the user picks.
TEST_F(DocumentWindowTest, QuestionAnswers) {
    open();
    ASSERT_TRUE(window);
    BoxAnswers boxes;
    struct Replace {
        const char* answer;
        bool expected;
    };
    for (const Replace& c :
         {Replace{"Replace", true}, Replace{"Cancel", false}, Replace{"", false}}) {
        boxes.answer = QString::fromLatin1(c.answer);
        EXPECT_EQ(window->askReplaceAccepted(), c.expected) << c.answer;
    }
    struct Export {
        const char* answer;
        int expected;
    };
    for (const Export& c :
         {Export{"Save", 1}, Export{"Export", 2}, Export{"Cancel", 3}, Export{"", 3}}) {
        boxes.answer = QString::fromLatin1(c.answer);
        EXPECT_EQ(window->askExportWrongSize(), c.expected) << c.answer;
    }
    boxes.texts.clear();
    boxes.answer = QStringLiteral("Save");
    EXPECT_TRUE(window->reportDestinationGroups(3));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("so 3 destination groups"), std::string::npos);
    boxes.answer = QStringLiteral("Cancel");
    EXPECT_FALSE(window->reportDestinationGroups(3));

    // The page-split warning, remembered: true without a box.
    boxes.texts.clear();
    boxes.answer = QStringLiteral("OK");
    boxes.tick = true;
    EXPECT_TRUE(window->warnPageSplit());
    EXPECT_TRUE(window->warnPageSplit());
    EXPECT_EQ(boxes.texts.size(), 1u);
    // "Do not show again." on one upload notice silences both.
    boxes.texts.clear();
    window->notifyFileSent();
    window->notifyLeftOnHold();
    window->notifyFileSent();
    EXPECT_EQ(boxes.texts.size(), 1u);

    ustring name("left over");
    window->askTestCaseName(name);
    EXPECT_TRUE(name.empty());
}

// The boxes with a short headline over a longer explanation open at least
// 400 pixels wide: the explanation is not squeezed under the headline.
TEST_F(DocumentWindowTest, BoxesOpenAtTheirMinimumWidth) {
    open();
    ASSERT_TRUE(window);
    std::vector<int> widths;
    MessageBoxAnswerer previous = setMessageBoxAnswerer([&widths](QMessageBox& box) {
        box.show();
        widths.push_back(box.width());
        box.hide();
        return int(QMessageBox::Cancel);
    });
    window->askReplaceAccepted();
    setMessageBoxAnswerer(std::move(previous));
    for (bool retry : {true, false}) {
        window->askRetryUpload(ustring("The page store did not answer."), retry);
        auto* box = window->findChild<QMessageBox*>(QStringLiteral("retryUploadBox"));
        ASSERT_TRUE(box);
        widths.push_back(box->width());
        box->button(retry ? QMessageBox::Cancel : QMessageBox::Ok)->click();
        pumpUntil(
            [&] { return !window->findChild<QMessageBox*>(QStringLiteral("retryUploadBox")); });
    }
    ASSERT_EQ(widths.size(), 3u);
    for (int width : widths)
        EXPECT_GE(width, 400);
}

// Ctrl+Backslash exports only in state 2; with nothing to export the box
// says so, and the window refuses to close until the box is gone.
TEST_F(DocumentWindowTest, ExportShortcutAndTheNoJobsBox) {
    BoxAnswers boxes;
    boxes.answer = QStringLiteral("OK");
    open();
    ASSERT_TRUE(window);
    auto* shortcut = window->findChild<QShortcut*>();
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->key(), QKeySequence(QStringLiteral("Ctrl+\\")));
    go({4});
    emit shortcut->activated();
    EXPECT_FALSE(window->findChild<QMessageBox*>(QStringLiteral("noJobsBox")));
    EXPECT_FALSE(window->modalBoxIsOpen());

    delete window.data();
    open();
    // A ticket the editor lets through: the local check settings, no
    // destination.
    umessage ticket = fromJson(R"({"operator":"","destinations":[]})");
    ticket.add_string(ustring("local"), document->localProfileName());
    document->ticket = WTicketT(std::make_shared<umessage>(ticket));
    go({2});
    shortcut = window->findChild<QShortcut*>();
    ASSERT_TRUE(shortcut);
    emit shortcut->activated();
    QMessageBox* box = window->findChild<QMessageBox*>(QStringLiteral("noJobsBox"));
    ASSERT_TRUE(box) << "boxes asked: " << (boxes.texts.empty() ? std::string() : boxes.texts[0]);
    EXPECT_EQ(box->text(), QStringLiteral("There are no jobs to be exported"));
    EXPECT_TRUE(window->modalBoxIsOpen());
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window);
    box->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(window->modalBoxIsOpen());
    EXPECT_TRUE(window->close());
    pumpUntil([&] { return window.isNull(); });
    EXPECT_TRUE(window.isNull());
}

// The report's suggested name comes from the title up to its first '.',
// else "Tessarin_report", with the extension the dialog's filter lists; the
// report is written where the user chose, and the window stays open while
// the dialog is.
TEST_F(DocumentWindowTest, ReportNameAndFile) {
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    QString proposed;
    QString filter;
    FileDialogAnswerer previous = setFileDialogAnswerer([&](const FileDialogRequest& request) {
        proposed = request.path;
        filter = request.filter;
        return QStringList{target.filePath(QFileInfo(request.path).fileName())};
    });
    struct Case {
        const char* title;
        const char* name;
    };
    for (const Case& c : {Case{"Advert.pdf", "Advert"}, Case{"", "Tessarin_report"}}) {
        SCOPED_TRACE(c.name);
        open();
        ASSERT_TRUE(window);
        go({4, 9});
        window->saveReport();
        EXPECT_FALSE(window->modalBoxIsOpen()) << "no report while checking";
        go({15});
        window->setWindowTitle(QString::fromLatin1(c.title));
        window->saveReport();
        EXPECT_TRUE(window->modalBoxIsOpen());
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(pumpUntil([&] { return !window->modalBoxIsOpen(); }));
        EXPECT_EQ(QFileInfo(proposed).fileName(), QString::fromLatin1(c.name) + ".html");
        EXPECT_EQ(filter, QStringLiteral("(*.html)"));
        EXPECT_TRUE(QFileInfo::exists(target.filePath(QString::fromLatin1(c.name) + ".html")));
        delete window.data();
    }
    setFileDialogAnswerer(std::move(previous));
}

// Inside a real document area: choosing a document's sub-window moves its
// queued job to the front; the main window losing and regaining the
// activation reorders nothing. One worker, held busy, so the queue's order
// is the order the jobs start in.
TEST_F(DocumentWindowTest, ChoosingASubWindowMovesItsQueuedJobFirstTheMainWindowNothing) {
    dispatcher.reset();
    dispatcher = std::make_unique<JobDispatcher>(1);
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.show();
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&main);

    // Two documents, each in a sub-window; the second one added is active.
    open();
    ASSERT_TRUE(window);
    go({4, 9});
    TSDocument* firstDocument = document;
    QPointer<TSDocumentQt> first = window;
    QMdiSubWindow* firstSub = area->addSubWindow(first);
    firstSub->show();
    open();
    ASSERT_TRUE(window);
    go({4, 9});
    TSDocument* secondDocument = document;
    QPointer<TSDocumentQt> second = window;
    QMdiSubWindow* secondSub = area->addSubWindow(second);
    secondSub->show();
    ASSERT_EQ(area->activeSubWindow(), secondSub);

    auto hold = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> holding{false};
    dispatcher->post(std::make_shared<worker::LambdaJob>(
        [hold, &holding] {
            holding = true;
            for (int n = 0; n < 60000 && !hold->load(); ++n)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        nullptr));
    ASSERT_TRUE(pumpUntil([&] { return holding.load(); }));

    // Queued: another job, then the first document's, then the second's.
    std::atomic<int> started{0};
    std::atomic<int> otherAt{0};
    dispatcher->post(std::make_shared<worker::LambdaJob>([&] { otherAt = ++started; }, nullptr));
    int firstCalls = 0;
    int secondCalls = 0;
    document = firstDocument;
    const std::shared_ptr<GateJob> firstJob = gateJob(&firstCalls);
    firstJob->counter = &started;
    first->runJob(firstJob);
    document = secondDocument;
    const std::shared_ptr<GateJob> secondJob = gateJob(&secondCalls);
    secondJob->counter = &started;
    second->runJob(secondJob);

    // The user chooses the first document's sub-window.
    area->setActiveSubWindow(firstSub);
    ASSERT_EQ(area->activeSubWindow(), firstSub);
    // The main window loses the activation and gets it back: every
    // document inside it hears of that, none was chosen.
    QApplication::setActiveWindow(&elsewhere);
    QApplication::setActiveWindow(&main);
    QCoreApplication::processEvents();

    gate->store(true);
    hold->store(true);
    ASSERT_TRUE(pumpUntil([&] {
        return otherAt.load() != 0 && firstJob->bodyDone.load() && secondJob->bodyDone.load();
    }));
    EXPECT_EQ(firstJob->startedAs.load(), 1) << "the chosen document's job starts first";
    EXPECT_EQ(otherAt.load(), 2);
    EXPECT_EQ(secondJob->startedAs.load(), 3);
    pumpUntil([&] { return firstCalls > 0 && secondCalls > 0; });
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    delete first.data();
    delete second.data();
}
