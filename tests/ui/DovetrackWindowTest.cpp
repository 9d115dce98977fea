// The job-list window and its two models over a controller fed by the
// job-list peer: model consistency, sorting, units, drag data, the search
// and the status line, menus, the layout alert and Use Ticket through the
// scripted file dialog.
#include "DovetrackTestSupport.h"
#include "gui_test.h"
#include "jobListWindow/DTEntityModels.h"
#include "utils/record/umessage.h"
#include "utils/string/StringTable.h"
#include "widgets/FileDialogRunner.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace dovetracktest;

namespace {

// Short form for the columns the sort tests need; the remaining fields keep their defaults, and an
// empty date makes an undated ticket.
TicketFields fields(const char* agency, const char* date, double width = 200.0) {
    TicketFields f;
    f.agencyKey = agency;
    f.pubDate = date;
    f.width = width;
    return f;
}

} // namespace

class DovetrackWindowTest : public DovetrackFixture {
  protected:
    // The reference holds until the window is closed and deleted; after that a test must call
    // open() again to get the new window.
    TSDovetrackWindow& open() {
        controller->showWindow();
        TSDovetrackWindow* w = controller->window();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // The proxy's column values top to bottom.
    static std::vector<std::string> column(TSDovetrackWindow& w, int col) {
        // Reads through the proxy, so the result reflects the current sort order and leaves out
        // rows that the search or a filter hides.
        std::vector<std::string> out;
        QAbstractItemModel* m = w.proxyModel();
        for (int row = 0; row < m->rowCount(); ++row)
            out.push_back(m->index(row, col).data().toString().toStdString());
        return out;
    }
    // Adds whole rows to what is already selected, without clearing it first. Row numbers are the
    // proxy's, so they depend on the current sorting.
    static void selectRows(TSDovetrackWindow& w, std::initializer_list<int> rows) {
        QTreeView* view = w.tableView();
        for (int row : rows)
            view->selectionModel()->select(w.proxyModel()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Looks for the text of column 1, the booking name such as "Booking K1", not the bare job key.
    // Returns the first match from the top, or -1 when no visible row has it.
    static int rowOfKey(TSDovetrackWindow& w, const char* booking) {
        const auto names = column(w, 1);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == booking)
                return int(i);
        return -1;
    }
};

TEST_F(DovetrackWindowTest, EmptyListStillHasItsTitlesAndFirstRunLayout) {
    make();
    TSDovetrackWindow& w = open();
    DTEntityTableModel* model = w.tableModel();
    // The tester checks the model's structure now and again whenever the model signals a change,
    // and a violation aborts the run because of the Fatal mode.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->rowCount(), 0);
    for (int section = 1; section < 15; ++section)
        EXPECT_FALSE(model->headerData(section, Qt::Horizontal).toString().isEmpty()) << section;
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal).toString().isEmpty());
    // 0x88 is Qt's AlignVCenter (0x80) together with AlignJustify (0x08).
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 0x88);
    QHeaderView* header = w.tableView()->header();
    EXPECT_EQ(header->sectionSize(0), 50);
    EXPECT_GE(header->sectionSize(4), 100);
    EXPECT_GE(header->sectionSize(5), 100);
    // Every title fits its column, beside the sort indicator.
    const QFontMetrics metrics(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 1; section < 15; ++section) {
        const QString title = model->headerData(section, Qt::Horizontal).toString();
        // The least width is the title's text, a header margin on both sides, and one font height
        // as room for the sort indicator.
        EXPECT_GE(header->sectionSize(section),
                  metrics.horizontalAdvance(title) + 2 * margin + metrics.height())
            << title.toStdString();
    }
    EXPECT_EQ(header->sortIndicatorSection(), 5);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(w.statusBar()->currentMessage(), "0 tickets available");
    EXPECT_EQ(w.windowTitle(), "Job List - User Jobs");
    // No row can be selected in an empty list, so there is no ticket to use.
    EXPECT_FALSE(w.action("Use Ticket")->isEnabled());
}

TEST_F(DovetrackWindowTest, ModelsSortShowAndDrag) {
    // Booking names whose text order differs from their number order, and
    // agency keys whose letter case differs from row to row.
    const auto booked = [](peers::JobListJob j, const char* booking) {
        // The description is what column 1 shows. Setting it after job() has run leaves the key
        // and the ticket name "T-K1" as they were.
        j.description = booking;
        return j;
    };
    peer.setJobs({
        booked(job("K1", "Sent", fields("Ref 10", "2027-03-01", 150.0)), "Booking K1 10"),
        booked(job("K2", "Newjob", fields("Ref 9", "", 300.0)), "Booking K2 9"),
        booked(job("K3", "Returned", fields("ref 100", "2027-01-15", 72.0)), "Booking K3 100"),
        booked(job("K4", "TessarinInProgress", fields("Ref 1", "2026-12-31", 250.0)),
               "Booking K4 1"),
    });
    make();
    ASSERT_TRUE(fetch());
    TSDovetrackWindow& w = open();
    QAbstractItemModelTester tableTester(w.tableModel(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester proxyTester(w.proxyModel(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(w.proxyModel()->rowCount(), 4);
    QTreeView* view = w.tableView();
    struct Sort {
        int column;
        std::vector<std::string> bookings;
    };
    // The jobs by their key, in the order of the column sorted.
    const auto keys = [&] {
        std::vector<std::string> out;
        // "Booking " is eight characters long, so the two from position 8 are the key: "Booking K1
        // 10" gives "K1".
        for (const std::string& booking : column(w, 1))
            out.push_back(booking.substr(8, 2));
        return out;
    };
    // The values are chosen so that a plain text comparison would fail. Widths 72, 150, 250 and
    // 300 give K3, K1, K4, K2, while as text "72" would come last. For the agency keys,
    // case-sensitive text order would put "Ref 10" before "Ref 9" and "ref 100" behind both.
    const Sort sorts[] = {
        {0, {"K2", "K4", "K3", "K1"}},  // status rank
        {5, {"K2", "K4", "K3", "K1"}},  // undated first
        {4, {"K4", "K2", "K1", "K3"}},  // natural: 1 9 10 100
        {10, {"K3", "K1", "K4", "K2"}}, // width as a number
    };
    for (const Sort& s : sorts) {
        SCOPED_TRACE(s.column);
        view->sortByColumn(s.column, Qt::AscendingOrder);
        EXPECT_EQ(keys(), s.bookings);
    }
    // Booking names compare as text, not as numbers: "10" before "9".
    peer.setJobs({
        booked(job("K1", "Sent"), "Booking 10"),
        booked(job("K2", "Newjob"), "Booking 9"),
        booked(job("K3", "Returned"), "Booking 100"),
        booked(job("K4", "Newjob"), "Booking 1"),
    });
    // The stamp changes together with the job list, and both are set before the fetch, so that one
    // fetch meets the new state as a whole.
    peer.setStamp("stamp-2");
    ASSERT_TRUE(fetch());
    view->sortByColumn(1, Qt::AscendingOrder);
    // "Booking 10" is a prefix of "Booking 100" and so comes before it, and "Booking 9" ends up
    // last because "9" is greater than "1".
    EXPECT_EQ(column(w, 1),
              (std::vector<std::string>{"Booking 1", "Booking 10", "Booking 100", "Booking 9"}));
    peer.setJobs({
        booked(job("K1", "Sent", fields("Ref 10", "2027-03-01", 150.0)), "Booking K1 10"),
        booked(job("K2", "Newjob", fields("Ref 9", "", 300.0)), "Booking K2 9"),
        booked(job("K3", "Returned", fields("ref 100", "2027-01-15", 72.0)), "Booking K3 100"),
        booked(job("K4", "TessarinInProgress", fields("Ref 1", "2026-12-31", 250.0)),
               "Booking K4 1"),
    });
    peer.setStamp("stamp-3");
    ASSERT_TRUE(fetch());
    // Puts K1, the job 150 points wide, in the first row. The unit checks that follow read the
    // front of the width column and rely on this.
    view->sortByColumn(1, Qt::AscendingOrder);
    ASSERT_EQ(column(w, 1).front(), "Booking K1 10");

    // Units follow the preference after the model reset, without a fetch.
    const size_t fetchesBefore = callCount("GetLastUpdate");
    TSPreferences::instance().setValue("UserUnits", "pt");
    view->sortByColumn(1, Qt::AscendingOrder);
    const std::string inPoints = column(w, 10).front();
    TSPreferences::instance().setValue("UserUnits", "mm");
    const std::string inMillimetres = column(w, 10).front();
    EXPECT_NE(inPoints, inMillimetres);
    // 150 pt times 25.4 / 72 is 52.917 mm. Comparing just the start "52.9" leaves the number of
    // further decimals and any unit text open.
    EXPECT_EQ(inMillimetres.rfind("52.9", 0), 0u) << inMillimetres; // 150 pt
    EXPECT_EQ(callCount("GetLastUpdate"), fetchesBefore);

    // The output profile may be overridden: italics and the tool tip.
    const QModelIndex profile = w.tableModel()->index(0, 14);
    EXPECT_TRUE(profile.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(profile.data(Qt::ToolTipRole).toString(), "Can be overriden by local check settings");
    // Row 0 here is the table model's own row, which is K1 in the order the peer sent the jobs,
    // however the proxy sorts them.
    EXPECT_EQ(w.tableModel()->index(0, 0).data(Qt::ToolTipRole).toString(), "Sent");
    // The style by its name, as the rest of the program shows it.
    EXPECT_EQ(w.tableModel()->index(0, 7).data().toString(), "Process");

    // Three cells of one row and one of another: two tickets in list order.
    DTEntityTableModel* model = w.tableModel();
    // The cells are passed with row 2 before row 0 and row 2 three times. The result must still
    // hold T-K1 and then T-K3, so rows count once and go in list order, not in the order of the
    // indexes. The caller owns the returned mime data.
    std::unique_ptr<QMimeData> mime(model->mimeData(
        {model->index(2, 1), model->index(2, 3), model->index(2, 7), model->index(0, 2)}));
    ASSERT_TRUE(mime->hasFormat(kTicketMimeType));
    const QByteArray bytes = mime->data(kTicketMimeType);
    // The length is passed explicitly because the record is binary: a string made from the pointer
    // alone would end at the first zero byte.
    std::istringstream in(std::string(bytes.constData(), size_t(bytes.size())));
    umessage record;
    ASSERT_TRUE(record.read_binary(in));
    uint64_t count = 0;
    ASSERT_TRUE(record.value_count("list", count));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(record.message_at("list", 0).string_value("identifier"), "T-K1");
    EXPECT_EQ(record.message_at("list", 1).string_value("identifier"), "T-K3");
    EXPECT_TRUE(model->flags(model->index(0, 1)).testFlag(Qt::ItemIsDragEnabled));

    // The search: a text in either case, anywhere in a row; then a
    // wildcard. Only the agency keys hold "ref", as "Ref" and "ref".
    w.searchField()->setText(" REF 10 ");
    // The blanks around the text are dropped and the case is ignored, so "ref 10" is found in "Ref
    // 10" and also inside "ref 100". The rows stay sorted by booking name.
    EXPECT_EQ(column(w, 1), (std::vector<std::string>{"Booking K1 10", "Booking K3 100"}));
    w.searchField()->setText("ref 1*");
    // The wildcard matches "Ref 10", "ref 100" and "Ref 1", which leaves out just K2 with "Ref 9".
    EXPECT_EQ(w.proxyModel()->rowCount(), 3);
    EXPECT_EQ(w.statusBar()->currentMessage(), "3 tickets available");
    w.searchField()->setText("ref 100");
    EXPECT_EQ(w.statusBar()->currentMessage(), "1 ticket available");
    w.searchField()->setText("nothing like it");
    EXPECT_EQ(w.statusBar()->currentMessage(), "0 tickets available");
}

// The Style column sorts by the names it shows, not by the stored style
// words: under a table that names the styles in another order than their
// words ("mono" is "Zwart", "spot" is "Aparte kleur").
TEST_F(DovetrackWindowTest, StyleColumnSortsByTheShownName) {
    const QString table = folder.filePath(QStringLiteral("styleNames.strings"));
    {
        // The inner block closes the stream, so the whole table is on disk before it is loaded
        // below.
        std::ofstream out(table.toStdString());
        out << "\"mono\" = \"Zwart\";\n\"process\" = \"Euro\";\n"
               "\"spot\" = \"Aparte kleur\";\n\"hifi\" = \"hoog\";\n";
        ASSERT_TRUE(out.good());
    }
    const ustring path(table.toUtf8().constData());
    // Redirects this one table to the test's file and answers an empty path for other names. The
    // path is captured by value, so the lookup does not depend on the local variable.
    set_string_table_file_lookup(
        [path](const ustring& name) { return name == "styleNames.strings" ? path : ustring(); });
    loadStringTable("styleNames");
    // Cleared right after loading, so that the reload at the end of the test does not find the
    // test's file again.
    set_string_table_file_lookup(nullptr);
    // The shipped table comes back whatever the test's end.
    struct Shipped {
        // A destructor does this because a failed ASSERT returns from the test early, and a plain
        // call on the last line would then be skipped.
        ~Shipped() { loadStringTable("styleNames"); }
    } shipped;

    const auto styled = [](const char* key, const char* style) {
        TicketFields f;
        f.style = style;
        return job(key, "Newjob", f);
    };
    // Sorting by the stored words would give hifi, mono, process, spot, that is K4, K1, K2, K3.
    // This differs from both orders expected below, so a sort on the wrong value cannot pass.
    peer.setJobs({styled("K1", "mono"), styled("K2", "process"), styled("K3", "spot"),
                  styled("K4", "hifi")});
    make();
    ASSERT_TRUE(fetch());
    TSDovetrackWindow& w = open();
    // "hoog" stands between "Euro" and "Zwart" although it starts with a small letter, so the
    // names compare without regard to case; by character code it would come after "Zwart".
    struct Sort {
        Qt::SortOrder order;
        std::vector<std::string> names;
        std::vector<std::string> bookings;
    } sorts[] = {
        {Qt::AscendingOrder,
         {"Aparte kleur", "Euro", "hoog", "Zwart"},
         {"Booking K3", "Booking K2", "Booking K4", "Booking K1"}},
        {Qt::DescendingOrder,
         {"Zwart", "hoog", "Euro", "Aparte kleur"},
         {"Booking K1", "Booking K4", "Booking K2", "Booking K3"}},
    };
    for (const Sort& s : sorts) {
        SCOPED_TRACE(int(s.order));
        w.tableView()->sortByColumn(7, s.order);
        EXPECT_EQ(column(w, 7), s.names);
        EXPECT_EQ(column(w, 1), s.bookings);
    }
}

TEST_F(DovetrackWindowTest, SavedStateComesBack) {
    // The settings are written before the controller and window exist, as an earlier session would
    // have left them.
    setValue("DovetrackFilter", "Booking K*");
    UserSettings().set_bool("DovetrackHideSent", true);
    peer.setJobs({job("K1", "Newjob"), job("K2", "Sent"), job("X3", "Newjob")});
    make();
    ASSERT_TRUE(fetch());
    {
        TSDovetrackWindow& w = open();
        EXPECT_TRUE(w.action("Hide Sent")->isChecked());
        // The action's text names what the next click does, so it reads "Show Sent" while sent
        // jobs are hidden. Its lookup name stays "Hide Sent".
        EXPECT_EQ(w.action("Hide Sent")->text(), "Show Sent");
        EXPECT_EQ(w.searchField()->text(), "Booking K*");
        // Of the three jobs, K2 is hidden as sent and "Booking X3" does not match "Booking K*", so
        // K1 alone is left.
        EXPECT_EQ(w.proxyModel()->rowCount(), 1);
        EXPECT_EQ(w.statusBar()->currentMessage(), "1 ticket available");
        // Hide "Output Profile" through the column menu.
        TSDovetrackWindow::MenuRunner previous =
            TSDovetrackWindow::setMenuRunner([](QMenu& menu, const QPoint&) -> QAction* {
                // Stands in for the user's click: the returned action counts as the one chosen,
                // and null as a menu closed without a choice.
                for (QAction* a : menu.actions())
                    if (a->text() == "Output Profile")
                        return a;
                return nullptr;
            });
        w.on_contextMenuOnTableHeader(QPoint(5, 5));
        TSDovetrackWindow::setMenuRunner(previous);
        EXPECT_TRUE(w.tableView()->header()->isSectionHidden(14));
        w.close(); // deleted on close without a document area
    }
    // The window is deleted later, by the event loop, not inside close(). Without this wait open()
    // could hand back the old window, and the check would not show that the hidden column was
    // saved and restored.
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->window() == nullptr; }));
    TSDovetrackWindow& again = open();
    EXPECT_TRUE(again.tableView()->header()->isSectionHidden(14));
}

TEST_F(DovetrackWindowTest, RowMenuOnlyForJobsInProgress) {
    peer.setJobs({job("K1", "Newjob"), job("K2", "TessarinInProgress"), job("K3", "Returned"),
                  job("K4", "Sent")});
    make();
    ASSERT_TRUE(fetch());
    TSDovetrackWindow& w = open();
    w.resize(1000, 400);
    // The window needs a size and must be shown, so that the view lays out its rows and visualRect
    // gives positions that lie on them.
    w.show();
    std::vector<std::string> menus;
    TSDovetrackWindow::MenuRunner previous =
        TSDovetrackWindow::setMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            // Runs when the window really puts up a menu, so the recorded list also shows for
            // which rows none appeared. Returning the first entry chooses it; for an empty menu
            // value(0) gives null.
            std::string entries;
            for (QAction* a : menu.actions())
                entries += a->text().toStdString();
            menus.push_back(entries);
            return menu.actions().value(0);
        });
    for (const char* booking : {"Booking K1", "Booking K2", "Booking K3", "Booking K4"}) {
        // The view is sorted, so the row is looked up by booking name instead of taken from the
        // order of the jobs.
        const int row = rowOfKey(w, booking);
        ASSERT_GE(row, 0);
        const QRect rect = w.tableView()->visualRect(w.proxyModel()->index(row, 1));
        w.on_contextMenuOnTable(rect.center());
    }
    TSDovetrackWindow::setMenuRunner(previous);
    // Four right clicks leave a single record with a single entry, so the other three jobs opened
    // no menu.
    EXPECT_EQ(menus, (std::vector<std::string>{"Reset Status"}));
    // The first fetch was the test's own; the second follows the reset by itself.
    ASSERT_TRUE(waitFetches(2));
    ASSERT_EQ(callCount("Reset"), 1u);
    EXPECT_EQ(peer.calls("Reset")[0].fields.at("id"), "K2");
}

TEST_F(DovetrackWindowTest, FailedResetShowsInTheErrorLine) {
    peer.setJobs({job("K2", "TessarinInProgress")});
    // Makes the peer answer Reset with a fault while its other operations work normally, so the
    // job list still loads.
    peer.script("Reset", peers::JobListScript::Fault, {}, 1);
    make();
    ASSERT_TRUE(fetch());
    TSDovetrackWindow& w = open();
    EXPECT_TRUE(w.errorLabel()->text().isEmpty());
    controller->resetJobStatus("K2");
    // A fetch follows even a failed reset. Waiting for it also shows that its success does not
    // wipe the message from the error line.
    ASSERT_TRUE(waitFetches(2));
    // In words: which job, which service, what it answered.
    const QString line = w.errorLabel()->text();
    EXPECT_TRUE(line.contains("Reset Status failed for job K2: The job-list service at " +
                              QString::fromStdString(peer.url())))
        << line.toStdString();
    EXPECT_FALSE(line.contains("Soap error")) << line.toStdString();
    EXPECT_TRUE(w.errorLabel()->text().contains("#DF0101"));
    // A filter change clears the line.
    w.dayFilter()->setCurrentIndex(1);
    EXPECT_TRUE(w.errorLabel()->text().isEmpty());
}

// A service that cannot be reached: the error line names its address and
// why, not a status number.
TEST_F(DovetrackWindowTest, AnUnreachableServiceIsNamedInTheErrorLine) {
    // The port has no listener, so the connection is refused at once and the test need not wait
    // for a timeout.
    const std::string dead =
        "http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/Dovetrack/x.asmx";
    // Replaces the address that SetUp stored, and must come before make(); TearDown empties the
    // setting again.
    setConfigValue("DOVETRACKURL", ustring(dead));
    make();
    TSDovetrackWindow& w = open();
    // A fetch that fails counts as completed too, otherwise this would wait until the guard gives
    // up.
    ASSERT_TRUE(fetch());
    const QString line = w.errorLabel()->text();
    EXPECT_TRUE(line.contains(
        QString::fromStdString("Could not reach the job-list service at " + dead + ": ")))
        << line.toStdString();
    // The system's reason, in the system's words.
    EXPECT_TRUE(line.contains(QString::fromLocal8Bit(std::strerror(ECONNREFUSED))))
        << line.toStdString();
}

TEST_F(DovetrackWindowTest, NoLayoutProcessAlertRefusesTheClose) {
    peer.setJobs({job("K1", "Newjob")});
    layoutRunning = false;
    make();
    ASSERT_TRUE(fetch());
    TSDovetrackWindow& w = open();
    // A QPointer turns null when its object is deleted, so it can tell after the refused close
    // whether the window is still there.
    QPointer<TSDovetrackWindow> guard(&w);
    selectRows(w, {0});
    ASSERT_TRUE(w.action("Create Layout")->isEnabled());
    w.action("Create Layout")->trigger();
    EXPECT_TRUE(w.alertShown());
    QMessageBox* box = nullptr;
    // The alert does not block trigger(), so the test goes on and searches the top-level widgets
    // for it. The cast sets box anew for every widget, and on success it is left at the visible
    // message box.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if ((box = qobject_cast<QMessageBox*>(top)) != nullptr && box->isVisible())
                return true;
        return false;
    }));
    EXPECT_EQ(box->text(), "Cannot create layout.");
    EXPECT_EQ(box->informativeText(), "Launch Quark or InDesign before using this button.");
    // While the alert is up the window refuses to close; once it has been answered, the same call
    // succeeds at the end of the test.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(guard);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !w.alertShown(); }));
    // The layout failed, so the job must not be marked as in progress at the service.
    EXPECT_EQ(callCount("SetInProgress"), 0u);
    EXPECT_TRUE(w.close());
}

TEST_F(DovetrackWindowTest, UseTicketGoesThroughTheFileDialog) {
    // Two rows share the key K1 and the ticket name T-K1, to show how a selection of both is
    // passed on.
    peer.setJobs({job("K1", "Newjob"), job("K1", "Newjob"), job("K2", "Newjob")});
    make();
    ASSERT_TRUE(fetch());
    TSDovetrackWindow& w = open();
    std::vector<QString> filters;
    QStringList answer;
    // The answerer replaces the real dialog and captures answer by reference. It is empty at
    // first, which counts as a cancel, and holds a path once the test fills it in.
    FileDialogAnswerer previous = setFileDialogAnswerer([&](const FileDialogRequest& request) {
        filters.push_back(request.filter);
        return answer;
    });
    // The two rows of one key pass it once.
    w.tableView()->clearSelection();
    for (int row = 0; row < w.proxyModel()->rowCount(); ++row)
        if (column(w, 1)[size_t(row)] == "Booking K1")
            selectRows(w, {row});
    // The selection gives a set, so two selected rows with the same key yield one entry.
    EXPECT_EQ(w.selectedJobKeys(), (std::set<ustring>{"K1"}));
    w.action("Use Ticket")->trigger();
    // Cancelled: nothing opens.
    EXPECT_TRUE(documents.empty());
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0], "PDF Files (*.pdf)");
    // Chosen: one document per ticket on the file, unchecked.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("ad.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    answer = QStringList{pdf};
    w.action("Use Ticket")->trigger();
    // Both tickets go into one call on the chosen file, and " plain" in the record shows that no
    // check was asked for.
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], pdf.toStdString() + " plain T-K1 T-K1");
    // A ticket that cannot be used: the documents check their tickets, no dialog.
    badTicket = "T-K1";
    documents.clear();
    w.action("Use Ticket")->trigger();
    // The leading space comes from the empty path: no file was chosen, and the documents are
    // opened with the check switched on.
    EXPECT_EQ(documents, (std::vector<std::string>{" check T-K1 T-K1"}));
    // Still two dialogs, the cancelled one and the answered one, so the third trigger went past
    // the dialog.
    EXPECT_EQ(filters.size(), 2u);
    // View Ticket opens them unchecked even so.
    documents.clear();
    w.action("View Ticket")->trigger();
    EXPECT_EQ(documents, (std::vector<std::string>{" plain T-K1 T-K1"}));
    // Put back because the answerer refers to this test's local variables.
    setFileDialogAnswerer(previous);
}

TEST_F(DovetrackWindowTest, ScopeAndFiltersFromTheToolbar) {
    peer.setJobs({job("K1", "Newjob"), job("K2", "Sent")});
    make();
    ASSERT_TRUE(fetch());
    TSDovetrackWindow& w = open();
    w.action("All Jobs")->trigger();
    // The scope changes at once, while the list itself arrives with the fetch that the action
    // starts, the second one in this test.
    EXPECT_FALSE(controller->usersJobsOnly());
    ASSERT_TRUE(waitFetches(2));
    EXPECT_EQ(w.windowTitle(), "Job List - All Jobs");
    // The last call is the one made after the switch; the first fetch still ran with the user's
    // own jobs.
    EXPECT_EQ(peer.calls("GetAllJobs").back().fields.at("showOnlyMyJobs"), "false");
    w.action("Hide Sent")->trigger();
    EXPECT_EQ(w.proxyModel()->rowCount(), 1);
    EXPECT_EQ(w.action("Hide Sent")->text(), "Show Sent");
    w.dayFilter()->setCurrentIndex(1);
    // The second entry of the day filter stands for seven days. K2 is already hidden as sent, so
    // the row that goes now is K1.
    EXPECT_EQ(controller->filterDays(), 7);
    EXPECT_EQ(w.proxyModel()->rowCount(), 0); // undated
}
