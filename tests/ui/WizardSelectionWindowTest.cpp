// The publication selection window and its model: filter words, sorting,
// the check box over a selection, the counts, and a failed reading.
#include "dialog_test_support.h"
#include "setupWizard/TSPublicationsTableModel.h"
#include "setupWizard/TSSelectedPublicationsWindow.h"
#include "setupWizard/WizardForms.h"
#include "support/animation_clock.h"
#include "support/wizard_fake_database.h"
#include "utils/string/UstringQt.h"
#include "widgets/CustomWidgetLoader.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests depend on this mix: records 2 and 4 are included, "nord" fits records 1 and 2 through the
// publisher alone, and by name Almtal Funke comes first and Rautal Zeitung last.
std::vector<DBPublisherPublication> sampleList() {
    return {publication(1, "Birkwald Bote", "Nordpresse", false),
            publication(2, "Heidmoor Abend", "Nordpresse", true),
            publication(3, "Almtal Funke", "Suedverlag", false),
            publication(4, "Rautal Zeitung", "Westmedien", true),
            publication(5, "Moorbach Echo", "Suedverlag", false)};
}

// Reads column 0 through the model's own indexes, so the result has the model's current order and
// leaves out rows the filter hides.
QStringList shownNames(TSPublicationsTableModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, 0)).toString();
    return names;
}

// The window as the content window makes it: from its form, loaded with
// the fake database's publications of "DE".
std::unique_ptr<TSSelectedPublicationsWindow> loadWindow(FakeWizardDatabase& database) {
    std::unique_ptr<TSSelectedPublicationsWindow> window(loadSelectedPublicationsForm());
    if (!window)
        return window;
    window->findControls();
    DBCountry germany{"DE", "Germany", ""};
    // A failed reading gives null just as a missing form does, so callers test the pointer before
    // they use the window.
    if (!window->loadPublications(database, germany, germany.name))
        window.reset();
    return window;
}

// A label that cannot be found yields a text no case expects, so the comparison fails with a
// readable message instead of dereferencing null.
QString label(QWidget& window, const char* name) {
    auto* found = window.findChild<QLabel*>(name);
    return found != nullptr ? found->text() : QStringLiteral("<missing>");
}

} // namespace

TEST(WizardPublicationsModel, FilterWordsMustAllMatchEitherName) {
    // The list stands before the model because the model works on it by reference: a later test
    // ticks a row in the model and finds the change in its list.
    auto list = sampleList();
    TSPublicationsTableModel model(list, nullptr);
    // In Fatal mode the tester aborts the run when the model breaks the item model rules, for
    // instance by wrong row signals while it filters.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // "  nord  " shows that outer blanks do not count and that a word may be part of a name in
    // another case. "SUED echo" takes one word from the publisher Suedverlag and the other from
    // the name Moorbach Echo.
    struct Case {
        const char* filter;
        QStringList shown;
    } cases[] = {
        {"",
         {"Birkwald Bote", "Heidmoor Abend", "Almtal Funke", "Rautal Zeitung", "Moorbach Echo"}},
        {"  nord  ", {"Birkwald Bote", "Heidmoor Abend"}},
        {"SUED echo", {"Moorbach Echo"}}, // one word per name
        {"nordpresse funke", {}},         // no record has both
        {"zeitung", {"Rautal Zeitung"}},
    };
    // One model serves the cases in turn, so each filter has to start from the full list: "SUED
    // echo" must bring back a row that "  nord  " had hidden.
    for (const Case& c : cases) {
        model.setFilterText(c.filter);
        model.applyFilter();
        EXPECT_EQ(shownNames(model), c.shown) << c.filter;
    }
}

TEST(WizardPublicationsModel, SortsByEachColumnAndTheCheckBoxSetsInclude) {
    auto list = sampleList();
    TSPublicationsTableModel model(list, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(shownNames(model).front(), "Almtal Funke");
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(shownNames(model).front(), "Rautal Zeitung");
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Westmedien");
    // Ascending order on the check box column puts ticked rows first: the two included records
    // take rows 0 and 1, and row 2 is the first unticked one.
    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(1, 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(2, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);

    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    // Row 4 is one of the three unticked rows after that sort. Its name is kept because a row
    // number in the model says nothing about the record's place in the list.
    const QString name = model.data(model.index(4, 0)).toString();
    EXPECT_TRUE(model.setData(model.index(4, 2), Qt::Checked, Qt::CheckStateRole));
    for (const auto& p : list)
        if (toQString(p.publicationName) == name)
            EXPECT_TRUE(p.include);
}

TEST(WizardSelectionWindow, CountsFollowTheFilterAndTheChoices) {
    // The filter's clear button fades in as the filter is set.
    testsupport::AnimationClock clock;
    // Without a filter numShown tells the choice and numSelected is empty. With a filter numShown
    // tells how many rows are displayed and the choice moves to numSelected, where hidden records
    // still count: "nothing-matches" displays 0 and still has 2 selected.
    struct Case {
        std::vector<DBPublisherPublication> list;
        const char* filter;
        QString pubs, shown, selected;
    } cases[] = {
        {{}, "", "0 publications", "None Selected", ""},
        {sampleList(), "", "5 publications", "2 selected", ""},
        {sampleList(), "nord", "5 publications", "2 displayed", "2 selected"},
        {sampleList(), "nothing-matches", "5 publications", "0 displayed", "2 selected"},
        {{publication(1, "A", "P", true), publication(2, "B", "P", true)},
         "",
         "2 publications",
         "All selected",
         ""},
    };
    for (const Case& c : cases) {
        FakeWizardDatabase database;
        database.publications["DE"] = c.list;
        auto window = loadWindow(database);
        ASSERT_TRUE(window);
        // Setting the text in code emits textChanged when the text differs, which is enough to
        // drive the filter; no key presses are needed.
        window->findChild<QLineEdit*>("filter")->setText(c.filter);
        EXPECT_EQ(label(*window, "numPubs"), c.pubs) << c.filter;
        EXPECT_EQ(label(*window, "numShown"), c.shown) << c.filter;
        EXPECT_EQ(label(*window, "numSelected"), c.selected) << c.filter;
        EXPECT_EQ(label(*window, "titleCountry"), "Publications for Germany");
    }
}

TEST(WizardSelectionWindow, ATickAppliesToTheWholeSelectionWhichSurvivesFilterAndSort) {
    // The filter's clear button fades as the filter is typed and cleared.
    testsupport::AnimationClock clock;
    FakeWizardDatabase database;
    database.publications["DE"] = sampleList();
    auto window = loadWindow(database);
    ASSERT_TRUE(window);
    QTableView* view = window->tableView();
    TSPublicationsTableModel* model = window->model();
    // Rows 0..2 (sorted by name: Almtal, Birkwald, Heidmoor) selected.
    view->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(2, 2)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Row 1 lies inside the selection of rows 0 to 2, so this one tick has to reach the other two
    // as well.
    model->setData(model->index(1, 2), Qt::Checked, Qt::CheckStateRole);
    QCoreApplication::processEvents(); // the queued dataChanged
    int included = 0;
    for (const auto& p : window->editedList())
        included += p.include ? 1 : 0;
    EXPECT_EQ(included, 4); // Almtal, Birkwald, Heidmoor and Rautal
    // Applying the tick must not reduce the selection to the row that was ticked.
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 3);

    // A tick outside the selection sets that row only and adds it.
    model->setData(model->index(3, 2), Qt::Checked, Qt::CheckStateRole); // Moorbach Echo
    QCoreApplication::processEvents();
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 4);
    // The four included before and Moorbach Echo make five of five, hence the wording for a
    // complete choice.
    EXPECT_EQ(label(*window, "numShown"), "All selected");

    // The same publications stay selected through a sort and a filter.
    model->sort(0, Qt::DescendingOrder);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 4);
    window->findChild<QLineEdit*>("filter")->setText("nord");
    // Of the four selected publications the filter leaves Birkwald Bote and Heidmoor Abend, the
    // two from Nordpresse.
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);
    window->findChild<QLineEdit*>("filter")->clear();
    // Clearing the filter shows the hidden rows again but does not select them again, so the count
    // stays at 2 and does not return to 4.
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);
    // The list as loaded is untouched.
    int loadedIncluded = 0;
    // The window keeps the loaded list apart from the edited one: five are included in the edited
    // list by now, while here the 2 of sampleList() remain.
    for (const auto& p : window->loadedList())
        loadedIncluded += p.include ? 1 : 0;
    EXPECT_EQ(loadedIncluded, 2);
}

TEST(WizardSelectionWindow, ClicksOnTheCheckBoxColumnLeaveTheSelection) {
    FakeWizardDatabase database;
    database.publications["DE"] = sampleList();
    auto window = loadWindow(database);
    ASSERT_TRUE(window);
    // The view needs a size and must be shown before visualRect() gives positions that a simulated
    // click can hit.
    window->resize(640, 480);
    window->show();
    QTableView* view = window->tableView();
    // Row 0 is selected and row 3 clicked, so a click that moved the selection would be noticed.
    view->selectRow(0);
    const QRect box = view->visualRect(window->model()->index(3, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(view->selectionModel()->isRowSelected(0, QModelIndex()));
    // The same row clicked in the name column does become selected, which shows that the first
    // click was held back by its column and not by its position.
    const QRect name = view->visualRect(window->model()->index(3, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, name.center());
    EXPECT_TRUE(view->selectionModel()->isRowSelected(3, QModelIndex()));
}

TEST(WizardSelectionWindow, AFailedReadingIsToldAndTheWindowIsNotUsed) {
    FakeWizardDatabase database;
    database.publicationsFailure = "connection refused";
    QString told;
    // Answers the message box from code; a modal box would otherwise wait for a person and block
    // the test.
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        told = box.text();
        return int(QMessageBox::Ok);
    });
    // Null alone could also mean that the form was not loaded. The text checked next ties it to
    // the failed reading.
    EXPECT_FALSE(loadWindow(database));
    EXPECT_EQ(told, "An error occurred trying to communicate with the Corvalen servers.\n"
                    "connection refused");
}
