/*
 * Runs one database synchronisation on a worker thread and brings its results back to the GUI
 * thread. The constructor connects the signals first and then starts the thread. There
 * updateThread ties the updater's callbacks to those signals, syncs, commits, stores the outcome
 * and emits thread_ended_signal as its last act. on_finished then joins the thread, frees the
 * updater, tells the window how the run ended and schedules the deletion. The two threads share
 * the updater and two atomics, m_stopRequested and m_outcome; m_thread, m_stopping and the window
 * belong to the GUI side alone.
 */
#include "syncWindow/TSSyncDatabase.h"

#include "app/TransactionLogUpload.h"
#include "syncWindow/TSSyncProgressDialog.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "widgets/MessageBoxes.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <boost/thread/thread.hpp>

#include <mutex>
#include <utility>

namespace {

// Has no lock because the GUI thread alone reads and writes it.
TSSyncDatabase* gCurrent = nullptr;

// Guards both hooks, which updateThread and startThread copy out before they use them.
std::mutex gHooksMutex;
TSSyncDatabase::ThreadStarter gThreadStarter;
TSSyncDatabase::TextObserver gTextObserver;

// The starter is called after the lock is released: the body is updateThread, which takes the same
// mutex, so a starter that ran the body at once would otherwise deadlock.
std::unique_ptr<boost::thread> startThread(std::function<void()> body) {
    TSSyncDatabase::ThreadStarter starter;
    {
        std::lock_guard<std::mutex> lock(gHooksMutex);
        starter = gThreadStarter;
    }
    if (starter)
        return starter(std::move(body));
    return std::make_unique<boost::thread>(std::move(body));
}

ustring databaseText(const ustring& key) {
    return ustring_load(key, "database");
}

} // namespace

void TSSyncDatabase::setThreadStarter(ThreadStarter starter) {
    std::lock_guard<std::mutex> lock(gHooksMutex);
    gThreadStarter = std::move(starter);
}

void TSSyncDatabase::setTextObserver(TextObserver observer) {
    std::lock_guard<std::mutex> lock(gHooksMutex);
    gTextObserver = std::move(observer);
}

TSSyncDatabase* TSSyncDatabase::current() {
    return gCurrent;
}

TSSyncDatabase::TSSyncDatabase(std::unique_ptr<TSDBUpdater> updater)
    : QObject(nullptr), m_updater(std::move(updater)) {
    gCurrent = this;
    // The signals are emitted on the worker thread, so queued delivery is what keeps the slots on
    // the GUI thread. It also keeps their order: the last text or error arrives before
    // on_finished.
    connect(this, &TSSyncDatabase::progress_signal, this, &TSSyncDatabase::progress_slot,
            Qt::QueuedConnection);
    connect(this, &TSSyncDatabase::commentary_signal, this, &TSSyncDatabase::commentary_slot,
            Qt::QueuedConnection);
    connect(this, &TSSyncDatabase::exception_signal, this, &TSSyncDatabase::exception_slot,
            Qt::QueuedConnection);
    connect(this, &TSSyncDatabase::thread_ended_signal, this, &TSSyncDatabase::on_finished,
            Qt::QueuedConnection);
    // Read here, on the GUI thread, and captured by value, so the thread does not depend on this
    // local after the constructor returns.
    const UFileSpecCore dataFolder(TSPreferences::readDataFolder());
    try {
        // The thread may be running before m_thread is assigned, so updateThread must not use that
        // member.
        m_thread = startThread([this, dataFolder] { updateThread(dataFolder); });
    } catch (...) {
        // The destructor does not run for an object whose constructor threw:
        // no pointer to it may stay behind.
        gCurrent = nullptr;
        throw;
    }
}

TSSyncDatabase::~TSSyncDatabase() {
    waitForThread();
    // Between on_finished and the deferred deletion a newer controller may have put itself here;
    // its pointer must stay.
    if (gCurrent == this)
        gCurrent = nullptr;
    m_updater.reset();
}

void TSSyncDatabase::showProgressDialog() {
    if (!m_progressDialog) {
        auto* dialog = new TSSyncProgressDialog;
        connect(dialog->cancelButton, &QPushButton::clicked, this,
                &TSSyncDatabase::on_cancelButton_clicked);
        connect(dialog, &QObject::destroyed, this, &TSSyncDatabase::on_updateUI_destroyed);
        m_progressDialog = dialog;
        // A window opened after the stop was asked for has missed that call and is brought up to
        // date here.
        if (m_stopping)
            dialog->showCancelling();
    }
    m_progressDialog->show();
    m_progressDialog->raise();
    m_progressDialog->activateWindow();
}

TSSyncProgressDialog* TSSyncDatabase::progressDialog() const {
    return m_progressDialog;
}

void TSSyncDatabase::stopThread() {
    if (!m_thread || m_stopping)
        return;
    m_stopping = true;
    // The flag outlives the interruption: once the updater has caught that,
    // interruption_requested() is false again and this alone tells updateThread of the stop.
    m_stopRequested.store(true);
    m_thread->interrupt();
    if (m_progressDialog)
        m_progressDialog->showCancelling();
}

void TSSyncDatabase::waitForThread() {
    if (!m_thread)
        return;
    stopThread();
    joinThread();
}

void TSSyncDatabase::joinThread() {
    // A null m_thread means it was joined before, so on_finished may still arrive after
    // waitForThread without harm.
    if (!m_thread)
        return;
    try {
        m_thread->join();
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSSyncDatabase::joinThread") << "cannot join the thread: " << e.what();
        m_thread->detach();
    }
    m_thread.reset();
}

void TSSyncDatabase::updateThread(const UFileSpecCore& dataFolder) {
    const char* f = "TSSyncDatabase::updateThread";
    // One copy serves the whole run, so the callbacks need no lock.
    TextObserver observer;
    {
        std::lock_guard<std::mutex> lock(gHooksMutex);
        observer = gTextObserver;
    }
    const auto translate = [&observer](const ParamString& text) {
        if (observer)
            observer(text);
        return QString::fromStdString(ParamString::translate(text, databaseText).str());
    };
    bool errorShown = false;
    m_updater->setProgressCallback([this](int value) { emit progress_signal(value); });
    m_updater->setCommentaryCallback(
        [this, &translate](const ParamString& text) { emit commentary_signal(translate(text)); });
    // errorShown records that the user was given a reason, which later separates ErrorShown from
    // Failed.
    m_updater->setExceptionCallback(
        [this, &translate, &errorShown](const ParamString& title, const ParamString& message) {
            errorShown = true;
            emit exception_signal(translate(title), translate(message));
        });

    // Cancel reaches the updater as an interruption, which it catches and
    // reports as "Update cancelled"; the stop is noticed here as well, so
    // that a run stopped after its last interruption point is not
    // published either.
    const auto stopped = [this] {
        return m_stopRequested.load() || boost::this_thread::interruption_requested();
    };
    // The starting value is also the result of the catch (...) branch, which sets none.
    Outcome outcome = Outcome::Failed;
    try {
        const bool ok = m_updater->sync(dataFolder, false);
        // The stop is looked at between sync and commit. If Cancel comes during a commit that
        // succeeds, the run still ends as Done.
        if (ok && stopped()) {
            emit commentary_signal(translate(ParamString("Update cancelled")));
            outcome = Outcome::Cancelled;
        } else if (ok && m_updater->state() == TSDBUpdater::kUnchanged) {
            TS_LOG_INFO(f) << "nothing changed, nothing to publish";
            outcome = Outcome::Done;
        } else if (ok && m_updater->commit()) {
            uploadTransactionLog(m_updater->user());
            outcome = Outcome::Done;
        } else {
            TS_LOG_ERROR(f) << "update failed...";
            outcome = errorShown ? Outcome::ErrorShown : Outcome::Failed;
        }
    } catch (const boost::thread_interrupted&) {
        // boost::thread_interrupted does not derive from std::exception, so it needs a handler of
        // its own.
        outcome = Outcome::Cancelled;
    } catch (const std::exception& e) {
        TS_LOG_ERROR(f) << "update failed: " << e.what();
        emit exception_signal(translate(ParamString("Error")),
                              translate(ParamString(ustring(e.what()))));
        outcome = Outcome::ErrorShown;
    } catch (...) {
        TS_LOG_ERROR(f) << "update failed: unknown exception";
    }
    // A run that failed because it was stopped was cancelled, not failed.
    if (outcome == Outcome::Failed && stopped())
        outcome = Outcome::Cancelled;
    // The callbacks hold references to translate and errorShown, which end with this function,
    // while the updater lives on until on_finished.
    m_updater->setProgressCallback(nullptr);
    m_updater->setCommentaryCallback(nullptr);
    m_updater->setExceptionCallback(nullptr);
    // Stored before the signal, because on_finished reads it.
    m_outcome.store(outcome);
    emit thread_ended_signal();
}

void TSSyncDatabase::progress_slot(int value) {
    // The window may have been closed while the run goes on; the value is then dropped.
    if (m_progressDialog)
        m_progressDialog->progressBar->setValue(value);
}

void TSSyncDatabase::commentary_slot(QString text) {
    if (m_progressDialog)
        m_progressDialog->label->setText(text);
}

void TSSyncDatabase::exception_slot(QString info, QString text) {
    if (!m_progressDialog)
        return;
    // The answer may come after the window has gone; the QPointer is null by then and the lambda
    // does nothing.
    QPointer<TSSyncProgressDialog> dialog = m_progressDialog;
    showCriticalMessageLater(
        dialog,
        [dialog](int result) {
            if (dialog)
                dialog->on_alert_finished(result);
        },
        info, text);
    // Set before on_finished can run, so that runEnded neither enables the button nor starts the
    // closing timer under the open box.
    dialog->alertOpen = true;
    dialog->showError(info, text);
}

void TSSyncDatabase::on_finished() {
    // The thread has emitted its last signal: the join only waits for it to
    // return. The updater goes at once (freeing the database's update lock)
    // and a new run may start before this object is deleted.
    joinThread();
    m_updater.reset();
    if (gCurrent == this)
        gCurrent = nullptr;
    // Only Failed keeps the window open with its Close button. Done and Cancelled let it close by
    // itself, and after ErrorShown the answer to the box closes it.
    if (m_progressDialog)
        m_progressDialog->runEnded(m_outcome.load() == Outcome::Failed);
    deleteLater();
}

void TSSyncDatabase::on_updateUI_destroyed() {
    m_progressDialog = nullptr;
}

// The same button closes the window after the run; stopThread then finds no thread and returns.
void TSSyncDatabase::on_cancelButton_clicked() {
    stopThread();
}
