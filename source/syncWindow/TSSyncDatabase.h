#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ucomposed_string.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace boost {
class thread;
}

class TSDBUpdater;
class TSSyncProgressDialog;

// The controller of one database synchronisation: it owns the updater for
// the run, runs it on a thread of its own, turns the updater's callbacks
// into signals that reach the GUI thread (queued), and deletes itself when
// the thread has ended. At most one exists (current()); it is made, used
// and deleted on the GUI thread. Stopping interrupts the thread and never
// waits for it there, except in the destructor.
class TSSyncDatabase : public QObject {
    Q_OBJECT

  public:
    // Takes the updater and starts the thread. When the thread cannot be
    // started the error leaves the constructor and current() stays null.
    explicit TSSyncDatabase(std::unique_ptr<TSDBUpdater> updater);
    // Interrupts a thread still running and waits for it; current() becomes
    // null; the updater goes last (releasing the database's update lock).
    ~TSSyncDatabase() override;

    // The controller of the process, null when none exists (or when its run
    // has ended and it only waits for its deletion).
    static TSSyncDatabase* current();

    // Makes the progress window when there is none (its Cancel stops the
    // run), then shows, raises and activates it.
    void showProgressDialog();
    TSSyncProgressDialog* progressDialog() const;
    // Asks the thread to stop at its next interruption point and returns;
    // the window says "Cancelling…" until the thread has ended.
    void stopThread();
    // stopThread, then waits until the thread has ended (for the end of the
    // program, when no event loop runs any more).
    void waitForThread();

    // The body of the synchronisation thread.
    void updateThread(const UFileSpecCore& dataFolder);

    // ---- for tests ----
    // Starts the thread running body; the default makes a boost::thread
    // (whose interruption the updater observes). Null restores the default.
    using ThreadStarter = std::function<std::unique_ptr<boost::thread>(std::function<void()> body)>;
    static void setThreadStarter(ThreadStarter starter);
    // Called on the synchronisation thread with every text the updater's
    // callbacks pass, before it is translated. Set while no run exists.
    using TextObserver = std::function<void(const ucomposed_string& text)>;
    static void setTextObserver(TextObserver observer);

  signals:
    void progress_signal(int i);
    void commentary_signal(QString i_text);
    void exception_signal(QString i_info, QString i_text);
    void thread_ended_signal();

  public slots:
    void progress_slot(int value);
    void commentary_slot(QString text);
    void exception_slot(QString info, QString text);
    void on_finished();
    void on_updateUI_destroyed();
    void on_cancelButton_clicked();

  private:
    // How the run ended, set by the thread before thread_ended_signal.
    enum class Outcome { Running, Done, Cancelled, ErrorShown, Failed };

    void joinThread();

    QPointer<TSSyncProgressDialog> m_progressDialog;
    std::unique_ptr<TSDBUpdater> m_updater;
    std::unique_ptr<boost::thread> m_thread;
    std::atomic<Outcome> m_outcome{Outcome::Running};
    // Set on the GUI thread before the interruption, read by the thread.
    std::atomic<bool> m_stopRequested{false};
    bool m_stopping = false;
};
