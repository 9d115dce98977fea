// The destination editor's booking-number check against a booking service
// that takes the request and then stalls for 10 s, behind the real
// long-operation window, offscreen: the worst lateness of a 10 ms GUI timer
// while the check waits (target: at most 50 ms), and the time from Cancel
// until the check has returned. The anchor is the same timer over an idle
// event loop for as long, in the same run; the load average is printed.
//
// ticket_view_booking_bench [--runs N]
#include "peers/LoopbackServer.h"
#include "ticketEditor/LookupView.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "widgets/LongOperation.h"
#include "widgets/LongOperationWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#ifndef TS_TICKET_UI_DB
// Used only when the build does not define the macro itself. main copies the database from this
// path and names it in the message when the copy fails.
#define TS_TICKET_UI_DB ""
#endif

namespace {

// Seconds on a monotonic clock, so a change of the system time cannot distort a measured span.
// Only differences between two calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The 10 ms timer of the GUI thread and its worst lateness while it runs.
class LatenessProbe {
  public:
    // The precise type matters because Qt's default coarse timer may shift its ticks, which would
    // count as lateness here.
    LatenessProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double at = now();
            // Lateness is the gap since the previous tick minus the 10 ms period: a tick 35 ms
            // after the last one counts as 25 ms. An early tick gives a negative value, which the
            // maximum drops.
            worst = std::max(worst, at - m_last - 0.010);
            m_last = at;
        });
        // Set before the timer starts, so the first tick is measured from here and not from zero.
        m_last = now();
        m_timer.start(10);
    }
    double worst = 0;

  private:
    QTimer m_timer;
    double m_last = 0;
};

// The first three fields are the averages over 1, 5 and 15 minutes. If the file cannot be read,
// the strings stay empty and only the separating blanks come back.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct Run {
    double lateness = 0;
    // In seconds like the other times; -1 when no Cancel button was clicked during the run.
    double cancelToReturn = 0;
    double total = 0;
    bool stalledOnReturn = false;
};

// The check runs inside setUserFieldValue, on this thread. Both the poll timer and the probe tick
// only while that call processes events, so a call that blocked the thread would be neither
// cancelled nor measured properly.
Run runOnce(LookupView& view, const std::string& url, double cancelAfter) {
    setConfigValue("METADATAQUERYURL", ustring(url.c_str()));
    setConfigValue("TIMEOUT", "60");
    LookupTicketModel& model = view.ticketModel();
    model.forgetBookingMatch(model.currentDestination().get());
    Run run;
    double cancelledAt = 0;
    const double start = now();
    QTimer cancelWhenShown;
    QObject::connect(&cancelWhenShown, &QTimer::timeout, [&] {
        // A click needs cancelAfter seconds to have passed, and once one is recorded later ticks
        // do nothing. If no window is visible yet, the next tick tries again 20 ms later.
        if (now() - start < cancelAfter || cancelledAt > 0)
            return;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<LongOperationWindow*>(widget);
                window && window->isVisible() && window->cancelButton()) {
                // Taken before click(), which runs the connected handlers before it returns, so
                // their time counts towards the cancel time.
                cancelledAt = now();
                window->cancelButton()->click();
            }
    });
    cancelWhenShown.start(20);
    {
        LatenessProbe probe;
        // Kept across runs, so each run sets a booking number not used before in this process:
        // "1", "2" and so on.
        static int number = 0;
        model.setUserFieldValue("BkNo", ustring(std::to_string(++number).c_str()));
        run.lateness = probe.worst;
    }
    const double end = now();
    run.total = end - start;
    run.cancelToReturn = cancelledAt > 0 ? end - cancelledAt : -1;
    return run;
}

// Takes the length of the run just measured, so both probes had the same time in which to meet a
// delay. Fractions of a millisecond are cut off.
double idleLateness(double seconds) {
    LatenessProbe probe;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return probe.worst;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    // The bound keeps argv[i + 1] valid, so a trailing --runs without a value is ignored. Text
    // that is not a number becomes 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    // Must come before QApplication is constructed, which picks the platform plugin. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A scratch copy of the editor tests' fixture database.
    std::string scratch = std::filesystem::temp_directory_path().string() + "/view-booking-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so scratch holds the real folder name from
    // here on.
    if (!::mkdtemp(scratch.data())) {
        std::printf("cannot make a scratch folder\n");
        return 1;
    }
    ::setenv("TS_APPDATA_DIR", (scratch + "/appdata").c_str(), 1);
    std::error_code error;
    std::filesystem::copy_file(TS_TICKET_UI_DB, scratch + "/ticket-ui.db", error);
    if (error) {
        std::printf("fixture database missing: %s\n", TS_TICKET_UI_DB);
        return 1;
    }
    TSDBSpec spec;
    spec.path = UFileSpecCore((scratch + "/ticket-ui.db").c_str());
    std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
    // A failed open leaves access null and so reader null too; the one test below covers both
    // failures.
    std::shared_ptr<TSDBReader> reader = access ? access->getReader() : nullptr;
    if (!reader) {
        std::printf("cannot open the fixture database\n");
        return 1;
    }
    TSPreferences::instance().setApplicationDataFolder(ustring(scratch.c_str()));
    TSPreferences::instance().setValue("UserUnits", "mm");
    // The lambda keeps its own reference to the reader, which is why it is replaced before the
    // reader and the access are released at the end.
    setLookupViewDatabase([reader] { return reader; }, nullptr);
    installLongOperationDialog();

    auto stallsRunning = std::make_shared<std::atomic<int>>(0);
    peers::LoopbackServer server([stallsRunning](peers::PeerConnection& c) {
        peers::HttpRequestRecord request;
        c.readRequest(request);
        // Raised only after the request has been read, so a positive count means a connection is
        // in its stall.
        ++*stallsRunning;
        c.stall(peers::Millis(10000));
        --*stallsRunning;
    });

    int status = 0;
    {
        std::istringstream json(
            R"({"local":"","operator":"","destinations":[{"identifier":"a","style":"process",)"
            R"("publisher":["HRB","Harbour Media"],"publication":["HLV","Harbour Living"]}]})");
        auto message = std::make_shared<umessage>();
        message->read(json);
        WTicketT ticket(message);
        // Declared after the ticket it is given a pointer to, so it is destroyed first.
        LookupView view;
        view.setupForm(&ticket);
        view.reloadTicket();
        umessage rule;
        // The two codes equal the first publisher and publication entries of the ticket's
        // destination above.
        rule.append<ustring>("pcode", umessage_details::type_string, "HRB");
        rule.append<ustring>("ncode", umessage_details::type_string, "HLV");
        rule.append<ustring>("plugin", umessage_details::type_string, "harbour");
        view.ticketModel().setMetadataDefinition({rule});
        view.ticketModel().setCurrentRow(0);

        // Cancel 3 s into the query: after the window's 2 s of grace.
        const double cancelAfter = 3.0;
        double worstLate = 0, worstCancel = 0, worstIdle = 0;
        for (int i = 0; i < runs; ++i) {
            const Run run = runOnce(view, server.url("/"), cancelAfter);
            const double idle = idleLateness(run.total);
            // The stall count is read after the idle run: a check that returned after 3.1 s is
            // looked at about 6.2 s in, still within the 10 s stall.
            std::printf("run %d: %.2f s, worst lateness %.1f ms (idle anchor %.1f ms), Cancel to "
                        "return %.0f ms, service still stalling: %s\n",
                        i + 1, run.total, run.lateness * 1000, idle * 1000,
                        run.cancelToReturn * 1000, *stallsRunning > 0 ? "yes" : "no");
            worstLate = std::max(worstLate, run.lateness);
            worstIdle = std::max(worstIdle, idle);
            worstCancel = std::max(worstCancel, run.cancelToReturn);
            // A run without a click fails the benchmark here, since its -1 never shows in
            // worstCancel, which starts at 0.
            if (run.cancelToReturn < 0)
                status = 1;
        }
        std::printf("Worst lateness of a 10 ms GUI timer during the stalled check: %.1f ms "
                    "(target at most 50 ms; idle anchor %.1f ms, ratio %.2f)\n",
                    worstLate * 1000, worstIdle * 1000,
                    worstIdle > 0 ? worstLate / worstIdle : 0.0);
        std::printf("Worst time from Cancel until the check returned: %.0f ms\n",
                    worstCancel * 1000);
        std::printf("Load average: %s\n", loadAverage().c_str());
        if (worstLate > 0.050)
            status = 1;
    }
    // The view is already gone at this point. The scratch folder is removed last, after the
    // reader, the access and the server have been let go.
    setLookupViewDatabase(nullptr, nullptr);
    reader.reset();
    access.reset();
    server.stop();
    std::filesystem::remove_all(scratch, error);
    return status;
}
