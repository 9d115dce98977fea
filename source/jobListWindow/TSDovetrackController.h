// The job-list controller: the one object through which the desktop program
// uses the job-list service. It keeps the jobs the service last delivered,
// the user's choices of which jobs to see, the poll timer, the tray icon
// that announces waiting jobs and the job-list window, and carries out the
// window's actions on selected jobs.
//
// Every service call runs on the controller's service thread, which owns
// the client: a fetch (change stamp, then the whole list when the stamp
// changed) and the resets and progress marks of the ticket actions are
// queued there, so the GUI never waits on the network. At most one fetch is
// under way; a refresh asked for meanwhile is dropped, but an invalidation
// (forced refresh, an action that changed a job) makes the running fetch
// store no stamp and runs one more fetch after it. A fetch that a scope
// switch or a client rebuild abandoned is interrupted and its result is
// discarded.
#pragma once

#include "jobListClient/DTEntity.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class JobListClient;
class JobListServiceThread;
class QTimer;
class TSDBReader;
class TSDovetrackWindow;

// What the controller needs of the rest of the program. Empty members take
// the program's own (database reader and user, document controller, layout
// hand-back, ticket checks); tests replace them.
struct DovetrackServices {
    // A new service client for the database's service user; null without a
    // database.
    std::function<std::unique_ptr<JobListClient>()> makeClient;
    // The database reader for output profiles; null without a database.
    // Called on the service thread, after each fetched list.
    std::function<std::shared_ptr<TSDBReader>()> openReader;
    // Whether every ticket exports with this installation's defaults.
    std::function<bool(const std::vector<WTicketT>&)> validateTickets;
    // Hands the tickets to the layout application; throws
    // std::runtime_error("no layout process") when none runs.
    std::function<bool(const std::vector<WTicketT>&)> createLayout;
    std::function<bool(const std::vector<WTicketT>&)> updateLayout;
    // One document per ticket on the file (none: no file), with or without
    // the check of its ticket.
    std::function<void(const std::vector<WTicketT>&, const UFileSpecCore&, bool check)>
        openDocuments;
    // The file for "Use Ticket"; an invalid path when cancelled. Empty: the
    // window's open-file dialog.
    std::function<UFileSpecCore()> askForPdf;
    // Milliseconds: the first fetch after construction, the poll interval
    // and the delay of the fetch after a client rebuild.
    int startDelay = 2000;
    int pollInterval = 300000;
    int rebuildDelay = 10;
};
// Installs the services later controllers take; answers the previous ones.
DovetrackServices setDovetrackServices(DovetrackServices services);

class TSDovetrackController : public QObject {
    Q_OBJECT

  public:
    TSDovetrackController();
    ~TSDovetrackController() override;

    // Creates the job-list window on first use and brings it to the front.
    void showWindow();
    // Waiting jobs of the whole list (filters ignored).
    int availableTicketCount() const;
    // Marks the stored change stamp invalid and refreshes the list.
    void forceRefresh();

    // The job of a visible row (below visibleRowCount), else null.
    const DTEntity* entityAt(int row) const;
    // The publication date and material deadline of a visible row's job,
    // read once per fetched list (on the service thread) so that sorting
    // and filtering do not parse them per comparison; null dates for a row
    // without a job.
    UDateTime pubDateAt(int row) const;
    UDateTime deadlineAt(int row) const;
    int visibleRowCount() const { return int(mVisibleRows.size()); }

    bool usersJobsOnly() const { return mUsersJobsOnly; }
    bool hideSent() const { return mHideSent; }
    int filterDays() const { return mFilterDays; }
    void setUsersJobsOnly(bool usersJobsOnly);
    void setHideSent(bool hide);
    void setFilterDays(int days);

    // ---- ticket actions (selected job keys, ordered by key)
    void resetJobStatus(const ustring& jobKey);
    void openTickets(const std::set<ustring>& keys, bool use);
    void createLayout(const std::set<ustring>& keys);
    void updateLayout(const std::set<ustring>& keys);
    bool validateTickets(const std::vector<WTicketT>& tickets);

    // ---- state, for the window and for tests
    TSDovetrackWindow* window() const;
    bool hasClient() const { return mHasClient; }
    bool isFetching() const { return mFetchRunning; }
    ustring storedStamp() const;
    // The text of the last failure (fetch or action); empty when none.
    ustring errorText() const;
    const std::vector<DTEntity>& jobs() const { return mJobs; }
    QSystemTrayIcon* trayIcon() const { return mTray; }
    // The tray's tool tip as it is or would be shown (empty: no waiting job).
    QString trayText() const;
    // Fetches finished so far (for tests that wait for one).
    int completedFetches() const { return mCompletedFetches; }
    // Recomputes which jobs pass the filters, as of `now`.
    void rebuildVisibleRows(const UDateTime& now);
    // The day count of a job's date from now, as the day filter uses it:
    // the ceiling of the days between, computed in 64 bits; the smallest
    // 64-bit value for a job without a date.
    static int64_t dayCount(const UDateTime& date, const UDateTime& now);

    // Reacts to a changed preference key (connected to the preferences).
    void preferenceChanged(const ustring& key);

  signals:
    // On the service thread when a fetch ends; changed: a new list waits.
    void fetchDone(quint64 fetchId, bool changed);

  private slots:
    void refreshList();
    void fetchDoneMainThread(quint64 fetchId, bool changed);
    void windowDestroyed(QObject* i_obj);
    void systemTrayActivated(QSystemTrayIcon::ActivationReason i_reason);
    void systemTrayMessageClicked();
    void saveState();

  private:
    void fetchOnServiceThread(JobListClient* client, quint64 fetchId, bool usersOnly);
    // The stamp becomes "invalid"; a running fetch then stores none and one
    // more fetch follows it.
    void invalidate();
    // Abandons the running fetch: its call is interrupted, its end ignored.
    void abandonFetch();
    void rebuildClient();
    void rebuildVisibleRows();
    void updateTrayIcon();
    void showStateInWindow();
    std::vector<WTicketT> ticketsOf(const std::set<ustring>& keys) const;
    void layoutCommand(const std::set<ustring>& keys, bool create);
    // Runs on the GUI thread after a queued action call ended.
    void actionDone(const ustring& failure);

    DovetrackServices mServices;
    // The dates of a job, parsed once.
    struct JobDates {
        UDateTime pubDate;
        UDateTime deadline;
    };
    static std::vector<JobDates> readDates(const DTEntityList& jobs);
    std::vector<DTEntity> mFetched;      // under mLock
    std::vector<JobDates> mFetchedDates; // under mLock, parallel to mFetched
    std::vector<JobDates> mJobDates;     // parallel to mJobs
    quint64 mFetchedId = 0;              // under mLock: the fetch that filled mFetched
    std::vector<DTEntity> mJobs;
    std::vector<int64_t> mVisibleRows;
    int mFilterDays = -1;
    bool mHideSent = false;
    bool mHasClient = false;
    std::unique_ptr<JobListServiceThread> mService;
    ustring mStamp{"invalid"};   // under mLock
    uint64_t mInvalidations = 0; // under mLock
    bool mUsersJobsOnly = true;
    mutable std::mutex mLock;
    quint64 mFetchId = 0;                    // GUI: the current fetch
    std::atomic<quint64> mCurrentFetchId{0}; // the same, for the service thread
    bool mFetchRunning = false;
    bool mFetchAgain = false;
    int mCompletedFetches = 0;
    QTimer* mPollTimer = nullptr;
    ustring mLastError;   // under mLock: the last fetch failure
    ustring mActionError; // GUI: the last failed reset or progress mark
    boost::signals2::scoped_connection mPrefConnection;
    QSystemTrayIcon* mTray = nullptr;
    QPointer<TSDovetrackWindow> mWindow;
};

// Observers and stand-ins of the application's calls, for the application
// object's tests: a set member is called in place of the controller's own
// answer (created and destroyed only observe).
struct DovetrackHooks {
    std::function<void()> created;
    std::function<void()> destroyed;
    std::function<void()> forceRefresh;
    std::function<void()> showWindow;
    std::function<int()> availableTicketCount;
};
DovetrackHooks setDovetrackHooks(DovetrackHooks hooks);
