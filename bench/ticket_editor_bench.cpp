// The destination editor's lookup fields on a large reference database
// (bench/make_large_db.py: 50,000 publications of 5,000 publishers):
//   - activating the publication field of a destination without country or
//     publisher (load the records, bind the table, sort it) against the
//     sqlite3 shell running the same join with ORDER BY on a plain copy of
//     the database, best of three each (target ratio <= 3.0);
//   - typing "har liv" key by key into the active field while a 10 ms timer
//     runs: the timer's worst lateness is the longest the event loop was
//     blocked (target <= 50 ms);
//   - selecting a destination in the editor's view (TSDocument.ui,
//     offscreen) of a 200-destination ticket: the list's reload, the form
//     and the destination page (target <= 20 ms), against the same in a
//     2-destination ticket;
//   - crafted input at n and 4n: an operator table of blank and "~" lines
//     only (read to its end, no name kept), and dropped ticket data holding
//     a list of one-destination tickets that all use one identifier,
//     appended to the view's ticket (4n/n near 4 when the cost is linear).
// "--publishers N" runs on N publishers instead of 5,000.
// Prints the times, the ratio and the load; exit status 1 when a tool or
// the data is missing.
#include "run_program.h"
#include "ticketEditor/DocumentForm.h"
#include "ticketEditor/FFReference.h"
#include "ticketEditor/FFTicketChoices.h"
#include "ticketEditor/LookupView.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double loadAverage() {
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    return load[0];
}

template <class Work> double bestOf(int runs, Work work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

bool run(const std::vector<std::string>& argv) {
    const auto result = pdfroundtrip::RunProgram(argv);
    if (!result.started || result.exitCode != 0) {
        std::cerr << argv[0] << " failed: " << result.output.substr(0, 400) << "\n";
        return false;
    }
    return true;
}

void settle(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A ticket of n destinations, each in a publication of the large database
// (publisher k's first publication), the ones after the first on the
// first's identifier when sameIdentifier.
umessage ticketOf(int n, bool sameIdentifier = false) {
    umessage ticket;
    ticket.append<ustring>("local", umessage_details::type_string, "");
    ticket.append<ustring>("operator", umessage_details::type_string, "");
    for (int k = 1; k <= n; ++k) {
        umessage d;
        const std::string id = sameIdentifier ? "x" : "d" + std::to_string(k);
        d.append<ustring>("identifier", umessage_details::type_string, id.c_str());
        d.append<ustring>("style", umessage_details::type_string, "process");
        d.append<ustring>("publisher", umessage_details::type_string,
                          ("P" + std::to_string(k)).c_str());
        d.append<ustring>("publication", umessage_details::type_string,
                          ("N" + std::to_string(k * 100)).c_str());
        d.append<ustring>("section", umessage_details::type_string, "S");
        d.append<double>("width", umessage_details::type_double, 595.2756);
        d.append<double>("depth", umessage_details::type_double, 841.8898);
        ticket.append_message_copy("destinations", d);
    }
    return ticket;
}

// The editor's view over a ticket, its first destination selected.
struct ViewRun {
    explicit ViewRun(umessage ticketMessage)
        : ticket(std::make_shared<umessage>(std::move(ticketMessage))),
          window(loadDocumentForm(false)) {
        view = window ? window->findChild<LookupView*>("jobInfo") : nullptr;
        if (!view)
            return;
        window->resize(1100, 720);
        view->setupForm(&ticket);
        view->reloadTicket();
        settle([this] { return !view->reloadPending(); });
    }
    // Seconds from selecting the row to the settled form.
    double select(int row) {
        const Clock::time_point start = Clock::now();
        view->destinationListView()->selectionModel()->select(
            view->destinationModel()->index(row, 1),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle([this] { return !view->reloadPending(); });
        return secondsSince(start);
    }
    WTicketT ticket;
    std::unique_ptr<QWidget> window;
    LookupView* view = nullptr;
};

// The slowest and the median of 20 selections, alternating between rows
// far apart (both of one kind: the form is kept, its values reloaded).
// opened: the seconds the view took to open the ticket.
std::pair<double, double> selectionTimes(int destinations, double& opened) {
    const Clock::time_point start = Clock::now();
    ViewRun run(ticketOf(destinations));
    opened = secondsSince(start);
    if (!run.view)
        return {-1, -1};
    std::vector<double> times;
    const int half = std::max(1, destinations / 2);
    for (int i = 0; i < 20; ++i)
        times.push_back(
            run.select(i % 2 == 0 ? destinations - 1 - (i / 2) % half : (i / 2) % half));
    std::sort(times.begin(), times.end());
    return {times.back(), times[times.size() / 2]};
}

// Dropped ticket data: a list of n one-destination tickets on one
// identifier, appended to a one-destination ticket; seconds to the settled
// view, and the destinations it then holds.
std::pair<double, int> dropSeconds(int n) {
    ViewRun run(ticketOf(1));
    if (!run.view)
        return {-1, 0};
    umessage list;
    const umessage one = ticketOf(1, true);
    for (int i = 0; i < n; ++i)
        list.add_message_copy("list", one);
    std::ostringstream bytes;
    list.write_binary(bytes);
    QMimeData data;
    data.setData("application/ts-ticket", QByteArray::fromStdString(bytes.str()));
    auto previous = setMessageBoxAnswerer([](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons())
            if (button->text() == QLatin1String("Append"))
                button->click();
        return 0;
    });
    const auto count = [&run] {
        return static_cast<int>(run.view->ticketModel().destinationIdentifiers().size());
    };
    const int before = count();
    const Clock::time_point start = Clock::now();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    run.view->dropEvent(&drop);
    settle(
        [&] { return run.view->ticketModel().rowCount() != before && !run.view->reloadPending(); });
    const double seconds = secondsSince(start);
    setMessageBoxAnswerer(std::move(previous));
    return {seconds, count()};
}

// An operator table of that many bytes of blank, "~" and tab lines with
// LF, CRLF and CR endings: read to its end, no name kept.
double operatorTableSeconds(const std::string& work, std::size_t bytes, std::size_t& names) {
    const std::string path = work + "/operators-" + std::to_string(bytes) + ".txt";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string pattern = "~ \t~\n\r\n \t\r~~~~\n";
        for (std::size_t written = 0; written < bytes; written += pattern.size())
            out << pattern;
    }
    const UFileSpecCore file(path.c_str());
    names = 0;
    const double seconds = bestOf(3, [&] { names = readOperatorTable(file).names.size(); });
    std::filesystem::remove(path);
    return seconds;
}

void viewBench(const std::string& work) {
    double openedSmall = 0, openedLarge = 0;
    const auto small = selectionTimes(2, openedSmall);
    const auto large = selectionTimes(200, openedLarge);
    std::printf("opening the ticket in the view: 2 destinations %.3f s, 200 destinations %.3f s\n",
                openedSmall, openedLarge);
    std::printf("selection, 2 destinations: median %.1f ms, slowest %.1f ms\n", small.second * 1e3,
                small.first * 1e3);
    std::printf("%-52s median %6.1f ms  slowest %6.1f ms  (target <= 20 ms); "
                "median against 2 destinations %.2f\n",
                "selection, 200 destinations", large.second * 1e3, large.first * 1e3,
                small.second > 0 ? large.second / small.second : 0.0);

    const std::size_t n = 2u << 20;
    std::size_t namesN = 0, names4n = 0;
    const double tableN = operatorTableSeconds(work, n, namesN);
    const double table4n = operatorTableSeconds(work, 4 * n, names4n);
    std::printf("%-52s n %7.3f s  4n %7.3f s  4n/n %5.2f  (names %zu, %zu)\n",
                "operator table of blank lines, 2 MiB and 8 MiB", tableN, table4n,
                tableN > 0 ? table4n / tableN : 0.0, namesN, names4n);

    const int drops = 100;
    const auto dropN = dropSeconds(drops);
    const auto drop4n = dropSeconds(4 * drops);
    std::printf("%-52s n %7.3f s  4n %7.3f s  4n/n %5.2f  (destinations %d, %d)\n",
                "ticket data drop, 100 and 400 tickets on one id", dropN.first, drop4n.first,
                dropN.first > 0 ? drop4n.first / dropN.first : 0.0, dropN.second, drop4n.second);
}

bool bench(const std::string& work, const std::string& publishers) {
    const std::string json = work + "/large.json";
    const std::string shared = work + "/shared.db";
    const std::string plain = work + "/plain.db";
    const Clock::time_point made = Clock::now();
    if (!run({pdfroundtrip::kPython3, std::string(TS_BENCH_DIR) + "/make_large_db.py", json,
              publishers}) ||
        !run({TS_MAKE_SAMPLE_DB, json, shared}) ||
        !run({TS_MAKE_SAMPLE_DB, "--plain", json, plain}))
        return false;
    std::printf("databases written in %.1f s\n", secondsSince(made));
    if (!pdfroundtrip::IsProgramInstalled("sqlite3")) {
        std::cerr << "sqlite3 is not installed\n";
        return false;
    }

    ::setenv("TS_APPDATA_DIR", (work + "/appdata").c_str(), 1);
    TSDBSpec spec;
    spec.path = UFileSpecCore(shared.c_str());
    auto access = TSDBAccess::open(spec);
    if (!access) {
        std::cerr << "cannot open " << shared << "\n";
        return false;
    }
    const std::shared_ptr<TSDBReader> reader = access->getReader();
    std::printf("database opened in %.1f s\n", secondsSince(made));
    setEditorDatabaseReaderSource([reader] { return reader; });
    TSPreferences::instance().setValue("UserUnits", "mm");

    WTicketT ticket(std::make_shared<umessage>());
    umessage destination;
    destination.append<ustring>("identifier", umessage_details::type_string, "a");
    ticket->append_message_copy("destinations", destination);
    LookupTicketModel model;
    model.setTicket(&ticket);
    model.loadDestinations(UFileSpecCore(work.c_str()), "mm", reader, true);
    model.setCurrentRow(0);
    QTableView table;
    FFPublication field(&model, &table);
    QWidget* row = nullptr;
    field.createEditor(row);
    std::unique_ptr<QWidget> editor(row);
    editor->show();
    field.loadFromDestination();

    // Activation: load, bind and sort; best of three.
    constexpr int kRuns = 3;
    const double loading = bestOf(kRuns, [&] { field.findCurrentChoice(); });
    double ours = 1e300;
    int listed = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Clock::time_point start = Clock::now();
        field.enter();
        ours = std::min(ours, secondsSince(start));
        listed = table.model() ? table.model()->rowCount() : 0;
        if (i + 1 < kRuns)
            field.leave();
    }
    const std::string script = work + "/join.sql";
    {
        std::ofstream sql(script);
        sql << "SELECT p.publicationID, p.name, q.publisherID, q.name, q.countryCode "
               "FROM publication p JOIN publisher q ON q.publisherID = p.publisherID "
               "ORDER BY p.name || ', ' || q.name || ', ' || upper(q.countryCode);\n";
    }
    double shell = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        pdfroundtrip::RunOptions options;
        options.discardStandardOutput = true;
        const auto result = pdfroundtrip::RunProgram(
            {"sh", "-c", "exec sqlite3 \"$0\" < \"$1\"", plain, script}, options);
        if (!result.started || result.exitCode != 0) {
            std::cerr << "sqlite3 failed: " << result.output << "\n";
            return false;
        }
        shell = std::min(shell, result.seconds);
    }
    std::printf("%d publications listed; loading them alone %.3f s\n", listed, loading);
    std::printf("%-52s ours %8.3f s  sqlite3 %8.3f s  ratio %5.2f  (target <= 3.0)\n",
                "publication field activation", ours, shell, shell > 0 ? ours / shell : 0.0);

    // Typing key by key while a 10 ms timer measures how late it fires.
    field.lineEdit()->setFocus();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last - 10);
        last = now;
    });
    const QString typed = QStringLiteral("har liv");
    int next = 0;
    std::vector<qint64> keyTimes;
    QTimer typist;
    typist.setInterval(40);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (next < typed.size()) {
            const qint64 before = clock.elapsed();
            QTest::keyClick(field.lineEdit(), typed.at(next++).toLatin1());
            keyTimes.push_back(clock.elapsed() - before);
        } else
            typist.stop();
    });
    last = clock.elapsed();
    ticker.start();
    typist.start();
    while (typist.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const qint64 settle = clock.elapsed() + 50;
    while (clock.elapsed() < settle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ticker.stop();
    std::printf("time per key (ms):");
    for (qint64 t : keyTimes)
        std::printf(" %lld", static_cast<long long>(t));
    std::printf("\n");
    std::printf("%d publications left after typing \"har liv\"\n",
                table.model() ? table.model()->rowCount() : 0);
    std::printf("%-52s %5lld ms  (target <= 50 ms)\n",
                "typing \"har liv\", worst 10 ms timer lateness", static_cast<long long>(worst));
    field.leave();

    setLookupViewDatabase([reader] { return reader; }, [access] { return access; });
    viewBench(work);
    setLookupViewDatabase(nullptr, nullptr);
    setEditorDatabaseReaderSource(nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "--publishers N" for a smaller run (ten publications each).
    std::string publishers = "5000";
    if (argc == 3 && std::string(argv[1]) == "--publishers")
        publishers = argv[2];
    std::ostringstream sink;
    tsu::g_logger.redirect_sink_for_testing(&sink);
    const char* base = std::getenv("TMPDIR");
    std::string work = std::string(base && *base ? base : "/tmp") + "/ticket-editor-bench-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr)
        return 1;
    TSPreferences::instance().setApplicationDataFolder(ustring(work.c_str()));
    std::printf("load average (1 min) before: %.2f\n", loadAverage());
    const bool ok = bench(work, publishers);
    std::printf("load average (1 min) after: %.2f\n", loadAverage());
    tsu::file::remove_tree(work.c_str());
    return ok ? 0 : 1;
}
