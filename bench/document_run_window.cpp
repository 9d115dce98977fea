// document-run --window: the desktop program's document window on files,
// on a display (Xvfb). For each file the real window (TSDocumentQt) opens
// it as document-run does and is driven through its buttons, by clicks on
// the push buttons it shows: Check on an opened document, Optimise when the
// fix did not start by itself, SoftProof (the session's Accept button) on a
// document that needs it, Print Proof (with --proof) and Accept, or Accept
// As... when Accept is greyed or --dialog is given, on a ready one. The
// accept-as dialog runs through the modal-dialog runner and every box
// through the message-box answerer, so nothing waits for a person. Then
// the window is closed as a user closes it.
//
// At every state the window reaches, the buttons it shows (labels, enabled
// flags, order), its enabled tabs and its current tab are compared with the
// state tables of DocumentWindowTables and the tab rules of the state
// table; states that change nothing must leave the buttons as they were.
// The buttons are compared once more whenever the run has settled.
//
// The line of each file is that of document-run (without the sent-file
// fields) plus:
//   window=ok|mismatch:STATE,...   the states where the window differed
//   proof-pages=N                  the pages of the proofs printed (qpdf)
//   proofs=FILE,...|-              the proof files made in --proof DIR
//   stall-ms=N                     the largest lateness of a 10 ms timer
//                                  from the open to the window's end
//   stall-at=PHASE                 what the run was at then ("state N",
//                                  "click LABEL", "open", "close")
//   engine-start-stall-ms=N        the largest lateness while the web engine
//                                  started, before the first window (on a
//                                  display only; the desktop program starts
//                                  it once, when its main window shows)
//   boxes=TEXT|...|-               the boxes and dialogs answered
// The differences themselves go to standard error.
#include "document_run.h"

#include "APDFLAPI/HardProof.h"
#include "app/JobDispatcher.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "desktop/TSApplicationQt.h"
#include "documentWindow/AMAcceptAsDialog.h"
#include "documentWindow/DocumentWindowTables.h"
#include "documentWindow/TSDocumentQt.h"
#include "pdfInspector/PDFInspectorView.h"
#include "peer_page_count.h"
#include "run_program.h"
#include "softproofing/SoftProofSession.h"
#include "utils/string/StringTable.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalDialogRunner.h"
#include "widgets/RenderWorkerStop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace docrun {

namespace {

namespace fs = std::filesystem;
using namespace docwindow;
using Clock = std::chrono::steady_clock;

bool jobState(int state) {
    return state == 7 || state == 9 || state == 11 || state == 16 || state == 17 || state == 18;
}

std::string oneLine(const QString& text, int limit = 120) {
    std::string line = text.simplified().left(limit).toStdString();
    for (char& c : line)
        if (c == '\t' || c == '|')
            c = ' ';
    return line;
}

// The largest lateness of a 10 ms timer while it runs, and what the run
// was at when it came (the phase the run last named); each lateness above
// 100 ms goes to standard error with its phase.
class StallMeter {
  public:
    explicit StallMeter(const std::string& phase) : mPhase(phase) {
        mTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            const qint64 now = mClock.elapsed();
            const qint64 late = now - mExpected;
            if (late > mWorst) {
                mWorst = late;
                mWorstPhase = mPhase;
            }
            if (late > 100)
                std::fprintf(stderr, "document-run: stall of %lld ms in %s\n",
                             static_cast<long long>(late), mPhase.c_str());
            mExpected = now + 10;
        });
    }
    void start() {
        mWorst = 0;
        mWorstPhase = "-";
        mClock.start();
        mExpected = 10;
        mTimer.start(10);
    }
    qint64 stop() {
        mTimer.stop();
        return mWorst;
    }
    const std::string& worstPhase() const { return mWorstPhase; }

  private:
    const std::string& mPhase;
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mExpected = 10;
    qint64 mWorst = 0;
    std::string mWorstPhase = "-";
};

// One button as the window shows it or the table wants it.
struct Shown {
    std::string label;
    bool enabled = true;
    bool operator==(const Shown& other) const {
        return label == other.label && enabled == other.enabled;
    }
};

std::string describe(const std::vector<Shown>& buttons) {
    std::string text;
    for (const Shown& b : buttons)
        text += (text.empty() ? "" : ", ") + b.label + (b.enabled ? "" : "(off)");
    return text.empty() ? "none" : text;
}

QString tableLabel(int kind) {
    const ustring text = ustring_load(ustring(buttonLabel(kind)), ustring("TSDocument"));
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

std::vector<Shown> shownButtons(const TSDocumentQt& window) {
    std::vector<Shown> out;
    QDialogButtonBox* box = window.buttons();
    if (box == nullptr)
        return out;
    for (QAbstractButton* button : box->buttons()) {
        if (box->standardButton(button) == QDialogButtonBox::Cancel)
            out.push_back({"Cancel", button->isEnabled()});
        else
            out.push_back({button->text().toStdString(), button->isEnabled()});
    }
    return out;
}

std::vector<Shown> tableButtons(const std::vector<ButtonEntry>& entries) {
    std::vector<Shown> out;
    for (const ButtonEntry& entry : entries)
        out.push_back({entry.kind == kCancelButton ? std::string("Cancel")
                                                   : tableLabel(entry.kind).toStdString(),
                       entry.enabled});
    return out;
}

// The tab the state table makes current after the window followed the
// state (kNoTab: the current tab is left as it was).
int expectedCurrentTab(int state, const TSDocumentQt& window) {
    const bool input = window.originalView() != nullptr;
    const bool fixed = window.optimisedView() != nullptr;
    switch (state) {
    case 1:
    case 2:
    case 4:
    case 5:
        return kTicketTab;
    case 7:
    case 9:
        return input ? kOriginalTab : kNoTab;
    case 8:
        return input ? kOriginalTab : kNoTab;
    case 11:
        return fixed ? kOptimisedTab : kNoTab;
    case 12:
    case 16:
    case 17:
    case 18:
        return fixed ? kOptimisedTab : input ? kOriginalTab : kNoTab;
    case 10:
    case 13:
    case 14:
    case 15: {
        const TSDocument* document = window.document();
        if (fixed && document != nullptr && !document->fixReport.empty())
            return kOptimisedTab;
        return input ? kOriginalTab : kNoTab;
    }
    default:
        return kNoTab;
    }
}

// What the run saw of one window.
struct WindowRecord {
    QPointer<TSDocumentQt> window;
    std::vector<int> states;
    std::vector<std::string> unexpected;
    std::vector<int> mismatches;
    std::vector<Shown> lastButtons;
    int lastTab = kNoTab;
    int last = kStateNew;
    bool closing = false;
    // What the run pressed already.
    bool checked = false, fixed = false, softProofed = false, proofed = false, delivered = false;
    bool viaDialog = false;
    std::string faults = "-", engineError = "-";
};

class WindowRun : public RunWorld {
  public:
    explicit WindowRun(const Options& options) : RunWorld(options) {}

    int all() {
        if (!setUp())
            return 1;
        // The accept folder of the plain Accept button, preselected in the
        // accept-as dialog too.
        TSPreferences::instance().setValue("AcceptFolder", ustring(mAcceptFolder.c_str()));
        // The windows open as the desktop program's do, in the document area
        // of a main window that is on the screen.
        mMain = std::make_unique<QMainWindow>();
        mArea = new QMdiArea(mMain.get());
        mMain->setCentralWidget(mArea);
        mMain->resize(1500, 950);
        mMain->show();
        mDispatcher = std::make_unique<JobDispatcher>(2);
        // The application's periodic pass over the completions.
        QTimer completions;
        QObject::connect(&completions, &QTimer::timeout,
                         [this] { mDispatcher->process_completions(); });
        completions.start(5);
        installSeams();
        startWebEngine();
        int status = 0;
        for (std::size_t i = 0; i < mOptions.files.size(); ++i)
            status = std::max(status, file(mOptions.files[i], i + 1));
        completions.stop();
        removeSeams();
        mDispatcher.reset();
        mMain.reset();
        return status;
    }

  private:
    // The desktop program starts the web engine once, after its main window
    // is first shown (TSApplicationQt::initWebEngineWhenShown), before any
    // document window opens; so does the run, and its stall (the engine's
    // helper processes starting) is reported apart from the windows'.
    void startWebEngine() {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return;
        mPhase = "web engine start";
        StallMeter stall(mPhase);
        stall.start();
        TSApplicationQt::initWebEngine();
        serveFor(100);
        mStartStallMs = stall.stop();
    }

    void installSeams() {
        mPreviousFactory = setDocumentViewFactory([this](TSDocument& d) -> TSDocumentInterface* {
            std::string failure;
            TSDocumentQt* window = TSDocumentQt::loadForm(d, &failure);
            if (window == nullptr) {
                mBoxes.push_back("no window: " + failure);
                return nullptr;
            }
            mArea->addSubWindow(window)->resize(1100, 760);
            WindowRecord record;
            record.window = window;
            mRecords.push_back(std::move(record));
            return window;
        });
        TSDocumentQt::setStateWatcher(
            [this](TSDocumentQt& window, int state) { watch(window, state); });
        TSDocumentQt::setPrintDialogMaker([this] {
            return std::make_unique<printServiceUtils::FixedPrintDialog>(&mProofLastPage);
        });
        if (!mOptions.proof.empty())
            TSDocumentQt::setProofOutputFolder(QString::fromStdString(mOptions.proof));
        setMessageBoxAnswerer([this](QMessageBox& box) { return answer(box); });
        setModalDialogRunner([this](QDialog& dialog) { return runDialog(dialog); });
    }
    void removeSeams() {
        setDocumentViewFactory(std::move(mPreviousFactory));
        TSDocumentQt::setStateWatcher(nullptr);
        TSDocumentQt::setPrintDialogMaker(nullptr);
        TSDocumentQt::setProofOutputFolder(QString());
        setMessageBoxAnswerer(nullptr);
        setModalDialogRunner(nullptr);
    }

    // ---- answers -----------------------------------------------------------------

    // The button that goes on: Replace, Save, Ok, Yes, or any accept-role
    // button; else the escape button. Every box is noted.
    int answer(QMessageBox& box) {
        mBoxes.push_back(oneLine(box.text() + " " + box.informativeText()));
        QAbstractButton* pick = nullptr;
        for (QMessageBox::StandardButton which :
             {QMessageBox::Save, QMessageBox::Ok, QMessageBox::Yes})
            if (pick == nullptr)
                pick = box.button(which);
        if (pick == nullptr)
            for (QAbstractButton* button : box.buttons())
                if (pick == nullptr && box.buttonRole(button) == QMessageBox::AcceptRole)
                    pick = button;
        if (pick == nullptr)
            pick = box.escapeButton();
        if (pick != nullptr)
            pick->click();
        return 0;
    }

    // The accept-as dialog is delivered when its Accept button is enabled
    // (the name the dialog made legal, the folder preselected); any other
    // dialog is refused.
    int runDialog(QDialog& dialog) {
        if (auto* acceptAs = qobject_cast<AMAcceptAsDialog*>(&dialog)) {
            mBoxes.push_back("accept-as " + oneLine(acceptAs->nameEdit()->text()));
            QPushButton* deliver = acceptAs->deliverButton();
            if (deliver != nullptr && deliver->isEnabled()) {
                deliver->click();
                return dialog.result();
            }
            mBoxes.push_back("accept-as refused the name");
            return QDialog::Rejected;
        }
        mBoxes.push_back("dialog " + oneLine(dialog.windowTitle()));
        return QDialog::Rejected;
    }

    // Boxes shown without waiting (a soft proof that cannot be drawn, a
    // window that cannot be made) are noted and closed.
    void closeLooseBoxes() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() || mClosedBoxes.count(box) != 0)
                continue;
            mClosedBoxes.insert(box);
            mBoxes.push_back(oneLine(box->text() + " " + box->informativeText()));
            QAbstractButton* pick = box->defaultButton();
            if (pick == nullptr)
                pick = box->escapeButton();
            if (pick != nullptr)
                pick->click();
            else
                box->close();
        }
    }

    // ---- comparing the window with the tables ------------------------------------

    WindowRecord* recordOf(const TSDocumentQt* window) {
        for (WindowRecord& record : mRecords)
            if (record.window == window)
                return &record;
        return nullptr;
    }

    DeliveryFacts facts(const TSDocument& document) const {
        DeliveryFacts out;
        out.sending = theApplication != nullptr && theApplication->openDatabaseReader() &&
                      theApplication->openDatabaseReader()->getUser().hasUserTypeFlag1();
        std::vector<ustring> destinations;
        document.destinationList(destinations);
        out.hasDestinations = !destinations.empty();
        const TSDocument* d = &document;
        out.filenameIsLegal = [d] { return d->filenameIsLegal(); };
        return out;
    }

    void mismatch(WindowRecord& record, int state, const std::string& what) {
        if (std::find(record.mismatches.begin(), record.mismatches.end(), state) ==
            record.mismatches.end())
            record.mismatches.push_back(state);
        std::fprintf(stderr, "document-run: window differs in state %d: %s\n", state, what.c_str());
    }

    // The buttons against the table for the current tab and the state.
    void compareButtons(WindowRecord& record, const TSDocumentQt& window, int state) {
        const TSDocument* document = window.document();
        if (document == nullptr)
            return;
        const int tab = window.currentTabKind();
        const std::vector<Shown> want = tableButtons(
            buttonsFor(tab, state, window.optimisedView() != nullptr, facts(*document)));
        const std::vector<Shown> shown = shownButtons(window);
        if (shown != want)
            mismatch(record, state,
                     "tab " + std::to_string(tab) + " shows " + describe(shown) +
                         ", the table has " + describe(want));
    }

    void watch(TSDocumentQt& window, int state) {
        WindowRecord* record = recordOf(&window);
        if (record == nullptr)
            return;
        record->states.push_back(state);
        mPhase = "state " + std::to_string(state);
        if (!isExpectedDocumentTransition(record->last, state))
            record->unexpected.push_back(std::to_string(record->last) + "->" +
                                         std::to_string(state));
        record->last = state;
        if (record->closing)
            return;
        const std::vector<Shown> shown = shownButtons(window);
        const int tab = window.currentTabKind();
        if (state == 3 || state == 6 || state == 19) {
            // Nothing changes in the window.
            if (shown != record->lastButtons || tab != record->lastTab)
                mismatch(*record, state,
                         "changed the window: tab " + std::to_string(record->lastTab) + " -> " +
                             std::to_string(tab) + ", buttons " + describe(record->lastButtons) +
                             " -> " + describe(shown));
            return;
        }
        compareButtons(*record, window, state);
        const int wantTab = expectedCurrentTab(state, window);
        if (wantTab != kNoTab && tab != wantTab)
            mismatch(*record, state,
                     "current tab " + std::to_string(tab) + ", the table makes " +
                         std::to_string(wantTab) + " current");
        // The tab list and the enabled tabs.
        std::vector<int> kinds = {kTicketTab};
        if (window.originalView() != nullptr)
            kinds.push_back(kOriginalTab);
        if (window.optimisedView() != nullptr)
            kinds.push_back(kOptimisedTab);
        QTabWidget* tabs = window.tabWidget();
        if (tabs == nullptr || tabs->count() != static_cast<int>(kinds.size())) {
            mismatch(*record, state,
                     "holds " + std::to_string(tabs ? tabs->count() : 0) + " tabs for " +
                         std::to_string(kinds.size()) + " views");
        } else {
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                const bool want = tabEnabled(kinds[i], state, window.optimisedView() != nullptr);
                if (tabs->isTabEnabled(static_cast<int>(i)) != want)
                    mismatch(*record, state,
                             "tab of kind " + std::to_string(kinds[i]) +
                                 (want ? " disabled" : " enabled") + " against the table");
            }
        }
        record->lastButtons = shown;
        record->lastTab = tab;
    }

    // ---- serving and pressing ----------------------------------------------------

    // Serves the events for about the span in an event loop of its own, as
    // the program's loop does (deferred deletions included).
    void serveFor(int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        closeLooseBoxes();
    }

    // Serves the events until no window has a job or a job state, and a
    // quiet spell has passed; false when the deadline came first.
    bool settle(Clock::time_point deadline) {
        int quiet = 0;
        while (Clock::now() < deadline) {
            serveFor(20);
            bool busy = false;
            for (const WindowRecord& record : mRecords) {
                if (!record.window)
                    continue;
                const std::shared_ptr<TSAsyncJob> job = record.window->currentJob();
                busy = busy || (job && !job->ended()) ||
                       (record.window->document() != nullptr &&
                        jobState(record.window->document()->state()));
            }
            if (SoftProofSession::running() != nullptr)
                busy = true;
            quiet = busy ? 0 : quiet + 1;
            if (quiet >= 3)
                return true;
        }
        return false;
    }

    // Clicks the window's button, naming it as the phase.
    void press(QPushButton* button) {
        mPhase = "click " + button->text().toStdString();
        button->click();
    }

    static QPushButton* enabledButton(const TSDocumentQt& window, int kind) {
        QPushButton* button = window.buttonOfKind(kind);
        return button != nullptr && button->isEnabled() && button->isVisible() ? button : nullptr;
    }

    // A hard proof through the Print Proof button; its file is noted.
    void printProof(WindowRecord& record) {
        record.proofed = true;
        QPushButton* button = enabledButton(*record.window, kPrintProofButton);
        if (button == nullptr || mOptions.proof.empty())
            return;
        mProofLastPage = 0;
        press(button);
        if (record.window && !record.window->lastProofFailure().isEmpty())
            mBoxes.push_back("proof failed: " + oneLine(record.window->lastProofFailure()));
    }

    // The soft proof: SoftProof, then the session's own Accept button when
    // its calibration test lets the user accept, else the proof is
    // rejected as a click on it does.
    void softProof(WindowRecord& record, Clock::time_point deadline) {
        record.softProofed = true;
        QPushButton* button = enabledButton(*record.window, kSoftProofButton);
        if (button == nullptr)
            return;
        press(button);
        while (Clock::now() < deadline && SoftProofSession::running() == nullptr && record.window &&
               record.window->document() != nullptr &&
               record.window->document()->state() == kStateNeedsSoftProof) {
            serveFor(20);
            const PDFInspectorView* view = record.window->optimisedView() != nullptr
                                               ? record.window->optimisedView()
                                               : record.window->originalView();
            if (view == nullptr || !view->lastSoftProofFailure().isEmpty())
                return;
        }
        SoftProofSession* session = SoftProofSession::running();
        if (session == nullptr)
            return;
        QPushButton* accept = nullptr;
        if (QWidget* panel = session->answerPanel())
            for (QPushButton* b : panel->findChildren<QPushButton*>())
                if (accept == nullptr && b->isEnabled() && b->isVisible() &&
                    b->text().contains(QStringLiteral("ccept")))
                    accept = b;
        if (accept != nullptr) {
            press(accept);
        } else {
            mBoxes.push_back("soft proof not acceptable");
            session->reject();
        }
    }

    // Presses what a user presses next, once per window; false when no
    // window had anything to press.
    bool advance(Clock::time_point deadline) {
        bool pressed = false;
        for (std::size_t i = 0; i < mRecords.size(); ++i) {
            WindowRecord& record = mRecords[i];
            if (!record.window || record.window->document() == nullptr)
                continue;
            TSDocumentQt& window = *record.window;
            const int state = window.document()->state();
            if (state == kStateOpened && !record.checked) {
                record.checked = true;
                if (QPushButton* check = enabledButton(window, kCheckButton)) {
                    press(check);
                    pressed = true;
                }
            } else if (state == kStateNeedsFix && !record.fixed) {
                record.fixed = true;
                if (QPushButton* optimise = enabledButton(window, kOptimiseButton)) {
                    press(optimise);
                    pressed = true;
                }
            } else if (state == kStateNeedsSoftProof && !record.softProofed) {
                if (!record.proofed)
                    printProof(record);
                softProof(record, deadline);
                pressed = true;
            } else if (state == kStateReady && !record.delivered) {
                if (!record.proofed)
                    printProof(record);
                if (!record.window)
                    continue;
                record.delivered = true;
                QPushButton* accept = enabledButton(window, kAcceptButton);
                QPushButton* acceptAs = enabledButton(window, kAcceptAsButton);
                if (accept == nullptr && acceptAs == nullptr) {
                    // "Show Optimised" first, as a user would.
                    if (QPushButton* show = enabledButton(window, kShowOptimisedButton)) {
                        record.delivered = false;
                        press(show);
                        pressed = true;
                    }
                    continue;
                }
                record.viaDialog = mOptions.dialog || accept == nullptr;
                press(record.viaDialog ? acceptAs : accept);
                pressed = true;
            }
        }
        return pressed;
    }

    // ---- one file ------------------------------------------------------------------

    std::set<std::string> proofFiles() const {
        std::set<std::string> out;
        std::error_code error;
        if (mOptions.proof.empty())
            return out;
        for (const auto& entry : fs::directory_iterator(mOptions.proof, error))
            if (entry.path().extension() == ".pdf")
                out.insert(entry.path().string());
        return out;
    }

    std::set<std::string> acceptedFiles() const {
        std::set<std::string> out;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(mAcceptFolder, error))
            out.insert(entry.path().filename().string());
        return out;
    }

    int file(const std::string& path, std::size_t index) {
        mRecords.clear();
        mBoxes.clear();
        mClosedBoxes.clear();
        startFilePeers();
        const std::set<std::string> proofsBefore = proofFiles();
        const std::set<std::string> acceptedBefore = acceptedFiles();
        const auto deadline = Clock::now() + std::chrono::seconds(std::stol(mOptions.limit));
        std::string end = "done";
        int status = 0;
        mPhase = "open";
        StallMeter stall(mPhase);
        stall.start();
        try {
            openDocument(path)->showAndTitle();
            bool settled = settle(deadline);
            while (settled) {
                for (WindowRecord& record : mRecords)
                    if (record.window && record.window->document() != nullptr) {
                        const int state = record.window->document()->state();
                        if (state != 3 && state != 6 && state != 19)
                            compareButtons(record, *record.window, state);
                    }
                if (!advance(deadline))
                    break;
                settled = settle(deadline);
            }
            if (!settled) {
                end = "timeout";
                status = 3;
            }
        } catch (const std::exception& e) {
            end = std::string("error:") + e.what();
            status = 1;
        }
        // What the windows show before they go, then they are closed as a
        // user closes them; a window with a running job goes when it ends.
        for (WindowRecord& record : mRecords) {
            if (!record.window || record.window->document() == nullptr)
                continue;
            record.faults = faultKinds(record.window->document()->currentReport());
            record.engineError = engineError(record.window->document()->currentReport());
            record.closing = true;
            mPhase = "close";
            record.window->closeWindow();
        }
        const auto closeDeadline = std::max(deadline, Clock::now() + std::chrono::seconds(30));
        while (TSDocument::liveDocumentCount() > 0 && Clock::now() < closeDeadline)
            serveFor(20);
        if (TSDocument::liveDocumentCount() > 0 && getenv("DOCRUN_DEBUG")) {
            for (WindowRecord& record : mRecords)
                if (record.window) {
                    auto job = record.window->currentJob();
                    std::fprintf(
                        stderr, "DEBUG window visible=%d pending=%d job=%p ended=%d modal=%d\n",
                        record.window->isVisible(), record.window->closePending(), (void*)job.get(),
                        job ? job->ended() : -1, record.window->modalBoxIsOpen());
                }
            std::fprintf(stderr, "DEBUG live=%zu records=%zu\n", TSDocument::liveDocumentCount(),
                         mRecords.size());
        }
        if (TSDocument::liveDocumentCount() > 0 && status == 0) {
            end = "timeout:the window did not close";
            status = 3;
        }
        const qint64 stallMs = stall.stop();

        std::vector<std::string> fields = {path};
        std::vector<std::string> groups;
        std::vector<std::string> unexpected;
        std::vector<std::string> mismatches;
        for (std::size_t i = 0; i < mRecords.size(); ++i) {
            const WindowRecord& record = mRecords[i];
            std::vector<std::string> states;
            for (int state : record.states)
                states.push_back(std::to_string(state));
            unexpected.insert(unexpected.end(), record.unexpected.begin(), record.unexpected.end());
            for (int state : record.mismatches)
                mismatches.push_back((i == 0 ? "" : "group" + std::to_string(i + 1) + ":") +
                                     std::to_string(state));
            if (i != 0) {
                groups.push_back("group" + std::to_string(i + 1) + "=" + joined(states, " "));
                continue;
            }
            std::vector<std::string> outputs;
            for (const std::string& name : acceptedFiles())
                if (acceptedBefore.count(name) == 0)
                    outputs.push_back(name);
            fields.push_back("states=" + joined(states, " "));
            fields.push_back("final=" + (record.states.empty()
                                             ? std::string("0")
                                             : std::to_string(record.states.back())));
            fields.push_back("outputs=" + joined(outputs, ","));
            fields.push_back("sent-bytes=0");
            fields.push_back(std::string("via=") + (!record.delivered  ? "-"
                                                    : record.viaDialog ? "dialog"
                                                                       : "button"));
            fields.push_back("faults=" + record.faults);
            fields.push_back("engine-error=" + record.engineError);
        }
        if (mRecords.empty())
            fields.push_back("states=-\tfinal=0");
        const auto [records, uploaded] = uploadLog(index);
        // The proofs' pages, counted once the run is over.
        std::vector<std::string> proofs;
        long proofPages = 0;
        for (const std::string& proof : proofFiles()) {
            if (proofsBefore.count(proof) != 0)
                continue;
            proofs.push_back(fs::path(proof).filename().string());
            const int pages = pdfroundtrip::QpdfPageCount(proof);
            if (pages > 0)
                proofPages += pages;
        }
        fields.push_back("log-records=" + std::to_string(records));
        fields.push_back("uploaded=" + uploaded);
        fields.push_back("unexpected=" + joined(unexpected, ","));
        fields.push_back("sent-equal=-");
        fields.push_back("end=" + end);
        fields.push_back("window=" + (mismatches.empty() ? std::string("ok")
                                                         : "mismatch:" + joined(mismatches, ",")));
        fields.push_back("proof-pages=" + std::to_string(proofPages));
        fields.push_back("proofs=" + joined(proofs, ","));
        fields.push_back("stall-ms=" + std::to_string(stallMs));
        fields.push_back("stall-at=" + stall.worstPhase());
        if (mStartStallMs >= 0)
            fields.push_back("engine-start-stall-ms=" + std::to_string(mStartStallMs));
        fields.push_back("boxes=" + joined(mBoxes, "|"));
        fields.insert(fields.end(), groups.begin(), groups.end());
        std::cout << joined(fields, "\t") << std::endl;
        return status;
    }

    std::unique_ptr<JobDispatcher> mDispatcher;
    DocumentViewFactory mPreviousFactory;
    std::unique_ptr<QMainWindow> mMain;
    QMdiArea* mArea = nullptr;
    // A deque: a window made while the run walks the list (a further
    // destination group) moves no record.
    std::deque<WindowRecord> mRecords;
    std::vector<std::string> mBoxes;
    std::set<QMessageBox*> mClosedBoxes;
    int mProofLastPage = 0;
    // What the run does now, for the stall report.
    std::string mPhase = "-";
    // The largest stall while the web engine started; -1 when it was not.
    qint64 mStartStallMs = -1;
};

} // namespace

int runWindows(const Options& options, int argc, char** argv) {
    if (!options.proof.empty()) {
        std::error_code error;
        fs::create_directories(options.proof, error);
        if (!fs::is_directory(options.proof)) {
            std::fprintf(stderr, "document-run: no proof folder %s\n", options.proof.c_str());
            return 1;
        }
    }
    QApplication app(argc, argv);
    int status = 0;
    {
        WindowRun run(options);
        status = run.all();
    }
    // The inspectors' page-render worker goes before the application does.
    stopRenderWorker();
    return status;
}

} // namespace docrun
