// The job-list window over the job-list test peer: the user's and all
// jobs, sent jobs hidden, the next seven days, a search, the row and column
// menus, the alert of a layout command without a layout application, and
// the error line of a failed service call.
#include "Stage.h"

#include "jobListClient/JobListClient.h"
#include "jobListWindow/TSDovetrackController.h"
#include "jobListWindow/TSDovetrackWindow.h"
#include "peers/JobListPeer.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/time/UDateTime.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct AdJob {
    const char* key;
    const char* status;
    const char* advertiser;
    const char* publication;
    const char* agency;
    // Fractions and negative values are allowed: -0.2 puts the date 4.8 hours before now.
    double days; // publication date from now
    double width, depth;
};

// Keys need two leading characters before the number, because the code below uses key + 2 to get
// "1041" out of "J-1041". The strings go into JSON unescaped, so a quote or backslash in one of
// them would break its ticket.
const AdJob kJobs[] = {
    {"J-1041", "Newjob", "Harbour Bakery", "Orvik News", "AG 118", 2.2, 250, 180},
    {"J-1042", "AwaitingRecipients", "Quillmere Cycles", "Kelvarn Post", "AG 12", 5.1, 120, 90},
    {"J-1043", "TessarinInProgress", "Maple & Sons", "Orvik News", "AG 7", 1.4, 525, 372},
    {"J-1044", "Returned", "City Theatre", "Weekend Magazine", "AG 240", 9.3, 260, 370},
    {"J-1045", "Sent", "Lakeside Dental", "Orvik News", "AG 31", -0.2, 120, 60},
    {"J-1046", "Parked", "Fresh Market", "Kelvarn Post", "AG 9", 12.5, 250, 90},
    {"J-1047", "Sent", "Orchard Motors", "Weekend Magazine", "AG 102", 20.0, 525, 745},
    {"J-1048", "Newjob", "Riverside Library", "Orvik News", "AG 55", 6.6, 120, 180},
};

std::string ticketFor(const AdJob& job, const UDateTime& now) {
    UDateTime date = now;
    // Days become seconds, so 2.2 gives 190080. Dates are relative to the run, which keeps each
    // job at the same distance from today whenever the pictures are made.
    date.add_seconds(job.days * 86400.0);
    // The JSON is joined by hand, and InsN gets the key's number plus "/1", as in "1041/1".
    return std::string("{\"identifier\":\"") + job.key +
           "\",\"destinations\":[{\"publication\":[\"" + job.publication +
           "\"],\"section\":[\"Main\"],\"style\":\"process\",\"namedSize\":\"Module\",\"width\":" +
           std::to_string(job.width) + ",\"depth\":" + std::to_string(job.depth) +
           ",\"userFields\":{\"ACNm\":{\"value\":\"" + job.advertiser +
           "\"},\"PdKy\":{\"value\":\"" + job.agency + "\"},\"RnDt\":{\"value\":\"" +
           date.iso8601(true).str() + "\"},\"APro\":{\"value\":\"Print\"},\"InsN\":{\"value\":\"" +
           std::string(job.key + 2) + "/1\"}}}]}\n";
}

// Keeps the event loop turning until done() holds or 15 seconds have passed. A timeout is not
// reported: the caller simply goes on with whatever state it has.
void waitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct Options {
    bool layoutRunning = true;
    bool failingService = false;
    bool allJobs = false;
};

// The controller over a peer with the sample jobs, its window shown.
TSDovetrackWindow* showJobList(Stage& stage, const Options& options = {}) {
    auto peer = std::make_shared<peers::JobListPeer>();
    // Read once before the loop, so that the dates of the eight jobs are counted from the same
    // moment.
    UDateTime now;
    now.set_now();
    std::vector<peers::JobListJob> jobs;
    // The third field, such as "Booking 1043", is the text that rowOf later looks for, so the two
    // must keep the same form.
    for (const AdJob& job : kJobs)
        jobs.push_back({job.key, job.status, std::string("Booking ") + (job.key + 2),
                        job.publication, "Main", ticketFor(job, now)});
    peer->setJobs(jobs);
    setConfigValue("DOVETRACKURL", ustring(peer->url()));
    DovetrackServices services;
    services.makeClient = [] {
        return std::make_unique<JobListClient>("screens", "secret", "screens-install");
    };
    services.openReader = [] { return std::shared_ptr<TSDBReader>(); };
    services.validateTickets = [](const std::vector<WTicketT>&) { return true; };
    // Copied out of options so that the lambda holds its own value; options is a reference that
    // may be gone when the command is triggered.
    const bool running = options.layoutRunning;
    services.createLayout = [running](const std::vector<WTicketT>&) {
        if (!running)
            throw std::runtime_error("no layout process");
        return true;
    };
    // Updating shares the function above, so it fails in the same way when layoutRunning is false.
    services.updateLayout = services.createLayout;
    services.openDocuments = [](const std::vector<WTicketT>&, const UFileSpecCore&, bool) {};
    services.startDelay = 3600000;
    services.pollInterval = 3600000;
    // The services are swapped just around the construction and put back straight after it. The
    // controller therefore has to be created between these two calls.
    DovetrackServices previous = setDovetrackServices(services);
    auto* controller = new TSDovetrackController;
    setDovetrackServices(previous);
    stage.keepObject(controller);
    // The lambda also holds the peer. Without that copy the last local pointer would go at the end
    // of this function, while the window still stands for the picture.
    stage.atEnd([peer] { setConfigValue("DOVETRACKURL", ustring()); });
    // Set ahead of the first refresh, so the fetch waited for below already runs with this choice.
    if (options.allJobs)
        controller->setUsersJobsOnly(false);
    // The count is taken before the refresh, so a fetch that ends quickly is still noticed. If it
    // was 0, the wait ends once it is at least 1 and no fetch is running.
    const int before = controller->completedFetches();
    controller->forceRefresh();
    waitUntil([&] { return controller->completedFetches() > before && !controller->isFetching(); });
    if (options.failingService) {
        // The fault is scripted after the first refresh has been waited for, so the failure comes
        // on top of a list that had its chance to fill.
        peer->script("GetLastUpdate", peers::JobListScript::Fault);
        const int now2 = controller->completedFetches();
        controller->forceRefresh();
        waitUntil([&] { return controller->completedFetches() > now2; });
    }
    controller->showWindow();
    TSDovetrackWindow* window = controller->window();
    if (window != nullptr) {
        window->resize(1180, 420);
        window->move(Stage::kCorner);
    }
    return window;
}

// A menu of the window shown where it opens, read, then closed unchosen.
void captureMenus(Stage& stage) {
    // popup returns at once, where exec would wait for a choice, so the picture is taken with the
    // menu open. The null action tells the window that nothing was chosen.
    auto previous = TSDovetrackWindow::setMenuRunner([&stage](QMenu& menu, const QPoint& at) {
        menu.popup(at);
        stage.captureNow();
        menu.close();
        return static_cast<QAction*>(nullptr);
    });
    // The lambda is mutable because it moves the former runner out of its own capture.
    stage.atEnd([previous]() mutable { TSDovetrackWindow::setMenuRunner(std::move(previous)); });
}

// Compares the display text of column 1 exactly. Row 0 is returned for a match there and also when
// nothing matches.
int rowOf(TSDovetrackWindow* w, const char* booking) {
    QAbstractItemModel* model = w->tableView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 1).data().toString() == QLatin1String(booking))
            return row;
    return 0;
}

std::vector<Scene> dovetrackScenes() {
    return {
        {"joblist-user", "job list: the user's jobs", QSize(), [](Stage& s) { showJobList(s); }},
        {"joblist-all", "job list: all jobs", QSize(),
         [](Stage& s) {
             Options o;
             o.allJobs = true;
             showJobList(s, o);
         }},
        {"joblist-hide-sent", "job list: sent jobs hidden", QSize(),
         [](Stage& s) {
             if (TSDovetrackWindow* w = showJobList(s))
                 w->action("Hide Sent")->trigger();
         }},
        {"joblist-7-days", "job list: the next seven days", QSize(),
         [](Stage& s) {
             if (TSDovetrackWindow* w = showJobList(s))
                 w->dayFilter()->setCurrentIndex(1);
         }},
        {"joblist-search", "job list: search \"daily\"", QSize(),
         [](Stage& s) {
             if (TSDovetrackWindow* w = showJobList(s))
                 w->searchField()->setText(QStringLiteral("daily"));
         }},
        {"joblist-row-menu", "job list: Reset Status on a job in progress", QSize(),
         [](Stage& s) {
             TSDovetrackWindow* w = showJobList(s);
             if (w == nullptr)
                 return;
             // Must come before the call that opens the menu, since the runner is used inside that
             // call.
             captureMenus(s);
             QTreeView* view = w->tableView();
             // Booking 1043 is the sample job with the status TessarinInProgress, the one in
             // progress that this scene needs.
             const QModelIndex index = view->model()->index(rowOf(w, "Booking 1043"), 1);
             view->selectionModel()->select(index, QItemSelectionModel::Select |
                                                       QItemSelectionModel::Rows);
             // The handler is called directly with the middle of the selected row's cell, in the
             // view's coordinates, so no mouse event is needed.
             w->on_contextMenuOnTable(view->visualRect(index).center());
         }},
        {"joblist-column-menu", "job list: the column menu", QSize(),
         [](Stage& s) {
             TSDovetrackWindow* w = showJobList(s);
             if (w == nullptr)
                 return;
             captureMenus(s);
             w->on_contextMenuOnTableHeader(QPoint(300, 8));
         }},
        {"joblist-layout-alert", "job list: Create Layout without a layout application", QSize(),
         [](Stage& s) {
             Options o;
             // Makes createLayout throw, which is what leads to the alert once the command is
             // triggered.
             o.layoutRunning = false;
             TSDovetrackWindow* w = showJobList(s, o);
             if (w == nullptr)
                 return;
             // The command is left to the whenShown callback, which runs after this function has
             // gone on; w is therefore captured by value.
             s.whenShown([w] {
                 QTreeView* view = w->tableView();
                 view->selectionModel()->select(view->model()->index(0, 0),
                                                QItemSelectionModel::Select |
                                                    QItemSelectionModel::Rows);
                 w->action("Create Layout")->trigger();
             });
         }},
        {"joblist-error", "job list: the error line of a failed service call", QSize(),
         [](Stage& s) {
             Options o;
             o.failingService = true;
             showJobList(s, o);
         }},
    };
}

// Constructed during static initialisation, which hands over the scene function; nothing in the
// file calls it directly.
SceneRegistration reg(&dovetrackScenes);

} // namespace
