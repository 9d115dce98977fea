// gui-open FILE... [--db DB] [--as-database]: opens each file in the desktop
// program's application object, offscreen, and prints one line per file:
//
//   FILE <tab> OUTCOME <tab> code=N <tab> reset=0|1 <tab> stall=MS <tab> probe=KIND
//
// Without --as-database each file reaches the application as a file-open
// event, as the desktop hands it over; OUTCOME is the state its document
// settled in ("Opened", "Ticket only", ...), or the text of the box shown
// (a refused file). Documents open in the program's document window
// (TSDocumentQt), its web views replaced by plain widgets. With --as-database each file becomes the
// configured database (DatabaseSpec) and is opened as at start-up; OUTCOME is "opened" (or "opened,
// older format" when the update was declined), or the text of the error box; code is the database
// error code and reset tells whether the database preferences were forgotten. PROBE says what the
// file is when opened directly, outside the program's opener: "database", "not a database" (the
// shared-file decoder or the database engine refuses its bytes), "missing", or "error N" for
// another failure; it is "-" for files opened as documents.
//
// stall is the worst lateness, in milliseconds, of a 10 ms timer on the GUI
// thread while the file was opened. --db DB configures DB as the database
// before the files are opened as documents.
//
// Every box is answered at once with its default button (Ok when it has
// none) and recorded. The process works in a scratch home folder of its own
// (HOME, XDG folders, application data), so that no setting of the user is
// read or changed; automatic synchronisation is off and the service
// addresses point at a closed port of the loopback address. The exit status
// is 0 when a line was printed for every file, 2 on usage errors.
#include "app/CommandLine.h"
#include "app/ConfiguredDatabase.h"
#include "app/ProgramEntry.h"
#include "app/ProgramModes.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "desktop/TSApplicationQt.h"
#include "documentWindow/TSDocumentQt.h"
#include "scratch_home.h"
#include "setupWizard/SetupWizard.h"
#include "syncWindow/DatabaseWithProgress.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBException.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Upper bounds of one file: the document's jobs, and its closing.
constexpr qint64 kSettleLimitMs = 45000;
constexpr qint64 kCloseLimitMs = 10000;
// A document counts as settled once its state held this long with no
// working state.
constexpr qint64 kQuietMs = 300;

// The worst lateness of a 10 ms timer on the GUI thread.
class StallMeter : public QObject {
  public:
    StallMeter() {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(10);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            const qint64 now = mClock.nsecsElapsed();
            const qint64 late = now - mLast - 10'000'000;
            mWorst = std::max(mWorst, late);
            mLast = now;
        });
        mClock.start();
        mTimer.start();
    }
    void restart() {
        mLast = mClock.nsecsElapsed();
        mWorst = 0;
    }
    // Milliseconds, rounded down; the time since the last tick counts too,
    // so that a stall at the very end is not missed.
    qint64 worstMs() const {
        const qint64 pending = mClock.nsecsElapsed() - mLast - 10'000'000;
        return std::max(mWorst, pending) / 1'000'000;
    }

  private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mWorst = 0;
};

// The file being opened, for the line of an ending process.
std::string* gCurrent = nullptr;

// The boxes shown while one file was opened.
std::vector<std::string> gBoxes;

int answerBox(QMessageBox& box) {
    std::string text = box.text().toStdString();
    if (!box.informativeText().isEmpty())
        text += " " + box.informativeText().toStdString();
    gBoxes.push_back(text);
    QAbstractButton* chosen = box.defaultButton();
    if (chosen == nullptr)
        chosen = box.button(QMessageBox::Ok);
    if (chosen == nullptr && !box.buttons().isEmpty())
        chosen = box.buttons().front();
    if (chosen == nullptr)
        return int(QMessageBox::NoButton);
    chosen->click();
    const int standard = int(box.standardButton(chosen));
    return standard != QMessageBox::NoButton ? standard : 0;
}

// A field of the line: tabs and line breaks become blanks.
std::string field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.empty() ? "-" : text;
}

std::string boxesText() {
    std::string text;
    for (const std::string& box : gBoxes)
        text += (text.empty() ? "" : " | ") + box;
    return text;
}

void runEventsFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The name of a document state in the lines ("Checking", "Ready", ...).
std::string documentStateText(int state) {
    static const char* const kTexts[kDocumentStateCount] = {"New",
                                                            "Plug-in details",
                                                            "Layout details",
                                                            "Handed back",
                                                            "Opened",
                                                            "Ticket only",
                                                            "Needs distilling",
                                                            "Distilling",
                                                            "Distilling failed",
                                                            "Checking",
                                                            "Needs fixing",
                                                            "Fixing",
                                                            "Faults",
                                                            "Engine error",
                                                            "Needs soft proof",
                                                            "Ready",
                                                            "Post-processing",
                                                            "Copying",
                                                            "Uploading",
                                                            "Done"};
    if (state < 0 || state >= kDocumentStateCount)
        return "State " + std::to_string(state);
    return kTexts[state];
}

std::vector<TSDocumentQt*> documentWindows(QMdiArea* area) {
    std::vector<TSDocumentQt*> windows;
    if (area == nullptr)
        return windows;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* view = qobject_cast<TSDocumentQt*>(sub->widget()))
            windows.push_back(view);
    return windows;
}

// The state of the window's document; -1 once the document has gone.
int stateOf(const TSDocumentQt& window) {
    return window.document() != nullptr ? window.document()->state() : -1;
}

// States in which the document's own jobs still work.
bool working(int state) {
    switch (state) {
    case -1:
    case kStateNew:
    case kStateNeedsDistil:
    case kStateDistilling:
    case kStateChecking:
    case kStateFixing:
    case kStatePostProcessing:
    case kStateCopying:
    case kStateUploading:
        return true;
    default:
        return false;
    }
}

// Opens one file by a file-open event and waits for its document to settle
// (or for a refusal); closes its windows afterwards.
std::string openAsDocument(TSApplicationQt& app, const QString& path) {
    QMdiArea* area = app.documentArea();
    const std::vector<TSDocumentQt*> before = documentWindows(area);
    const std::set<TSDocumentQt*> old(before.begin(), before.end());
    const std::size_t liveBefore = TSDocument::liveDocumentCount();
    QCoreApplication::postEvent(&app, new QFileOpenEvent(path));

    QPointer<TSDocumentQt> document;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer quiet;
    int lastState = -2;
    std::string outcome;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (document.isNull()) {
            for (TSDocumentQt* view : documentWindows(area))
                if (old.count(view) == 0)
                    document = view;
        }
        if (document.isNull()) {
            // Refused: the box came and no document stayed.
            if (!gBoxes.empty() && TSDocument::liveDocumentCount() <= liveBefore)
                break;
            if (clock.elapsed() > kSettleLimitMs) {
                outcome = "no document";
                break;
            }
            continue;
        }
        const int state = stateOf(*document);
        if (state != lastState) {
            lastState = state;
            quiet.start();
        }
        if (!working(state) && quiet.elapsed() >= kQuietMs)
            break;
        if (clock.elapsed() > kSettleLimitMs) {
            outcome = "unsettled ";
            break;
        }
    }
    if (!document.isNull())
        outcome += documentStateText(stateOf(*document));
    if (!gBoxes.empty())
        outcome += (outcome.empty() ? "" : "; ") + boxesText();

    // Closes every document window the file opened and waits for the
    // documents to go.
    if (area != nullptr)
        for (QMdiSubWindow* sub : area->subWindowList())
            if (old.count(qobject_cast<TSDocumentQt*>(sub->widget())) == 0)
                sub->close();
    QElapsedTimer closing;
    closing.start();
    while (TSDocument::liveDocumentCount() > liveBefore && closing.elapsed() < kCloseLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (TSDocument::liveDocumentCount() > liveBefore)
        outcome += " (document not closed)";
    return outcome;
}

// What the file is, opened directly as a shared database file under a
// copy name of its own.
std::string probeDatabase(const QString& path) {
    if (!QFileInfo(path).isFile())
        return "missing";
    TSDBSpec spec;
    spec.path = UFileSpecCore(path.toStdString().c_str());
    spec.copyName = "probe";
    try {
        std::shared_ptr<TSDBAccess> access = TSDBAccess::openOrThrow(spec);
        return access ? "database" : "no access";
    } catch (const TSDBNotADatabase&) {
        return "not a database";
    } catch (const TSDBException& e) {
        return "error " + std::to_string(e.code());
    } catch (const std::exception&) {
        return "error 1";
    }
}

bool databaseSettingPresent() {
    TSPreferences::ReadLock preferences;
    return !preferences->value("DatabaseSpec").empty();
}

void configureDatabase(const QString& path) {
    TSPreferences& preferences = TSPreferences::instance();
    for (const char* key : {"mysql_host", "mysql_port", "mysql_user", "mysql_password", "mysql_db"})
        preferences.setValue(key, "");
    preferences.setValue("DatabaseSpec", ustring(path.toStdString().c_str()));
}

// Opens one file as the configured database, shows a failure as the
// program does; "code" and "reset" are filled in.
std::string openAsDatabase(const QString& path, int& code, bool& reset) {
    if (theApplication != nullptr)
        theApplication->closeDatabase();
    configureDatabase(QFileInfo(path).absoluteFilePath());
    ustring text;
    code = 0;
    std::string outcome;
    try {
        std::shared_ptr<TSDBAccess> access = openDatabaseWithProgress(code, text);
        reset = !databaseSettingPresent();
        if (code != 0)
            reportDatabaseError(code, text);
        if (access) {
            outcome = access->needsUpdate() ? "opened, older format" : "opened";
            // The program goes on to its reader.
            if (!access->needsUpdate() && !access->getReader())
                outcome += ", no reader";
        }
    } catch (const std::exception& e) {
        outcome = std::string("exception: ") + e.what();
    }
    if (!gBoxes.empty())
        outcome += (outcome.empty() ? "" : "; ") + boxesText();
    return outcome.empty() ? "nothing" : outcome;
}

// What the run is given.
struct Run {
    std::vector<std::string> files;
    std::vector<QString> paths;
    std::string database;
    bool asDatabase = false;
};
Run gRun;

// The desktop program's part of the run, started the way the program starts
// its GUI mode (after the logger and the engine).
int openFiles(const CommandLine&) {
    const Run& run = gRun;
    int qtArgc = 1;
    char program[] = "gui-open";
    char* qtArgv[] = {program, nullptr};
    TSApplicationQt app(qtArgc, qtArgv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.init();
    // Documents open in the desktop program's document window. Its web
    // views are plain widgets: the web engine needs a display and more
    // address space than a corpus run allows, and opening a file does not
    // depend on the page the ticket editor shows.
    TSDocumentQt::setRealWebViews(false);
    installDocumentWindows();
    // No synchronisation, no service reached.
    for (const char* key : {"SYNCURL", "IMAGEURL", "TXURL", "YKJSONSERVICEURL"})
        setConfigValue(key, "http://127.0.0.1:9/");
    TSPreferences::instance().setValue("SyncInterval", "0");
    if (!run.database.empty())
        configureDatabase(QString::fromStdString(run.database));
    StallMeter stalls;
    // The start-up sequence runs first.
    runEventsFor(300);

    for (std::size_t i = 0; i < run.paths.size(); ++i) {
        std::string name = run.files[i];
        gCurrent = &name;
        gBoxes.clear();
        stalls.restart();
        int code = 0;
        bool reset = false;
        std::string outcome;
        std::string probe = "-";
        if (run.asDatabase) {
            probe = probeDatabase(run.paths[i]);
            outcome = openAsDatabase(run.paths[i], code, reset);
        } else {
            outcome = openAsDocument(app, run.paths[i]);
        }
        std::printf("%s\t%s\tcode=%d\treset=%d\tstall=%lld\tprobe=%s\n", field(name).c_str(),
                    field(outcome).c_str(), code, reset ? 1 : 0,
                    static_cast<long long>(stalls.worstMs()), probe.c_str());
        std::fflush(stdout);
        gCurrent = nullptr;
    }
    if (theApplication != nullptr)
        theApplication->closeDatabase();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Run& run = gRun;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--as-database") {
            run.asDatabase = true;
        } else if (arg == "--db" && i + 1 < argc) {
            run.database = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: gui-open FILE... [--db DB] [--as-database]\n");
            return 2;
        } else {
            run.files.push_back(arg);
        }
    }
    if (run.files.empty()) {
        std::fprintf(stderr, "usage: gui-open FILE... [--db DB] [--as-database]\n");
        return 2;
    }
    // The files as given, before the working folder could change.
    for (const std::string& file : run.files)
        run.paths.push_back(QFileInfo(QString::fromStdString(file)).absoluteFilePath());
    if (!run.database.empty())
        run.database =
            QFileInfo(QString::fromStdString(run.database)).absoluteFilePath().toStdString();

    const std::string home = makeScratchHome("gui-open");
    if (home.empty()) {
        std::fprintf(stderr, "gui-open: no scratch folder\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    setMessageBoxAnswerer(answerBox);
    TSApplicationQt::setUrlOpener([](const QUrl&) {});
    // A re-install box ends the program: the line says so.
    TSApplicationQt::setProcessExit([](int code) {
        std::printf("%s\texit %d: %s\tcode=-\treset=-\tstall=-\tprobe=-\n",
                    gCurrent ? field(*gCurrent).c_str() : "-", code, field(boxesText()).c_str());
        std::fflush(stdout);
        std::_Exit(code);
    });
    SetupWizardHooks wizard;
    wizard.runInitialSetup = [](bool, bool, bool) { return true; };
    wizard.isRunning = [] { return false; };
    setSetupWizardHooks(wizard);

    prepareProcess();
    setGuiModeRunner(openFiles);
    CommandLine line;
    line.mode = ProgramMode::none;
    line.programPath = "gui-open";
    const int status = runCommandLine(line, std::cout, std::cerr);
    QDir(QString::fromStdString(home)).removeRecursively();
    return status == 0 ? 0 : 1;
}
