// document_window_bench: the document window's road and its event loop.
//
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1600x1000x24"
//       taskset -c 0,1 build/bench/document_window_bench [--rounds N] [--one-page] [--verbose]
//       [--top-level] [--cancel-only]
//   (default 3 rounds; --one-page: only the sample ad's road; --verbose: when each
//   state began and every stall above 30 ms, per road, and when the opened
//   window became ready; --top-level: each document in a window of its own,
//   not in the document area; --cancel-only: after the untimed first road,
//   only the opening and the Cancel cases)
//
// Under a display (xvfb-run) the window has its real web views, as in the
// desktop program; without one it runs offscreen with plain widgets in
// their place (and says so). As in the desktop program, each document's
// window is a sub-window of a document area in a main window shown before
// the first road (a top-level window's first paint fills a backing store
// of its own, which the program's document windows never do).
//
// (a) The road through the real window and the real engine: open (the
// window is made and the file opened), check, Optimise clicked, Accept
// clicked, post-processing and the copy into the accept folder, until the
// document is done. Files: the sample ad with the sample ticket and the
// PDF/X-1a ad settings, and its 20-page copy (samples/make-sample-ad.sh
// --pages 20, kept in ~/.cache/tessarin-bench) without a ticket and with
// bench/data/process-pages.mvs, as process_bench runs them. (Its check is
// started through the document, as document-run does: without a ticket the
// window's Check asks for a publication; with the sample ticket, an ad of
// one page, the copy fails as multi-page.) The anchor is
// process_bench's, on the same files in the same run: `gs -sDEVICE=inkcov`
// plus `gs -sDEVICE=pdfwrite -sColorConversionStrategy=CMYK`. The two sides
// alternate round by round (and which goes first alternates too); the
// medians and their ratio are printed (target at most 1.6).
//
// (b) The largest lateness of a 10 ms timer on the GUI thread (the longest
// the window kept the event loop from its events), target at most 50 ms:
// over each road; over the opening of the 20-page copy's window until it is
// ready as a person sees it before pressing anything (the window shown, its
// ticket tab's web view made visible and painted, then the event loop quiet),
// a window's once-only cost; over a Cancel clicked in checking in that
// window, on the first progress of the real check, and on a job that ignores
// interruption for two seconds; and over Accept As... with an accept-paths file of 1,000 pairs
// (tests/data/accept-paths/make_accept_paths.sh), the dialog opened, its
// folder popup opened and closed, first with the file read and then again
// with the list already read. An idle loop of the same timer is printed as
// the machine's own lateness. The load average is printed before and after.
//
// Under a display the web engine starts before the first road, as in the
// desktop program once its main window shows, and the document windows'
// web view is then made ahead in a turn of its own (a window takes it, and
// a closed window's view serves the next): the largest stall of each, a
// once-only cost at the program's start, is printed.
#include "app/app_fixture.h"
#include "child_timing.h"
#include "sample_ad_file.h"

#include "PDFPreflight.h"
#include "app/JobDispatcher.h"
#include "app/TSAsyncJob.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "desktop/TSApplicationQt.h"
#include "documentWindow/AMAcceptAsDialog.h"
#include "documentWindow/TSDocumentQt.h"
#include "engineBridge/EngineCheckCatalogue.h"
#include "engineBridge/EngineGrouping.h"
#include "ticketEditor/InfoWebView.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalDialogRunner.h"
#include "widgets/RenderWorkerStop.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace docwindow;

const std::string kSource = TS_SOURCE_DIR;
const std::string kSamples = TS_SAMPLES_DIR;

// The largest lateness of a 10 ms timer while it runs; the application's
// own 10 ms timer drains the job dispatcher's completions meanwhile, as the
// desktop program's does.
class StallMeter {
  public:
    StallMeter() {
        mTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            const qint64 now = mClock.elapsed();
            const double late = double(now - mExpected);
            mWorst = std::max(mWorst, late);
            if (late > 30)
                stalls.push_back({now, late});
            mExpected = now + 10;
        });
    }
    void start() {
        stalls.clear();
        mWorst = 0;
        mClock.start();
        mExpected = 10;
        mTimer.start(10);
    }
    double stop() {
        mTimer.stop();
        // The time since the last tick counts too.
        mWorst = std::max(mWorst, double(mClock.elapsed() - mExpected));
        return mWorst;
    }
    qint64 elapsed() const { return mClock.elapsed(); }

    // The ticks late by more than 30 ms: when (ms since the start), how late.
    std::vector<std::pair<qint64, double>> stalls;

  private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mExpected = 10;
    double mWorst = 0;
};

// Serves the event loop (never spinning: it waits for events) until done
// holds or the time is up; false then.
bool serveUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // bounds every wait
    wake.start(5);
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void serveFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    serveUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

class SlowJob : public TSAsyncJob {
  public:
    using TSAsyncJob::TSAsyncJob;

  protected:
    void do_run() override {
        // Sleeps without a Boost interruption point.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
};

struct BenchFile {
    std::string label;
    std::string path; // a copy in the scratch folder; gs reads the same copy
    int pages = 0;
    std::string profile; // LocalProfileName
    bool withTicket = false;
};

struct RoadResult {
    bool ok = false;
    double wall = 0;  // seconds
    double stall = 0; // ms
    std::vector<int> states;
    std::vector<qint64> stateTimes; // ms since the start, per state
    std::vector<std::pair<qint64, double>> stalls;
    std::string failure;
};

// When an opened window became ready, in ms since its opening began (-1:
// never), and the largest lateness over the opening.
struct Opening {
    qint64 made = -1;     // the window made and the file opened, in one turn
    qint64 shown = -1;    // the window visible and exposed
    qint64 painted = -1;  // its web view made visible and painted (or, offscreen, shown)
    bool webView = false; // a real web view (under a display)
    qint64 ready = -1;    // then the event loop quiet
    double stall = 0;
    std::vector<std::pair<qint64, double>> stalls;
};

// Notes the first paint of the widget it watches.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(const StallMeter& meter) : mMeter(meter) {}
    qint64 painted = -1;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted < 0)
            painted = mMeter.elapsed();
        return false;
    }

  private:
    const StallMeter& mMeter;
};

class Bench {
  public:
    // inDocumentArea: each window goes into a document area, as in the
    // desktop program; else each is a top-level window.
    bool setUp(const std::string& scratch, bool inDocumentArea) {
        mScratch = scratch;
        if (inDocumentArea) {
            mMain = std::make_unique<QMainWindow>();
            mArea = new QMdiArea(mMain.get());
            mMain->setCentralWidget(mArea);
            mMain->resize(1500, 950);
            mMain->show();
        }
        // The database in a folder of its own: that folder is the data
        // folder, where the settings and the accept-paths file go.
        fs::create_directories(scratch + "/data/Settings");
        fs::copy_file(kSamples + "/sample.db", scratch + "/data/sample.db");
        fs::copy_file(kSource + "/bench/data/process-pages.mvs",
                      scratch + "/data/Settings/process-pages.mvs");
        mAccept = scratch + "/accept";
        fs::create_directories(mAccept);
        setPreference("DatabaseSpec", scratch + "/data/sample.db");
        setPreference("LocalProfileName", "PDFX-1a Ads");
        setPreference("OptimiseAutomatically", "false");
        setPreference("AcceptFolder", mAccept);
        mWorld.start();
        if (theApplication == nullptr || !theApplication->openDatabaseReader()) {
            std::printf("the sample database does not open\n");
            return false;
        }
        std::ifstream in(kSource + "/samples/sample-ad.tsticket");
        if (!in || !readTicketFile(in, mTicket, false)) {
            std::printf("no sample ticket\n");
            return false;
        }
        // No box waits for a person: each is noted and answered Ok.
        setMessageBoxAnswerer([this](QMessageBox& box) {
            boxes.push_back((box.text() + " / " + box.informativeText()).toStdString());
            return int(QMessageBox::Ok);
        });
        setDocumentViewFactory([this](TSDocument& d) -> TSDocumentInterface* {
            TSDocumentQt* window = TSDocumentQt::loadForm(d, &mFailure);
            if (window != nullptr && mArea != nullptr)
                mArea->addSubWindow(window)->resize(1100, 760);
            return window;
        });
        mDispatcher = std::make_unique<JobDispatcher>(2);
        mCompletions.setInterval(10);
        QObject::connect(&mCompletions, &QTimer::timeout, [this] {
            if (mDispatcher)
                mDispatcher->process_completions();
        });
        mCompletions.start();
        return true;
    }

    void tearDown() {
        closeDocument();
        keepInfoWebViewReady(false);
        mCompletions.stop();
        mDispatcher.reset();
        setDocumentViewFactory({});
        setMessageBoxAnswerer({});
        mMain.reset();
    }

    // Opens the file in a new window; false when no window came.
    bool open(const BenchFile& file) {
        setPreference("LocalProfileName", file.profile);
        mDocument = new TSDocument(theApplication->openDatabaseReader());
        mWindow = dynamic_cast<TSDocumentQt*>(mDocument->view);
        if (!mWindow)
            return false;
        if (mArea == nullptr)
            mWindow->resize(1100, 760);
        if (file.withTicket)
            mDocument->openWithTicket(UFileSpecCore(file.path.c_str()), mTicket);
        else
            mDocument->openFile(UFileSpecCore(file.path.c_str()));
        mDocument->showAndTitle();
        return true;
    }

    // Closing the window deletes the document; its jobs end first.
    void closeDocument() {
        QPointer<QMdiSubWindow> sub =
            mWindow ? qobject_cast<QMdiSubWindow*>(mWindow->parentWidget()) : nullptr;
        if (mWindow)
            delete mWindow.data();
        if (sub)
            delete sub.data();
        mDocument = nullptr;
        serveUntil([] { return TSDocument::liveDocumentCount() == 0; }, 60000);
    }

    bool settled() const {
        return mWindow && !mWindow->currentJob() && mDocument->state() != kStateChecking &&
               mDocument->state() != kStateFixing && mDocument->state() != kStatePostProcessing &&
               mDocument->state() != kStateCopying && mDocument->state() != kStateUploading &&
               mDocument->state() != kStateDistilling;
    }

    bool click(int kind) {
        QPushButton* button = mWindow ? mWindow->buttonOfKind(kind) : nullptr;
        if (button == nullptr || !button->isEnabled())
            return false;
        button->click();
        return true;
    }

    // Presses what the user presses next until the document is done, or
    // stops in stopAt. False, with the reason, when the road ends elsewhere.
    bool drive(RoadResult& result, int stopAt, const StallMeter* meter = nullptr) {
        bool checked = false, optimised = false, accepted = false;
        const auto noteState = [&] {
            const int state = mDocument->state();
            if (result.states.empty() || result.states.back() != state) {
                result.states.push_back(state);
                result.stateTimes.push_back(meter != nullptr ? meter->elapsed() : 0);
            }
        };
        for (;;) {
            if (!serveUntil(
                    [&] {
                        noteState();
                        return settled();
                    },
                    600000)) {
                result.failure = "no end within 600 s";
                return false;
            }
            noteState();
            const int state = mDocument->state();
            if (state == stopAt || state == kStateDone)
                return true;
            if (state == kStateOpened && !checked) {
                checked = true;
                // A file opened without a ticket: see the head of the file.
                mDocument->check();
                continue;
            } else if (state == kStateNeedsFix && !optimised) {
                optimised = true;
                if (click(kOptimiseButton))
                    continue;
            } else if (state == kStateReady && !accepted) {
                accepted = true;
                if (click(kAcceptButton))
                    continue;
            }
            result.failure = "the road stopped in state " + std::to_string(state);
            return false;
        }
    }

    RoadResult road(const BenchFile& file) {
        RoadResult result;
        for (const auto& entry : fs::directory_iterator(mAccept))
            fs::remove_all(entry.path());
        boxes.clear();
        StallMeter meter;
        const auto start = std::chrono::steady_clock::now();
        meter.start();
        if (!open(file)) {
            meter.stop();
            result.failure = "the window did not load: " + mFailure;
            return result;
        }
        result.ok = drive(result, -1, &meter);
        result.wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.stall = meter.stop();
        result.stalls = meter.stalls;
        if (result.ok) {
            int delivered = 0;
            for (const auto& entry : fs::directory_iterator(mAccept))
                delivered += entry.path().extension() == ".pdf";
            if (delivered == 0) {
                result.ok = false;
                result.failure = "nothing in the accept folder";
            }
        }
        closeDocument();
        return result;
    }

    // Opens the file and serves the event loop until the window is ready
    // as a person sees it before pressing anything: the window visible and
    // exposed; under a display its ticket tab's web view visible, its page
    // made visible and the view's drawing widget (the widget it hands its
    // focus to, made when the page is first shown) painted once; then no
    // tick of the meter late by more than 30 ms for 200 ms (at most 3 s
    // after the paint, on a busy machine). The view's first showing is a
    // window's once-only cost, and it is measured here: from before the
    // window is made until it is ready. False when the window does not
    // load, or is not shown and painted within 20 s.
    bool openUntilReady(const BenchFile& file, Opening& opening, std::string& failure) {
        StallMeter meter;
        meter.start();
        const bool opened = open(file);
        opening.made = meter.elapsed();
        if (!opened) {
            meter.stop();
            failure = "the window did not load";
            return false;
        }
        auto* web = mWindow->findChild<QWebEngineView*>(QStringLiteral("webView"));
        opening.webView = web != nullptr;
        PaintWatch watch(meter);
        bool watching = false;
        qint64 quietSince = -1;
        const bool ready = serveUntil(
            [&] {
                const QWindow* handle = mWindow->window()->windowHandle();
                if (opening.shown < 0 && mWindow->isVisible() && handle != nullptr &&
                    handle->isExposed())
                    opening.shown = meter.elapsed();
                if (opening.shown < 0)
                    return false;
                if (web == nullptr) {
                    opening.painted = opening.shown;
                } else if (!watching && web->isVisible() && web->page() != nullptr &&
                           web->page()->isVisible() && web->focusProxy() != nullptr) {
                    web->focusProxy()->installEventFilter(&watch);
                    web->focusProxy()->update();
                    watching = true;
                } else if (watching) {
                    opening.painted = watch.painted;
                }
                if (opening.painted < 0)
                    return false;
                const qint64 now = meter.elapsed();
                qint64 lastStall = opening.painted;
                for (const auto& [at, late] : meter.stalls)
                    lastStall = std::max(lastStall, at);
                quietSince = lastStall;
                return now - quietSince >= 200 || now - opening.painted >= 3000;
            },
            20000);
        if (watching && mWindow && web != nullptr && web->focusProxy() != nullptr)
            web->focusProxy()->removeEventFilter(&watch);
        opening.ready = ready ? quietSince : -1;
        opening.stall = meter.stop();
        opening.stalls = meter.stalls;
        if (!ready) {
            failure = opening.shown < 0 ? "the window was not shown within 20 s"
                                        : "the web view was not painted within 20 s";
            closeDocument();
            return false;
        }
        return true;
    }

    // A Cancel clicked in the real check of the file on its first progress
    // (the engine has begun the check), in a window opened and ready first:
    // the largest lateness from the click until the document has settled,
    // and the milliseconds that took; stalls: the ticks late by more than
    // 30 ms meanwhile.
    bool cancelInChecking(const BenchFile& file, Opening& opening, double& stall, double& settleMs,
                          std::vector<std::pair<qint64, double>>& stalls, std::string& failure) {
        if (!openUntilReady(file, opening, failure))
            return false;
        StallMeter meter;
        // Progress comes from the check's thread, queued to this one.
        bool progressed = false;
        QObject::connect(mWindow, &TSDocumentQt::job_progress_fromThread, mWindow,
                         [&progressed](int, int) { progressed = true; });
        if (mDocument->state() == kStateOpened)
            mDocument->check();
        if (!serveUntil([&] { return mDocument->state() == kStateChecking; }, 60000)) {
            failure = "no check started";
            closeDocument();
            return false;
        }
        if (!serveUntil([&] { return progressed || settled(); }, 60000) || !progressed) {
            failure = "the check reported no progress";
            closeDocument();
            return false;
        }
        if (mDocument->state() != kStateChecking || !mWindow->currentJob()) {
            failure = "the check ended at its first progress";
            closeDocument();
            return false;
        }
        meter.start();
        QElapsedTimer clock;
        clock.start();
        const bool clicked = click(kCancelButton);
        const bool ended = serveUntil([&] { return settled(); }, 60000);
        settleMs = double(clock.elapsed());
        serveFor(100);
        stall = meter.stop();
        stalls = meter.stalls;
        const int state = mDocument->state();
        closeDocument();
        if (!clicked || !ended) {
            failure = !clicked ? "no Cancel button" : "the cancelled check did not end";
            return false;
        }
        if (state != kStateOpened) {
            failure = "cancelled into state " + std::to_string(state);
            return false;
        }
        return true;
    }

    // A Cancel clicked on a job that ignores interruption for two seconds,
    // the window in checking; the largest lateness over 2.5 s.
    bool cancelSlowJob(double& stall) {
        mDocument = new TSDocument(theApplication->openDatabaseReader());
        mWindow = dynamic_cast<TSDocumentQt*>(mDocument->view);
        if (!mWindow)
            return false;
        mDocument->setState(kStateOpened);
        mDocument->setState(kStateChecking);
        std::atomic<int> completions{0};
        auto job = std::make_shared<SlowJob>([&](TSAsyncJob*) { ++completions; });
        mWindow->runJob(job);
        StallMeter meter;
        meter.start();
        serveFor(100);
        const bool clicked = click(kCancelButton);
        serveFor(2400);
        stall = meter.stop();
        serveUntil([&] { return completions.load() > 0; }, 10000);
        closeDocument();
        return clicked && completions.load() == 1;
    }

    // The sample ad taken to ready; then Accept As... clicked with the
    // accept-paths file in the data folder: the dialog opens, its folder
    // popup opens and closes, the dialog is cancelled. Twice: the file read,
    // then the list kept. Answers the largest lateness of each, and the
    // popup's entries.
    bool acceptAsPopup(const BenchFile& sample, const std::string& pathsFile, double& first,
                       double& again, int& entries, std::string& failure) {
        fs::copy_file(pathsFile, mScratch + "/data/TessarinAcceptPaths.cfg",
                      fs::copy_options::overwrite_existing);
        AMAcceptAsDialog::forgetAcceptPaths();
        if (!open(sample)) {
            failure = "the window did not load";
            return false;
        }
        RoadResult toReady;
        if (!drive(toReady, kStateReady) || mDocument->state() != kStateReady) {
            failure = toReady.failure.empty() ? "not ready" : toReady.failure;
            closeDocument();
            return false;
        }
        int shown = 0;
        const ModalDialogRunner previous = setModalDialogRunner([&](QDialog& dialog) {
            auto* acceptAs = qobject_cast<AMAcceptAsDialog*>(&dialog);
            dialog.show();
            serveFor(50);
            if (acceptAs != nullptr && acceptAs->folderPopup() != nullptr) {
                QComboBox* popup = acceptAs->folderPopup();
                entries = popup->count();
                popup->showPopup();
                serveFor(150);
                popup->hidePopup();
                serveFor(50);
                ++shown;
            }
            dialog.hide();
            return int(QDialog::Rejected);
        });
        for (double* stall : {&first, &again}) {
            StallMeter meter;
            meter.start();
            serveFor(50);
            click(kAcceptAsButton);
            serveFor(50);
            *stall = meter.stop();
        }
        setModalDialogRunner(previous);
        const bool stayed = mDocument->state() == kStateReady;
        closeDocument();
        fs::remove(mScratch + "/data/TessarinAcceptPaths.cfg");
        AMAcceptAsDialog::forgetAcceptPaths();
        if (shown != 2 || !stayed) {
            failure = shown != 2 ? "the accept-as dialog with its popup did not open twice"
                                 : "the cancelled dialog left ready";
            return false;
        }
        return true;
    }

    std::vector<std::string> boxes;

  private:
    static void setPreference(const char* key, const std::string& value) {
        TSPreferences::instance().setValue(key, ustring(value.c_str()));
    }

    std::string mScratch;
    std::string mAccept;
    apptest::AppWorld mWorld;
    WTicketT mTicket;
    std::unique_ptr<JobDispatcher> mDispatcher;
    QTimer mCompletions;
    std::unique_ptr<QMainWindow> mMain;
    QMdiArea* mArea = nullptr;
    TSDocument* mDocument = nullptr;
    QPointer<TSDocumentQt> mWindow;
    std::string mFailure;
};

std::string statesText(const std::vector<int>& states) {
    std::string out;
    for (int s : states)
        out += (out.empty() ? "" : " ") + std::to_string(s);
    return out;
}

bool verbose = false;

// With --verbose: when each state began and the stalls above 30 ms.
void printTimeline(const RoadResult& road) {
    if (!verbose)
        return;
    std::string line = "    states at (ms):";
    for (std::size_t i = 0; i < road.states.size(); ++i)
        line += " " + std::to_string(road.states[i]) + "@" + std::to_string(road.stateTimes[i]);
    line += "; stalls above 30 ms (at, ms):";
    for (const auto& [at, late] : road.stalls)
        line += " " + std::to_string(at) + ":" + std::to_string(int(late));
    std::printf("%s\n", line.c_str());
}

// The road against gs on one file, round by round. False when a side failed.
bool RoadAgainstGs(Bench& bench, const BenchFile& file, int rounds, const std::string& scratch,
                   double& worstStall) {
    const std::vector<std::string> inkcov = {"gs",
                                             "-q",
                                             "-dNOPAUSE",
                                             "-dBATCH",
                                             "-dSAFER",
                                             "-sDEVICE=inkcov",
                                             "-sOutputFile=/dev/null",
                                             file.path};
    const std::vector<std::string> pdfwrite = {"gs",
                                               "-q",
                                               "-dNOPAUSE",
                                               "-dBATCH",
                                               "-dSAFER",
                                               "-sDEVICE=pdfwrite",
                                               "-sColorConversionStrategy=CMYK",
                                               "-sOutputFile=" + scratch + "/gs-cmyk.pdf",
                                               file.path};
    std::vector<double> ours, gs, stalls;
    for (int round = 0; round < rounds; ++round) {
        benchchild::Timing ink, write;
        const bool gsFirst = round % 2 == 0;
        if (gsFirst) {
            ink = benchchild::Run(inkcov, 1);
            write = benchchild::Run(pdfwrite, 1);
        }
        const RoadResult road = bench.road(file);
        if (!gsFirst) {
            ink = benchchild::Run(inkcov, 1);
            write = benchchild::Run(pdfwrite, 1);
        }
        if (!road.ok) {
            std::printf("%s: the window's road failed: %s (states %s)\n", file.label.c_str(),
                        road.failure.c_str(), statesText(road.states).c_str());
            for (const std::string& box : bench.boxes)
                std::printf("  box: %s\n", box.c_str());
            return false;
        }
        if (!ink.ok || !write.ok) {
            std::printf("%s: gs %s failed\n", file.label.c_str(), !ink.ok ? "inkcov" : "pdfwrite");
            return false;
        }
        const double anchor = ink.wall + write.wall;
        std::printf("  %s, round %d: window road %.3f s (states %s; largest stall %.0f ms), gs "
                    "inkcov %.3f s + pdfwrite %.3f s = %.3f s, ratio %.2f\n",
                    file.label.c_str(), round + 1, road.wall, statesText(road.states).c_str(),
                    road.stall, ink.wall, write.wall, anchor, road.wall / anchor);
        printTimeline(road);
        for (const std::string& box : bench.boxes)
            std::printf("    box shown: %s\n", box.c_str());
        std::fflush(stdout);
        ours.push_back(road.wall);
        gs.push_back(anchor);
        stalls.push_back(road.stall);
    }
    const double mine = benchchild::Median(ours), anchor = benchchild::Median(gs);
    const double stall = *std::max_element(stalls.begin(), stalls.end());
    worstStall = std::max(worstStall, stall);
    std::printf("%s (%d pages): median window road %.3f s, gs inkcov + pdfwrite %.3f s, ratio "
                "%.2f (target <= 1.6): %s; largest stall over the road %.0f ms (median %.0f ms; "
                "target <= 50 ms): %s\n",
                file.label.c_str(), file.pages, mine, anchor, mine / anchor,
                mine / anchor <= 1.6 ? "met" : "MISSED", stall, benchchild::Median(stalls),
                stall <= 50 ? "met" : "MISSED");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    bool onePage = false;
    bool topLevel = false;
    bool cancelOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--one-page") == 0)
            onePage = true;
        if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        if (std::strcmp(argv[i], "--top-level") == 0)
            topLevel = true;
        if (std::strcmp(argv[i], "--cancel-only") == 0)
            cancelOnly = true;
    }
    const bool display =
        !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TSDocumentQt::setRealWebViews(display);
    std::printf("window: %s, %s\n",
                display ? "on the display, real web views"
                        : "offscreen, plain widgets for the web views",
                topLevel ? "top-level" : "in a document area");
    std::printf("load average (1, 5 min) before: %s\n", benchchild::LoadAverage().c_str());
    std::fflush(stdout);

    char pattern[] = "/tmp/document-window-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string scratch = pattern;
    InitPDFPreflight();
    registerEngineCheckCatalogue();
    registerEngineGrouping();

    // The files, copied into the scratch folder (the window and gs read the
    // same copy).
    std::vector<BenchFile> files;
    fs::copy_file(kSamples + "/sample-ad.pdf", scratch + "/sample-ad.pdf");
    files.push_back({"sample ad", scratch + "/sample-ad.pdf", 1, "PDFX-1a Ads", true});
    // The 20-page copy: a road of its own unless --one-page, and always the
    // file of the opening and the Cancel cases (opened without a ticket, its
    // window shows the ticket tab's web view).
    const std::string twenty = benchchild::SampleAdFile(kSource, 20);
    if (twenty.empty()) {
        std::printf("make-sample-ad.sh --pages 20 failed\n");
        return 1;
    }
    fs::copy_file(twenty, scratch + "/sample-ad-20p.pdf");
    const BenchFile twentyPages{"20 pages", scratch + "/sample-ad-20p.pdf", 20, "process-pages",
                                false};
    if (!onePage)
        files.push_back(twentyPages);
    const std::string paths = scratch + "/accept-paths";
    if (benchchild::Run({kSource + "/tests/data/accept-paths/make_accept_paths.sh", paths}, 1).ok ==
            false ||
        !fs::exists(paths + "/many.cfg")) {
        std::printf("make_accept_paths.sh failed\n");
        return 1;
    }

    bool ok = true;
    {
        Bench bench;
        if (!bench.setUp(scratch + "/world", !topLevel))
            return 1;
        double idle = 0;
        {
            StallMeter meter;
            meter.start();
            serveFor(1000);
            idle = meter.stop();
        }
        std::printf("largest lateness of the 10 ms timer over an idle second: %.0f ms\n", idle);
        // As in the desktop program once its main window shows: the web
        // engine starts, then, in a turn of its own, the document windows'
        // web view is made ahead; each one's largest stall is printed (once
        // per program, at its start).
        if (display) {
            StallMeter meter;
            meter.start();
            TSApplicationQt::initWebEngine();
            serveFor(100);
            const double engine = meter.stop();
            meter.start();
            keepInfoWebViewReady(true);
            const bool made = serveUntil([] { return waitingInfoWebView() != nullptr; }, 10000);
            serveFor(500);
            const double ahead = meter.stop();
            std::printf("at program start: the web engine's start, largest stall %.0f ms; the "
                        "document window's web view made ahead%s, largest stall %.0f ms\n",
                        engine, made ? "" : " (NOT MADE)", ahead);
            if (verbose) {
                std::string line = "    stalls above 30 ms while it was made (at, ms):";
                for (const auto& [at, late] : meter.stalls)
                    line += " " + std::to_string(at) + ":" + std::to_string(int(late));
                std::printf("%s\n", line.c_str());
            }
        }
        // One road first, untimed: the engine's and the web engine's first
        // use is no part of a document's road.
        (void)bench.road(files.front());

        double roadStall = 0;
        if (!cancelOnly)
            for (const BenchFile& file : files)
                ok = RoadAgainstGs(bench, file, rounds, scratch, roadStall) && ok;

        const BenchFile& cancelFile = twentyPages;
        double realCancel = 0, settleMs = 0;
        std::string failure;
        Opening opening;
        std::vector<std::pair<qint64, double>> cancelStalls;
        const bool cancelled = bench.cancelInChecking(cancelFile, opening, realCancel, settleMs,
                                                      cancelStalls, failure);
        if (opening.ready >= 0) {
            const std::string painted =
                opening.webView
                    ? "web view painted after " + std::to_string(opening.painted) + " ms"
                    : std::string("no web view (offscreen)");
            std::printf("Opening the window (%s): made and the file opened in %lld ms, shown "
                        "after %lld ms, %s, ready after %lld ms; largest stall %.0f ms (target "
                        "<= 50 ms): %s\n",
                        cancelFile.label.c_str(), static_cast<long long>(opening.made),
                        static_cast<long long>(opening.shown), painted.c_str(),
                        static_cast<long long>(opening.ready), opening.stall,
                        opening.stall <= 50 ? "met" : "MISSED");
            if (verbose) {
                std::string line = "    stalls above 30 ms over the opening (at, ms):";
                for (const auto& [at, late] : opening.stalls)
                    line += " " + std::to_string(at) + ":" + std::to_string(int(late));
                std::printf("%s\n", line.c_str());
            }
        }
        if (cancelled) {
            std::printf("Cancel in checking (%s, real check, the window ready first): largest "
                        "stall %.0f ms (target <= 50 ms): %s; settled in opened after %.0f ms\n",
                        cancelFile.label.c_str(), realCancel, realCancel <= 50 ? "met" : "MISSED",
                        settleMs);
            if (verbose) {
                std::string line = "    stalls above 30 ms after the click (at, ms):";
                for (const auto& [at, late] : cancelStalls)
                    line += " " + std::to_string(at) + ":" + std::to_string(int(late));
                std::printf("%s\n", line.c_str());
            }
        } else {
            std::printf("Cancel in checking (%s): %s\n", cancelFile.label.c_str(), failure.c_str());
            ok = false;
        }
        double slowCancel = 0;
        if (bench.cancelSlowJob(slowCancel))
            std::printf("Cancel in checking (a job ignoring interruption for 2 s): largest stall "
                        "%.0f ms (target <= 50 ms): %s\n",
                        slowCancel, slowCancel <= 50 ? "met" : "MISSED");
        else {
            std::printf("Cancel of a job ignoring interruption: no single completion\n");
            ok = false;
        }

        double first = 0, again = 0;
        int entries = 0;
        if (!cancelOnly) {
            if (bench.acceptAsPopup(files.front(), paths + "/many.cfg", first, again, entries,
                                    failure))
                std::printf("Accept As... with 1,000 accept paths (%d popup entries): largest "
                            "stall %.0f ms with the file read, %.0f ms with the list kept (target "
                            "<= 50 ms): %s\n",
                            entries, first, again, std::max(first, again) <= 50 ? "met" : "MISSED");
            else {
                std::printf("Accept As... with 1,000 accept paths: %s\n", failure.c_str());
                ok = false;
            }
        }
        bench.tearDown();
    }
    std::printf("load average (1, 5 min) after: %s\n", benchchild::LoadAverage().c_str());
    // The inspectors' page-render worker goes before the application does.
    stopRenderWorker();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return ok ? 0 : 1;
}
