// The setup wizard's publication selection window on a large country:
// loading the table, one filter keystroke, a sort by each column and a tick
// over 10,000 selected rows, each against the sqlite3 shell doing the same
// work on the same rows (SELECT with LIKE, ORDER BY ... COLLATE NOCASE, an
// UPDATE of 10,000 rows), in the same run. Every step runs on the GUI
// thread, so its time is also the longest the event loop waits.
//
//   wizard_selection_bench [--rows N]   (default 20,000 publications)
//
// Prints per step our median, the shell's median and the ratio (target at
// most 1.0), the worst step (target at most 50 ms) and the load average.
#include "child_timing.h"
#include "setupWizard/TSPublicationsTableModel.h"
#include "setupWizard/TSSelectedPublicationsWindow.h"
#include "setupWizard/WizardDatabase.h"
#include "setupWizard/WizardForms.h"
#include "widgets/CustomWidgetLoader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Times six operations of the wizard's publication table in this process and their SQL
// counterparts as separate sqlite3 commands, all over one generated row set. The set reaches the
// window through BenchDatabase and the shell through a CSV import. Each round then runs the steps
// in a fixed order on a fresh window: the load fills the model, the filter is cleared again before
// the sorts, and the tick acts on the rows as the last sort left them. Every step gathers one
// figure per side and round, from which the report at the end takes its medians and longest times.
constexpr int kRounds = 5;
// The filter step searches for "nord", so that word has to stay in the list for the filter to find
// rows.
const char* const kWords[] = {"nord",  "sued", "west",   "ost",    "rhein",
                              "main",  "elbe", "alpen",  "kurier", "bote",
                              "blatt", "echo", "morgen", "abend",  "journal"};

// Stands in for the wizard's database so that no file or server access enters the window's times.
// Only the publication list carries data; the other two overrides do nothing with their arguments.
class BenchDatabase : public WizardDatabase {
  public:
    void readCountries(std::vector<DBCountry>&) override {}
    void fetchCountryPublications(const ustring&,
                                  std::vector<DBPublisherPublication>& out) override {
        // Assigns a full copy, so a window that changes its list leaves the rows for the next
        // round as they were generated.
        out = rows;
    }
    ustring saveSelectedPublications(const ustring&,
                                     std::vector<DBPublisherPublication>&) override {
        return ustring();
    }
    std::vector<DBPublisherPublication> rows;
};

// Builds the rows from the index alone, so each run with the same count measures the same data.
// For i = 17 the words are kWords[2] and kWords[1], giving "west sued 17" from "Verlag west 17",
// with publisherID 18. The index at the end keeps publication names distinct.
std::vector<DBPublisherPublication> makeRows(int count) {
    std::vector<DBPublisherPublication> rows;
    rows.reserve(size_t(count));
    const int words = int(sizeof kWords / sizeof *kWords);
    for (int i = 0; i < count; ++i) {
        DBPublisherPublication p;
        p.publicationID = i + 1;
        p.publisherID = i % 500 + 1;
        p.publicationName = (std::string(kWords[i % words]) + " " + kWords[(i / words) % words] +
                             " " + std::to_string(i))
                                .c_str();
        p.publisherName =
            (std::string("Verlag ") + kWords[(i / 7) % words] + " " + std::to_string(i % 500))
                .c_str();
        // Ticks two rows in five: i = 0 and 1 are included, 2 to 4 are not, which makes 8,000 of
        // the default 20,000.
        p.include = i % 5 < 2;
        p.countryCode = "DE";
        rows.push_back(p);
    }
    return rows;
}

// Takes its argument by value because it sorts it. The list must not be empty; with five values
// index 2 is the middle, and an even count yields the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Counts only what the step does before it returns, so work a step leaves in the event queue has
// to be run inside the step itself.
double timeMs(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Starts a new sqlite3 process per call, so the figure includes the program's start and the
// opening of the database. A failed run is reported as -1, which callers can tell from a real time
// by its sign.
double shellMs(const std::string& db, const std::string& sql) {
    const benchchild::Timing t = benchchild::Run({"sqlite3", db, sql}, 1);
    return t.ok ? t.wall * 1000.0 : -1.0;
}

// Returns null when the form does not load. Otherwise the controls are looked up before anyone
// uses the window, and the caller has to delete it.
TSSelectedPublicationsWindow* loadWindow() {
    auto* window = loadSelectedPublicationsForm();
    if (window != nullptr)
        window->findControls();
    return window;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 20000;
    // The lower bound of 10,001 keeps row 9999 in existence for the tick step. Text that is not a
    // number becomes 0 in atoi and so ends up at that bound too; a trailing --rows without a value
    // is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0)
            count = std::max(10001, std::atoi(argv[i + 1]));
    BenchDatabase database;
    database.rows = makeRows(count);

    // The same rows in a database file for the shell.
    QTemporaryDir scratch;
    const std::string dir = scratch.path().toStdString();
    const std::string db = dir + "/publications.db", csv = dir + "/rows.csv";
    {
        // The inner block closes the stream, and so flushes the file, before sqlite3 imports it.
        // Fields are written without quotes, which works because the generated names hold only
        // letters, digits and spaces.
        std::ofstream out(csv);
        for (const auto& p : database.rows)
            out << p.publicationID << ',' << p.publicationName.c_str() << ','
                << p.publisherName.c_str() << ',' << (p.include ? 1 : 0) << '\n';
    }
    // The table is created before the import: otherwise .import would make it itself, taking the
    // first row as column names and storing the numbers as text.
    if (shellMs(db, "CREATE TABLE p(publicationID INTEGER PRIMARY KEY, publicationName TEXT, "
                    "publisherName TEXT, include INTEGER);") < 0 ||
        benchchild::Run({"sqlite3", db, "-cmd", ".mode csv", ".import " + csv + " p"}, 1).ok ==
            false) {
        std::printf("sqlite3 could not make the comparison database\n");
        return 1;
    }
    const std::string columns = "SELECT publicationID, publicationName, publisherName, include "
                                "FROM p";
    // Both lists get one value per round; the report takes the median of each and looks for the
    // longest time in ours alone.
    struct Step {
        const char* what;
        std::vector<double> ours, shell;
    };
    Step load{"load the table"}, filter{"filter keystroke"}, sort0{"sort by publication"},
        sort1{"sort by publisher"}, sort2{"sort by include"}, tick{"tick over 10,000 rows"};
    for (int round = 0; round < kRounds; ++round) {
        TSSelectedPublicationsWindow* window = loadWindow();
        if (window == nullptr) {
            std::printf("SelectedPublications.ui did not load\n");
            return 1;
        }
        window->resize(680, 520);
        DBCountry country{"DE", "Germany", "SELECTED"};
        load.ours.push_back(
            timeMs([&] { window->loadPublications(database, country, country.name); }));
        load.shell.push_back(shellMs(db, columns + ";"));
        auto* field = window->findChild<QLineEdit*>("filter");
        filter.ours.push_back(timeMs([&] { field->setText("nord"); }));
        filter.shell.push_back(shellMs(
            db, columns + " WHERE publicationName LIKE '%nord%' OR publisherName LIKE '%nord%';"));
        // Cleared outside the clock, so that the sorts work on the full table as the shell's
        // queries do, and row 9999 exists for the selection.
        field->clear();
        TSPublicationsTableModel* model = window->model();
        sort0.ours.push_back(timeMs([&] { model->sort(0, Qt::DescendingOrder); }));
        sort0.shell.push_back(
            shellMs(db, columns + " ORDER BY publicationName COLLATE NOCASE DESC;"));
        sort1.ours.push_back(timeMs([&] { model->sort(1, Qt::AscendingOrder); }));
        sort1.shell.push_back(shellMs(db, columns + " ORDER BY publisherName COLLATE NOCASE;"));
        sort2.ours.push_back(timeMs([&] { model->sort(2, Qt::AscendingOrder); }));
        sort2.shell.push_back(shellMs(db, columns + " ORDER BY include DESC;"));
        // Both corners are inclusive, so rows 0 to 9999 make exactly 10,000. The selection is made
        // before the clock starts; only the tick is measured.
        window->tableView()->selectionModel()->select(
            QItemSelection(model->index(0, 0), model->index(9999, 2)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        tick.ours.push_back(timeMs([&] {
            // Row 0 belongs to the selection, so unticking this one cell is what sets off the
            // change for the selected rows.
            model->setData(model->index(0, 2), Qt::Unchecked, Qt::CheckStateRole);
            QCoreApplication::processEvents(); // the queued change applies to the selection
        }));
        tick.shell.push_back(shellMs(db, "UPDATE p SET include = 0 WHERE publicationID IN "
                                         "(SELECT publicationID FROM p ORDER BY include DESC "
                                         "LIMIT 10000);"));
        delete window;
    }
    double worst = 0;
    std::printf("%d publications, %d rounds, medians\n", count, kRounds);
    for (const Step* step : {&load, &filter, &sort0, &sort1, &sort2, &tick}) {
        const double ours = median(step->ours), shell = median(step->shell);
        const double longest = *std::max_element(step->ours.begin(), step->ours.end());
        worst = std::max(worst, longest);
        // A ratio of 0.00 means that the shell's median was not a usable time, not that our side
        // took none.
        std::printf("  %-24s ours %8.2f ms (longest %6.1f)  sqlite3 %8.2f ms  ratio %.2f "
                    "(target <= 1.0)\n",
                    step->what, ours, longest, shell, shell > 0 ? ours / shell : 0.0);
    }
    std::printf("  worst step (event loop stall) %.1f ms (target <= 50 ms)\n", worst);
    double load3[3] = {0, 0, 0};
    if (getloadavg(load3, 3) > 0)
        std::printf("load average %.2f %.2f %.2f\n", load3[0], load3[1], load3[2]);
    // The targets are only printed: a run that misses them still ends with 0, while 1 means that
    // the database or the form could not be set up.
    return 0;
}
