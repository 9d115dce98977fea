/*
 * Keeps the job list up to date in the background and carries out what the user does with its
 * tickets. refreshList posts a fetch to the service thread; fetchOnServiceThread asks for the list
 * only when the service's stamp has changed, leaves it in mFetched and emits fetchDone;
 * fetchDoneMainThread then moves it into mJobs on the GUI thread and rebuilds mVisibleRows. mLock
 * guards what both threads touch: the stamp, the invalidation count, the error texts and the
 * fetched list, while mJobs, its dates and the visible rows belong to the GUI thread. A fetch is
 * known by its id, and a result with an outdated id is ignored. Actions on jobs run on the same
 * service thread and end in actionDone, which invalidates the stamp and fetches again.
 */
#include "jobListWindow/TSDovetrackController.h"

#include "app/TSApplication.h"
#include "app/TSDocument.h"
#include "jobListClient/JobListClient.h"
#include "jobListWindow/JobListServiceThread.h"
#include "jobListWindow/TSDovetrackWindow.h"
#include "liveSync/SyncMissingPublications.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "widgets/CallLater.h"
#include "widgets/CustomWidgetLoader.h"

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// The showWindow, forceRefresh and availableTicketCount hooks replace the work of the method they
// are named after; created and destroyed are merely called along the way.
DovetrackHooks& hooks() {
    static DovetrackHooks h;
    return h;
}

std::mutex& servicesLock() {
    static std::mutex m;
    return m;
}

// To be read or replaced only under servicesLock. Each controller copies the set when it is built,
// so a later change reaches only controllers made after it.
DovetrackServices& installedServices() {
    static DovetrackServices s;
    return s;
}

// Stored in place of a real stamp to make the next fetch read the whole list. This works as long
// as the service never answers with this very word.
const char* const kInvalidStamp = "invalid";

// The database the start-up opened: the job list never opens one itself,
// so a database that cannot be opened is reported once, by the start-up.
std::shared_ptr<TSDBReader> applicationReader() {
    // No application object and a failure to get the reader both end as null, which the callers
    // take as "no database".
    try {
        return theApplication != nullptr ? theApplication->openedDatabaseReader() : nullptr;
    } catch (const std::exception& error) {
        TS_LOG_ERROR("TSDovetrackController") << "no database reader: " << error.what();
        return nullptr;
    }
}

// The client is made from the user recorded in the database, so without a reader there is no
// client. The controller then notes that in mHasClient and fetches nothing.
std::unique_ptr<JobListClient> applicationClient() {
    std::shared_ptr<TSDBReader> reader = applicationReader();
    if (!reader)
        return nullptr;
    try {
        const DBUser user = reader->getUser();
        return std::make_unique<JobListClient>(user.part1, user.part2,
                                               theApplication->installationId());
    } catch (const std::exception& error) {
        TS_LOG_ERROR("TSDovetrackController") << "no job-list client: " << error.what();
        return nullptr;
    }
}

// Every ticket goes through the ticket model with this installation's
// defaults and must pass its check.
bool validateWithReader(const std::shared_ptr<TSDBReader>& reader,
                        const std::vector<WTicketT>& tickets) {
    if (!reader)
        return false;
    // Each ticket gets a fresh model and holder, so nothing carries over from the one before. The
    // first ticket that fails ends the check, and an empty list passes once there is a reader.
    for (const WTicketT& ticket : tickets) {
        WTicketT holder(std::make_shared<umessage>());
        LookupTicketModel model;
        model.setTicket(&holder);
        ustring dataFolder, units, profile, operatorName;
        {
            // The values are copied so that the preferences are not locked during the ticket work
            // below.
            TSPreferences::ReadLock prefs;
            dataFolder = prefs->dataFolder();
            units = prefs->value("UserUnits");
            profile = prefs->LocalProfileNameFixed();
            operatorName = prefs->value("OperatorName");
        }
        try {
            model.replaceTicket(UFileSpecCore(dataFolder), units, reader, ticket, profile,
                                operatorName);
            std::vector<ustring> messages;
            ustring rememberKey;
            ValidationFocus focus;
            // The messages stay here: the caller learns only yes or no, and answers a no by
            // opening the documents with the check flag set. An exception counts as a no as well.
            if (!model.validateDestinations(false, messages, rememberKey, focus))
                return false;
        } catch (const std::exception& error) {
            TS_LOG_INFO("TSDovetrackController::validateTickets")
                << "ticket cannot be used: " << error.what();
            return false;
        }
    }
    return true;
}

// The failure of a reset or progress mark in words: the job and what the
// client says failed.
ustring actionFailure(const char* pattern, const ustring& key, const JobListClient* client) {
    // Takes the client's own words first and its error number when there are none. It reads the
    // client's last error, so it has to be called on the service thread right after the call that
    // failed.
    const QString why =
        client == nullptr ? localised_qstring("there is no job-list service client", "dovetrack")
        : client->lastErrorText().empty()
            ? localised_qstring("error %0", "dovetrack")
                  .replace(QStringLiteral("%0"), QString::number(client->lastError()))
            : QString::fromUtf8(client->lastErrorText().c_str(),
                                int(client->lastErrorText().size()));
    // With job A7 and error 5, "Marking job %0 in progress failed: %1" becomes "Marking job A7 in
    // progress failed: error 5", if no translation applies. %0 is filled first, so a "%0" within
    // the client's words is left as it stands.
    return ustring(
        localised_qstring(pattern, "dovetrack")
            .replace(QStringLiteral("%0"), QString::fromUtf8(key.c_str(), int(key.size())))
            .replace(QStringLiteral("%1"), why)
            .toUtf8()
            .constData());
}

} // namespace

// Returns the hooks set before, so that a caller can put them back.
DovetrackHooks setDovetrackHooks(DovetrackHooks h) {
    return std::exchange(hooks(), std::move(h));
}

DovetrackServices setDovetrackServices(DovetrackServices services) {
    std::lock_guard<std::mutex> lock(servicesLock());
    return std::exchange(installedServices(), std::move(services));
}

TSDovetrackController::TSDovetrackController() {
    {
        std::lock_guard<std::mutex> lock(servicesLock());
        // Copied under the lock, then every empty callback below gets the program's own function.
        // Only askForPdf may stay empty, so it alone is tested before use.
        mServices = installedServices();
    }
    if (!mServices.makeClient)
        mServices.makeClient = applicationClient;
    if (!mServices.openReader)
        mServices.openReader = applicationReader;
    if (!mServices.validateTickets) {
        // Captured by value once the default is filled in, so the check reads from the same source
        // as the fetch and the lambda does not need the controller.
        auto openReader = mServices.openReader;
        mServices.validateTickets = [openReader](const std::vector<WTicketT>& tickets) {
            // Publications the tickets name and the database lacks come in
            // first (behind the long-operation window, with Cancel).
            if (TSPreferences::isSet("LiveSync"))
                syncMissingPublicationsForTickets(tickets);
            return validateWithReader(openReader(), tickets);
        };
    }
    if (!mServices.createLayout)
        mServices.createLayout = createLayoutForTickets;
    if (!mServices.updateLayout)
        mServices.updateLayout = saveDetailsForTickets;
    if (!mServices.openDocuments)
        mServices.openDocuments = [](const std::vector<WTicketT>& tickets,
                                     const UFileSpecCore& path,
                                     bool check) { openDocumentsForTickets(tickets, path, check); };

    // Saved when the program is about to quit and not in the destructor, because the visibility
    // setting depends on whether the window still exists.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TSDovetrackController::saveState);

    mService = std::make_unique<JobListServiceThread>();
    std::unique_ptr<JobListClient> client = mServices.makeClient();
    // The client itself is handed to the service thread and must not be touched from here
    // afterwards. This flag is what the GUI thread asks instead.
    mHasClient = client != nullptr;
    mService->replaceClient(std::move(client));

    // Queued because fetchDone comes from the service thread, and also from refreshList itself
    // when there is no client. In both cases the handler runs later on the controller's thread,
    // after refreshList has returned.
    connect(this, &TSDovetrackController::fetchDone, this,
            &TSDovetrackController::fetchDoneMainThread, Qt::QueuedConnection);
    {
        // Not a Qt connection, which would end with the object: the lambda holds a bare `this`, so
        // the destructor has to disconnect it.
        TSPreferences::WriteLock prefs;
        mPrefConnection =
            prefs->prefChanged.connect([this](ustring key) { preferenceChanged(key); });
    }
    mPollTimer = new QTimer(this);
    connect(mPollTimer, &QTimer::timeout, this, &TSDovetrackController::refreshList);
    mPollTimer->start(mServices.pollInterval);
    // The delayed call may come after the controller is gone; the guard is null then and nothing
    // runs.
    QPointer<TSDovetrackController> guard(this);
    callLater(mServices.startDelay, [guard] {
        if (guard)
            guard->refreshList();
    });

    bool visible = false;
    try {
        // The members' present values serve as defaults, so a missing setting changes nothing. If
        // reading throws half way, the values read so far stay.
        UserSettings settings;
        mUsersJobsOnly = settings.get_bool("DovetrackUsersJobsOnly", mUsersJobsOnly);
        mHideSent = settings.get_bool("DovetrackHideSent", mHideSent);
        mFilterDays = settings.get_int("DovetrackFilterDays", mFilterDays);
        visible = settings.get_bool("DovetrackIsVisible", false);
    } catch (const std::exception& error) {
        TS_LOG_WARN("TSDovetrackController") << "settings not read: " << error.what();
    }
    if (hooks().created)
        hooks().created();
    // Comes last, so that the window finds the service running and the saved choices in place.
    if (visible)
        showWindow();
}

// The order matters: first the timer, so that no new poll starts, then the service thread, and
// only then the objects its results would reach.
TSDovetrackController::~TSDovetrackController() {
    if (hooks().destroyed)
        hooks().destroyed();
    delete mPollTimer;
    mPollTimer = nullptr;
    // The service thread ends its running call and goes with the client.
    abandonFetch();
    // Waits for the thread to end. Past this line no posted task can use `this`, which the tasks
    // capture without a guard.
    mService.reset();
    delete mTray;
    mTray = nullptr;
    // Deleted while the controller is still whole, because the window's destroyed signal calls
    // windowDestroyed. If there is no window the pointer is null and nothing happens.
    delete mWindow.data();
    mPrefConnection.disconnect();
}

// ---- fetching ------------------------------------------------------------------------

void TSDovetrackController::refreshList() {
    // One fetch at a time: a call during a fetch is dropped, not queued. Whoever needs fresh data
    // after the running fetch calls invalidate first, which sets mFetchAgain.
    if (mFetchRunning)
        return;
    mFetchRunning = true;
    mFetchAgain = false;
    // mFetchId is the GUI thread's own counter; mCurrentFetchId carries the same number to the
    // service thread, which compares it to see whether its fetch still counts.
    const quint64 id = ++mFetchId;
    mCurrentFetchId = id;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Only the fetch error is cleared. A failed action's text in mActionError stays until the
        // next action ends.
        mLastError.clear();
    }
    // Even without a client the fetch ends through fetchDone, which clears mFetchRunning and
    // brings the window up to date.
    if (!mHasClient) {
        emit fetchDone(id, false);
        return;
    }
    // Copied here because the member belongs to the GUI thread. The id also serves as the task's
    // tag, by which abandonFetch can interrupt it.
    const bool usersOnly = mUsersJobsOnly;
    mService->post([this, id, usersOnly](
                       JobListClient* client) { fetchOnServiceThread(client, id, usersOnly); },
                   id);
}

// Each return below is preceded by fetchDone. Without it mFetchRunning would stay set and
// refreshList would do nothing from then on.
void TSDovetrackController::fetchOnServiceThread(JobListClient* client, quint64 id,
                                                 bool usersOnly) {
    // A fetch abandoned before it began asks nothing.
    if (client == nullptr || mCurrentFetchId.load() != id) {
        emit fetchDone(id, false);
        return;
    }
    try {
        ustring stored;
        uint64_t invalidations = 0;
        {
            // The count is noted before the service is asked. If it is 4 here and a job action
            // raises it to 5 while the list is read, the stamp is not stored below and the next
            // fetch reads the list again.
            std::lock_guard<std::mutex> lock(mLock);
            stored = mStamp;
            invalidations = mInvalidations;
        }
        // Asked before the list on purpose. A change between the two calls leaves an older stamp
        // with a newer list, which costs one extra read; the other way round, the change could go
        // unnoticed.
        const ustring stamp = client->GetLastUpdate();
        if (stamp == stored || mCurrentFetchId.load() != id) {
            emit fetchDone(id, false);
            return;
        }
        DTEntityList list;
        if (!client->GetJobs(list, usersOnly)) {
            // An abandoned fetch often fails because its connection was closed. Its error is not
            // stored, since it would show up as the newer fetch's failure.
            if (mCurrentFetchId.load() == id) {
                std::lock_guard<std::mutex> lock(mLock);
                mLastError = client->lastErrorText();
            }
            emit fetchDone(id, false);
            return;
        }
        // What sorting and the day filter read of every job is read here,
        // off the GUI thread: the dates and the trim-box sizes; and the
        // output profiles the table shows, once per publication, section
        // and style. The reader's look-ups are safe on this thread, and the
        // reader is let go before the list is handed over.
        std::vector<JobDates> dates = readDates(list);
        // Without a reader the list is still delivered, with its output profiles as they came. The
        // reader lives only for this statement.
        if (std::shared_ptr<TSDBReader> reader = mServices.openReader())
            resolveOutputProfiles(list, reader);
        {
            // List, dates and id are stored under one lock, so the GUI thread can never take a
            // list with the dates of another.
            std::lock_guard<std::mutex> lock(mLock);
            // An invalidation while the list was read leaves the stamp
            // invalid: what changed may not be in this list.
            if (mInvalidations == invalidations)
                mStamp = stamp;
            mFetched.swap(list);
            mFetchedDates.swap(dates);
            mFetchedId = id;
        }
        emit fetchDone(id, true);
    } catch (const std::exception& error) {
        TS_LOG_ERROR("TSDovetrackController::fetchEntityListOnThread")
            << "soap error: " << error.what();
        if (mCurrentFetchId.load() == id) {
            // The client's words say what failed; the exception carries
            // only the status code.
            std::lock_guard<std::mutex> lock(mLock);
            mLastError =
                !client->lastErrorText().empty() ? client->lastErrorText() : ustring(error.what());
        }
        emit fetchDone(id, false);
    }
}

void TSDovetrackController::fetchDoneMainThread(quint64 id, bool changed) {
    // The end of an abandoned fetch: a newer one owns the state now.
    if (id != mFetchId || !mFetchRunning)
        return;
    if (changed) {
        DTEntityList taken;
        std::vector<JobDates> takenDates;
        {
            // Nothing but swaps happens under the lock, so the service thread is not held up while
            // the rows are rebuilt.
            std::lock_guard<std::mutex> lock(mLock);
            if (mFetchedId == id) {
                taken.swap(mFetched);
                takenDates.swap(mFetchedDates);
                mFetchedId = 0;
            }
        }
        // The list arrives with its dates read and its output profiles
        // resolved: no database look-up runs here.
        mJobs.swap(taken);
        // After the swaps `taken` holds the replaced list, which is freed further down.
        mJobDates.swap(takenDates);
        // mJobDates[i] must belong to mJobs[i], as the filter and the sort rely on it. Unequal
        // sizes mean the pairing is lost, so the dates are read afresh.
        if (mJobDates.size() != mJobs.size())
            mJobDates = readDates(mJobs);
        // The visible rows are indexes into mJobs, so they mean nothing after the swap until they
        // are rebuilt.
        rebuildVisibleRows();
        // The replaced list is freed on the service thread: a few thousand
        // tickets take tens of milliseconds to free.
        if (!taken.empty() && mService)
            mService->post(
                [replaced = std::make_shared<DTEntityList>(std::move(taken))](JobListClient*) {});
    }
    // Cleared before the possible refreshList below, which would otherwise return at once.
    mFetchRunning = false;
    ++mCompletedFetches;
    // Done for unchanged and failed fetches as well, so that an error text appears or goes away.
    showStateInWindow();
    updateTrayIcon();
    if (mFetchAgain) {
        mFetchAgain = false;
        refreshList();
    }
}

// Only marks the list as outdated; the caller starts the fetch. When one is already running,
// mFetchAgain makes its end start another, because refreshList itself would be dropped.
void TSDovetrackController::invalidate() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStamp = ustring(kInvalidStamp);
        ++mInvalidations;
    }
    if (mFetchRunning)
        mFetchAgain = true;
}

void TSDovetrackController::abandonFetch() {
    if (!mFetchRunning)
        return;
    // With fetch 7 running, the id moves to 8, so the end of 7 is ignored, and interrupt(7) closes
    // the connection only if task 7 is the one running. The next fetch takes 9.
    const quint64 old = mFetchId;
    // No fetch is current until the next starts: the old one's end is
    // ignored, and a call it has not begun is not made.
    ++mFetchId;
    mCurrentFetchId = mFetchId;
    mFetchRunning = false;
    mFetchAgain = false;
    // Comes after the id has changed, so that the call it breaks off already sees itself as
    // abandoned and leaves no error text.
    if (mService)
        mService->interrupt(old);
}

void TSDovetrackController::forceRefresh() {
    if (hooks().forceRefresh) {
        hooks().forceRefresh();
        return;
    }
    // Without this an unchanged stamp would end the fetch before the list is read.
    invalidate();
    refreshList();
}

ustring TSDovetrackController::storedStamp() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mStamp;
}

ustring TSDovetrackController::errorText() const {
    std::lock_guard<std::mutex> lock(mLock);
    // A fetch error hides an action's error. The latter shows again once a new fetch has cleared
    // the former.
    return !mLastError.empty() ? mLastError : mActionError;
}

// ---- choices -------------------------------------------------------------------------

void TSDovetrackController::setUsersJobsOnly(bool usersJobsOnly) {
    // Skipped only when this very choice is already being fetched. The same choice set while idle
    // still reads the list again.
    if (mFetchRunning && usersJobsOnly == mUsersJobsOnly)
        return;
    // Abandoning first clears mFetchRunning, so invalidate asks for no repeat and refreshList
    // starts at once with the new choice.
    abandonFetch();
    invalidate();
    mUsersJobsOnly = usersJobsOnly;
    refreshList();
}

void TSDovetrackController::setHideSent(bool hide) {
    // Works on the jobs already held and needs no fetch, unlike the choice of whose jobs to list.
    mHideSent = hide;
    rebuildVisibleRows();
    if (mWindow)
        mWindow->refreshView();
}

void TSDovetrackController::setFilterDays(int days) {
    mFilterDays = days;
    rebuildVisibleRows();
    if (mWindow)
        mWindow->refreshView();
}

int64_t TSDovetrackController::dayCount(const UDateTime& date, const UDateTime& now) {
    // The smallest value is below any limit, so a job without a date is dropped whenever the day
    // filter is on.
    if (date.is_null())
        return std::numeric_limits<int64_t>::min();
    // Rounded up: 36 hours ahead is 1.5 days and counts as 2, 12 hours ago is -0.5 and counts as
    // 0, and a full 24 hours ago is -1.
    const double days = std::ceil(double(date.seconds_between(now)) / 60.0 / 60.0 / 24.0);
    // Far dates stay far: the count is clamped, never wrapped.
    if (days >= 9.0e18)
        return std::numeric_limits<int64_t>::max();
    if (days <= -9.0e18)
        return std::numeric_limits<int64_t>::min();
    // The bounds above lie inside the range of int64_t, about 9.22e18, so this conversion is
    // always defined.
    return int64_t(days);
}

void TSDovetrackController::rebuildVisibleRows() {
    // The time is taken once, so that every job is measured against the same moment.
    UDateTime now;
    now.set_now();
    rebuildVisibleRows(now);
}

void TSDovetrackController::rebuildVisibleRows(const UDateTime& now) {
    mVisibleRows.clear();
    if (mJobDates.size() != mJobs.size())
        mJobDates = readDates(mJobs);
    for (size_t i = 0; i < mJobs.size(); ++i) {
        const DTEntity& job = mJobs[i];
        // Hides returned jobs too, not only sent ones: whatever is neither waiting nor in progress
        // goes.
        if (mHideSent && !job.isWaiting() && !job.isInProgress())
            continue;
        // -1 turns the day filter off. With 2, jobs from less than a day past up to 48 hours ahead
        // stay, as their count is 0, 1 or 2.
        if (mFilterDays != -1) {
            const int64_t days = dayCount(mJobDates[i].pubDate, now);
            if (days < 0 || days > mFilterDays)
                continue;
        }
        // The list's order is kept, and an index is stored instead of a copy of the job.
        mVisibleRows.push_back(int64_t(i));
    }
}

// Turns a visible row into a job, or null when the row is out of range. The pointer leads into
// mJobs, so it must not be kept beyond the next fetched list.
const DTEntity* TSDovetrackController::entityAt(int row) const {
    if (row < 0 || size_t(row) >= mVisibleRows.size())
        return nullptr;
    const int64_t index = mVisibleRows[size_t(row)];
    return index >= 0 && size_t(index) < mJobs.size() ? &mJobs[size_t(index)] : nullptr;
}

// Gives one entry per job in the list's order, which lets the two be read by the same index. It
// normally runs on the service thread, before the list is shared.
std::vector<TSDovetrackController::JobDates>
TSDovetrackController::readDates(const DTEntityList& jobs) {
    std::vector<JobDates> dates;
    dates.reserve(jobs.size());
    for (const DTEntity& job : jobs) {
        dates.push_back(JobDates{job.pubDate(), job.materialDeadline()});
        // The sizes are cached in the entity on first use.
        job.width();
        job.height();
    }
    return dates;
}

UDateTime TSDovetrackController::pubDateAt(int row) const {
    if (row < 0 || size_t(row) >= mVisibleRows.size())
        return UDateTime();
    // Indexed without a further check, which is sound only while mJobDates and mJobs have equal
    // length; the rebuild of the visible rows sees to that.
    return mJobDates[size_t(mVisibleRows[size_t(row)])].pubDate;
}

UDateTime TSDovetrackController::deadlineAt(int row) const {
    if (row < 0 || size_t(row) >= mVisibleRows.size())
        return UDateTime();
    return mJobDates[size_t(mVisibleRows[size_t(row)])].deadline;
}

int TSDovetrackController::availableTicketCount() const {
    if (hooks().availableTicketCount)
        return hooks().availableTicketCount();
    int count = 0;
    // Counts all jobs held, not just the visible rows, so the filters do not change the number in
    // the tray.
    for (const DTEntity& job : mJobs)
        if (job.isWaiting())
            ++count;
    return count;
}

// ---- tray and window -----------------------------------------------------------------

QString TSDovetrackController::trayText() const {
    const int count = availableTicketCount();
    // An empty text is the sign for updateTrayIcon to hide the icon.
    if (count <= 0)
        return QString();
    if (count == 1)
        return localised_qstring("1 ticket available", "dovetrack");
    return localised_qstring("%0 tickets available", "dovetrack")
        .replace(QStringLiteral("%0"), QString::number(count));
}

void TSDovetrackController::updateTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    const QString text = trayText();
    if (text.isEmpty()) {
        if (mTray != nullptr)
            mTray->hide();
        return;
    }
    // Made when the first ticket is available and then reused: later it is only hidden and shown,
    // so the connections are made once.
    if (mTray == nullptr) {
        mTray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        connect(mTray, &QSystemTrayIcon::activated, this,
                &TSDovetrackController::systemTrayActivated);
        connect(mTray, &QSystemTrayIcon::messageClicked, this,
                &TSDovetrackController::systemTrayMessageClicked);
    }
    mTray->setToolTip(text);
    mTray->show();
}

void TSDovetrackController::systemTrayActivated(QSystemTrayIcon::ActivationReason) {
    showWindow();
}

void TSDovetrackController::systemTrayMessageClicked() {}

void TSDovetrackController::showWindow() {
    if (hooks().showWindow) {
        hooks().showWindow();
        return;
    }
    // The window is built on first use and again after it was closed and destroyed; otherwise the
    // existing one is brought to the front.
    if (!mWindow) {
        CustomWidgetLoader loader;
        // Tells the loader which class to build for the widget type of that name, so that the cast
        // below can find a job-list window.
        loader.registry[QStringLiteral("TSDovetrackWindowQt")] = [](QWidget* parent,
                                                                    const QString& name) {
            auto* window = new TSDovetrackWindow(parent);
            window->setObjectName(name);
            return static_cast<QWidget*>(window);
        };
        QWidget* form = loadFormResource(loader, QStringLiteral("Dovetrack.ui"));
        auto* window = qobject_cast<TSDovetrackWindow*>(form);
        if (window == nullptr) {
            TS_LOG_ERROR("TSDovetrackController::showWindow")
                << "the form Dovetrack.ui gives no job-list window";
            delete form;
            return;
        }
        mWindow = window;
        connect(window, &QObject::destroyed, this, &TSDovetrackController::windowDestroyed);
        window->setController(this);
    }
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
    mWindow->setFocus(Qt::OtherFocusReason);
    // A new window would otherwise show no state, such as an earlier error, until the next fetch
    // ends.
    showStateInWindow();
}

TSDovetrackWindow* TSDovetrackController::window() const {
    return mWindow.data();
}

void TSDovetrackController::showStateInWindow() {
    if (mWindow)
        mWindow->showState(errorText());
}

void TSDovetrackController::windowDestroyed(QObject*) {
    // Only the shown window is connected here, and another is made only once
    // it has gone. Its signal comes from the widget's destructor, when the
    // object is no longer a job-list window, so the pointer is not read.
    mWindow = nullptr;
}

void TSDovetrackController::saveState() {
    try {
        UserSettings settings;
        settings.set_bool("DovetrackIsVisible", !mWindow.isNull());
        settings.set_bool("DovetrackUsersJobsOnly", mUsersJobsOnly);
        settings.set_bool("DovetrackHideSent", mHideSent);
        settings.set_int("DovetrackFilterDays", mFilterDays);
    } catch (const std::exception& error) {
        TS_LOG_WARN("TSDovetrackController::saveState") << "settings not written: " << error.what();
    }
}

// ---- preferences ---------------------------------------------------------------------

void TSDovetrackController::preferenceChanged(const ustring& key) {
    // The preferences the client depends on: the database, which holds its user, and the proxy. A
    // key missing from this list would leave the old client in use after a change.
    static const char* const keys[] = {"DatabaseSpec", "UseProxy",      "ProxyAddress",
                                       "ProxyPort",    "ProxyUserName", "ProxyPassword"};
    bool matters = false;
    for (const char* k : keys)
        matters = matters || key == ustring(k);
    if (!matters)
        return;
    rebuildClient();
}

void TSDovetrackController::rebuildClient() {
    abandonFetch();
    std::unique_ptr<JobListClient> client = mServices.makeClient();
    mHasClient = client != nullptr;
    // Calls queued before still run on the old client; the fetch asks the
    // new one.
    mService->replaceClient(std::move(client));
    {
        // The stamp came from the old client and says nothing about the new one. mFetchAgain need
        // not be set, since abandonFetch has just made sure that no fetch is running.
        std::lock_guard<std::mutex> lock(mLock);
        mStamp = ustring(kInvalidStamp);
        ++mInvalidations;
    }
    QPointer<TSDovetrackController> guard(this);
    // Several keys changed together each queue a refresh; once the first has started a fetch,
    // those that come while it runs return at once.
    callLater(mServices.rebuildDelay, [guard] {
        if (guard)
            guard->refreshList();
    });
}

// ---- ticket actions ------------------------------------------------------------------

std::vector<WTicketT> TSDovetrackController::ticketsOf(const std::set<ustring>& keys) const {
    // Follows the order of the job list, not of the keys, and includes jobs the filters hide. A
    // key that has left the list is passed over, so fewer tickets than keys may come back.
    std::vector<WTicketT> tickets;
    for (const DTEntity& job : mJobs)
        if (keys.count(job.jobKey()) != 0)
            tickets.push_back(job.ticketCopy());
    return tickets;
}

// Runs on the GUI thread after successes as well; the empty text then clears the previous action's
// error.
void TSDovetrackController::actionDone(const ustring& failure) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mActionError = failure;
    }
    // The action may have changed the job at the service, so the list is read anew even if a fetch
    // is under way.
    invalidate();
    refreshList();
    showStateInWindow();
}

void TSDovetrackController::resetJobStatus(const ustring& jobKey) {
    if (!mHasClient)
        return;
    // Posted without a tag, so abandoning a fetch cannot cut it short. The key is captured by
    // value because the task runs after this method has returned.
    mService->post([this, jobKey](JobListClient* client) {
        ustring failure;
        if (client == nullptr || !client->Reset(jobKey))
            failure = actionFailure("Reset Status failed for job %0: %1", jobKey, client);
        // The controller outlives its service thread, so `this` is alive
        // here; a call still queued when it goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, failure] { actionDone(failure); }, Qt::QueuedConnection);
    });
}

bool TSDovetrackController::validateTickets(const std::vector<WTicketT>& tickets) {
    return mServices.validateTickets(tickets);
}

void TSDovetrackController::openTickets(const std::set<ustring>& keys, bool use) {
    const std::vector<WTicketT> tickets = ticketsOf(keys);
    // Just opening skips the check and the PDF. Using the tickets checks them first; if that
    // fails, the documents open with the check flag and no PDF is asked for.
    if (!use) {
        mServices.openDocuments(tickets, UFileSpecCore(), false);
        return;
    }
    if (!validateTickets(tickets)) {
        mServices.openDocuments(tickets, UFileSpecCore(), true);
        return;
    }
    UFileSpecCore pdf;
    if (mServices.askForPdf)
        pdf = mServices.askForPdf();
    else if (mWindow)
        pdf = mWindow->askForPdf();
    // Without a valid path, for instance when nobody could be asked for one, no document is
    // opened.
    if (pdf.is_valid())
        mServices.openDocuments(tickets, pdf, false);
}

void TSDovetrackController::createLayout(const std::set<ustring>& keys) {
    layoutCommand(keys, true);
}

void TSDovetrackController::updateLayout(const std::set<ustring>& keys) {
    layoutCommand(keys, false);
}

void TSDovetrackController::layoutCommand(const std::set<ustring>& keys, bool create) {
    // Without a client the jobs could not be marked afterwards, so nothing is handed over either.
    if (!mHasClient)
        return;
    const std::vector<WTicketT> tickets = ticketsOf(keys);
    if (!validateTickets(tickets)) {
        mServices.openDocuments(tickets, UFileSpecCore(), true);
        return;
    }
    // "no layout process" and the other failures of the hand-back pass on
    // to the window.
    const bool handed = create ? mServices.createLayout(tickets) : mServices.updateLayout(tickets);
    // Jobs are marked in progress only once the layout side has taken their tickets.
    if (!handed)
        return;
    // The jobs are marked in key order on the service thread; the list is
    // fetched again once the marks are made.
    mService->post([this, keys](JobListClient* client) {
        // Holds one text, so a later failure replaces an earlier one: if A and C of A, B and C
        // fail, the window names C.
        ustring failure;
        for (const ustring& key : keys) {
            // Ended (the program quits, the client is replaced): the keys
            // left are not marked.
            if (client != nullptr && client->isClosed())
                break;
            // A failed mark does not stop the loop; the remaining keys are still tried. With no
            // client, each key fails with the text about the missing client.
            if (client != nullptr && client->ReportProgress(key, true))
                continue;
            failure = actionFailure("Marking job %0 in progress failed: %1", key, client);
        }
        // The controller outlives its service thread, so `this` is alive
        // here; a call still queued when it goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, failure] { actionDone(failure); }, Qt::QueuedConnection);
    });
}
