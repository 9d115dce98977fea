// The destination editor's lookup fields on a large reference database
// (bench/make_large_db.py: 50,000 publications of 5,000 publishers):
//   - activating the publication field of a destination without country or
//     publisher (load the records, bind the table, sort it) against the
//     sqlite3 shell running the same join with ORDER BY on a plain copy of
//     the database, best of three each (target ratio <= 3.0);
//   - typing "har liv" key by key into the active field while a 10 ms timer
//     runs: the timer's worst lateness is the longest the event loop was
//     blocked (target <= 50 ms).
// "--publishers N" runs on N publishers instead of 5,000.
// Prints the times, the ratio and the load; exit status 1 when a tool or
// the data is missing.
#include "run_program.h"
#include "ticketEditor/FFReference.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

bool bench(const std::string& work, const std::string& publishers) {
    const std::string json = work + "/large.json";
    const std::string shared = work + "/shared.db";
    const std::string plain = work + "/plain.db";
    const Clock::time_point made = Clock::now();
    if (!run({"python3", std::string(TS_BENCH_DIR) + "/make_large_db.py", json, publishers}) ||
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
