// The database content window: the country list read off the GUI thread,
// the three choices, the selection window's outcome, and failures.
#include "dialog_test_support.h"
#include "gui_test.h"
#include "setupWizard/TSDatabaseContentWindow.h"
#include "setupWizard/TSPublicationsTableModel.h"
#include "setupWizard/TSSelectedPublicationsWindow.h"
#include "setupWizard/WizardForms.h"
#include "support/wizard_fake_database.h"
#include "utils/string/UstringQt.h"
#include "widgets/CustomWidgetLoader.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The fake database whose country reading waits at a gate until the test
// opens it, counting the readings that entered and that run at once.
class GatedDatabase : public FakeWizardDatabase {
  public:
    // Counts the reading in, wakes anyone in waitUntil, and then holds the reading thread until
    // the gate opens. The list itself is filled after the lock is released, so inside counts the
    // readings held at the gate and not the copying that follows.
    void readCountries(std::vector<DBCountry>& list) override {
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++entered;
            ++inside;
            mostInside = std::max(mostInside, inside);
            changed.notify_all();
            // Waiting releases the mutex, so a second reading could enter meanwhile and raise
            // inside to 2. That is what makes mostInside able to reveal two readings at once.
            changed.wait(lock, [this] { return open; });
            --inside;
        }
        FakeWizardDatabase::readCountries(list);
    }
    // Waits (bounded) until the condition holds under the lock.
    template <class Condition> bool waitUntil(Condition condition, int milliseconds) {
        // The condition runs with the mutex held, so it may read the counters but must not lock
        // the mutex again. The result is false when the time runs out first.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), condition);
    }
    // The gate stays as it was last set, so one database can serve several rounds: closing it
    // again holds the readings that enter afterwards.
    void setOpen(bool value) {
        std::lock_guard<std::mutex> lock(mutex);
        open = value;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // The counters change only under mutex. entered never goes down, so a later round has to wait
    // for the next higher number, while mostInside keeps the peak.
    int entered = 0, inside = 0, mostInside = 0;
};

class FakePage : public DatabaseContentPage {
  public:
    // A test that sets gated sends the readings through the gate; otherwise the page's own
    // database answers. The page does not own the gated one.
    WizardDatabase* databaseUpdater() override {
        return gated != nullptr ? static_cast<WizardDatabase*>(gated) : &database;
    }
    void enableNextButton(bool enable) override { nextEnabled = enable; }
    void on_show_exception(const QString& text, const QString&) override { failures << text; }

    FakeWizardDatabase database;
    GatedDatabase* gated = nullptr;
    bool nextEnabled = false;
    QStringList failures;
};

// Lets events run until done answers true (gui_test.h).
template <class Done> bool waitFor(Done done) {
    return testsupport::waitUntil(done);
}

class WizardContentWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The three countries cover the stored forms of a choice: "ALL", empty for none, and
        // "SELECTED". They are listed out of order, and "austria" is in lower case, so that
        // sorting by name without regard to case can be seen.
        page.database.countries = {
            {"GB", "United Kingdom", "ALL"}, {"DE", "Germany", ""}, {"AT", "austria", "SELECTED"}};
        page.database.publications["DE"] = {publication(1, "Birkwald Bote", "Nordpresse", false),
                                            publication(2, "Moorbach Echo", "Suedverlag", false)};
        window.reset(loadDatabaseContentForm());
        ASSERT_TRUE(window);
        window->attachToPage(&page);
    }
    void fetch() {
        window->startFetch("yesterday");
        // A failure ends the wait as well, so a reading that goes wrong does not have to run into
        // the time limit.
        ASSERT_TRUE(waitFor([&] { return page.nextEnabled || !page.failures.isEmpty(); }));
    }
    QRadioButton* radio(const char* name) { return window->findChild<QRadioButton*>(name); }
    QString choiceOf(const char* code) {
        for (const DBCountry& country : window->countries())
            if (country.code == code)
                return toQString(country.choice);
        return "<none>";
    }
    // Selects by the name in column 0, as a user would. Without a match the selection stays as it
    // was.
    void selectCountry(const char* name) {
        QAbstractItemModel* model = window->tableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, 0)).toString() == name)
                window->tableView()->selectRow(row);
    }
    // Clicks "selected" and answers the selection window that opens: the
    // one shown. A window closed before stays a hidden child until its
    // deletion runs, which only an event loop does (the publications'
    // reading runs one, unless it is done before the loop would start).
    TSSelectedPublicationsWindow* openSelection() {
        radio("selectedRadioButton")->click();
        TSSelectedPublicationsWindow* dialog = nullptr;
        // The window may appear some time after the click, because the publications are read
        // first. If none shows up in time the result is null, so callers have to check it.
        waitFor([&] {
            for (TSSelectedPublicationsWindow* shown :
                 window->findChildren<TSSelectedPublicationsWindow*>())
                if (shown->isVisible())
                    dialog = shown;
            return dialog != nullptr;
        });
        return dialog;
    }

    // Declared before the window and therefore destroyed after it, since the window holds a
    // pointer to the page it was attached to.
    FakePage page;
    std::unique_ptr<TSDatabaseContentWindow> window;
};

} // namespace

TEST_F(WizardContentWindow, ReadsTheCountriesSortedByNameAndEnablesNext) {
    // Attached before the reading starts, so the tester also watches the model while it is being
    // filled and aborts at the first broken model rule.
    QAbstractItemModelTester tester(window->tableView()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    fetch();
    QAbstractItemModel* model = window->tableView()->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "austria");
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "Selected publications");
    EXPECT_EQ(model->data(model->index(1, 1)).toString(), "-");
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), "All publications");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Include?");
    EXPECT_EQ(window->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), 0);
    // Row 0 is current: its choice is checked and the buttons name it.
    EXPECT_TRUE(radio("selectedRadioButton")->isChecked());
    EXPECT_EQ(radio("allRadioButton")->text(), "All publications from austria");
}

TEST_F(WizardContentWindow, AnEmptyTableAndAFailedReading) {
    page.database.countries.clear();
    fetch();
    EXPECT_EQ(window->tableView()->model()->rowCount(), 0);
    // With no rows there is no current country, which is reported as -1. Next is still enabled,
    // because an empty list is a successful reading.
    EXPECT_EQ(window->currentCountryIndex(), -1);
    EXPECT_TRUE(page.nextEnabled);
    radio("allRadioButton")->click(); // changes nothing without a country
    EXPECT_TRUE(window->countries().empty());

    // The first reading left Next enabled. It is cleared here so that the check below shows that
    // the failed one did not enable it again.
    page.nextEnabled = false;
    page.database.countriesFailure = "database is locked";
    window->startFetch("");
    ASSERT_TRUE(waitFor([&] { return !page.failures.isEmpty(); }));
    EXPECT_EQ(page.failures, QStringList{"database is locked"});
    EXPECT_FALSE(page.nextEnabled);
    // The stack shows page 1 after a failure, where a successful reading ends on page 0.
    EXPECT_EQ(window->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), 1);
}

TEST_F(WizardContentWindow, NoneAndAllSetTheChoiceAtOnce) {
    fetch();
    selectCountry("Germany");
    EXPECT_TRUE(radio("noneRadioButton")->isChecked());
    radio("allRadioButton")->click();
    EXPECT_EQ(choiceOf("DE"), "ALL");
    radio("noneRadioButton")->click();
    EXPECT_EQ(choiceOf("DE"), "");
    EXPECT_TRUE(page.database.saved.empty()); // the page stores the choices
}

TEST_F(WizardContentWindow, AnAcceptedSelectionIsStoredAndGivesTheChoice) {
    struct Case {
        bool includeAll;
        const char* choice;
    } cases[] = {{true, "ALL"}, {false, ""}};
    // The list is fetched once for both cases, so the second starts from the "ALL" that the first
    // left behind. Checking both publications gives "ALL" and the all button; accepting with none
    // checked gives the empty choice and the none button.
    fetch();
    for (const Case& c : cases) {
        // The wait further down ends as soon as something is saved, so the entry of the previous
        // case has to go first.
        page.database.saved.clear();
        selectCountry("Germany");
        TSSelectedPublicationsWindow* dialog = openSelection();
        ASSERT_NE(dialog, nullptr);
        if (c.includeAll)
            for (int row = 0; row < dialog->model()->rowCount(); ++row)
                dialog->model()->setData(dialog->model()->index(row, 2), Qt::Checked,
                                         Qt::CheckStateRole);
        QCoreApplication::processEvents();
        dialog->accept();
        ASSERT_TRUE(waitFor([&] { return !page.database.saved.empty(); }));
        EXPECT_EQ(page.database.saved.front().first, "DE");
        EXPECT_EQ(choiceOf("DE"), c.choice);
        EXPECT_EQ(radio(c.includeAll ? "allRadioButton" : "noneRadioButton")->isChecked(), true);
    }
}

TEST_F(WizardContentWindow, ACancelledSelectionStoresNothingAndKeepsTheChoice) {
    fetch();
    selectCountry("United Kingdom");
    page.database.publications["GB"] = {publication(7, "Daily", "Fleet", true)};
    TSSelectedPublicationsWindow* dialog = openSelection();
    ASSERT_NE(dialog, nullptr);
    // A change is made before the cancel, so that a window which stored its state anyway would be
    // noticed.
    dialog->model()->setData(dialog->model()->index(0, 2), Qt::Unchecked, Qt::CheckStateRole);
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.database.saved.empty());
    EXPECT_EQ(choiceOf("GB"), "ALL");
    EXPECT_TRUE(radio("allRadioButton")->isChecked());
}

TEST_F(WizardContentWindow, AFailedStoreIsShownAndTheChoiceStays) {
    fetch();
    selectCountry("Germany");
    page.database.saveFailure = "disk full";
    QString told;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        told = box.text();
        return int(QMessageBox::Ok);
    });
    TSSelectedPublicationsWindow* dialog = openSelection();
    ASSERT_NE(dialog, nullptr);
    dialog->model()->setData(dialog->model()->index(0, 2), Qt::Checked, Qt::CheckStateRole);
    dialog->accept();
    ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, "The selection could not be stored.\ndisk full");
    // Germany had the empty choice before, and after the failed store both the country and the
    // radio buttons must be back at it, although "selected" was clicked and a publication checked.
    EXPECT_EQ(choiceOf("DE"), "");
    EXPECT_TRUE(radio("noneRadioButton")->isChecked());
}

TEST_F(WizardContentWindow, AFailedPublicationReadingKeepsTheChoice) {
    fetch();
    selectCountry("Germany");
    page.database.publicationsFailure = "timeout";
    int boxes = 0;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox&) {
        ++boxes;
        return int(QMessageBox::Ok);
    });
    // Clicked directly and not through openSelection, which would wait for a selection window that
    // a failed reading does not bring up.
    radio("selectedRadioButton")->click();
    ASSERT_TRUE(waitFor([&] { return boxes == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(choiceOf("DE"), "");
    EXPECT_TRUE(radio("noneRadioButton")->isChecked());
}

TEST_F(WizardContentWindow, ASecondFetchWaitsForTheFirstAndDestructionWaits) {
    GatedDatabase gated;
    gated.countries = page.database.countries;
    page.gated = &gated;
    // Opens the gate from another thread once the GUI thread waits: after
    // giving a second reading the time to start beside the first, which a
    // sound window never lets it.
    const auto openLater = [&gated](bool& opened) {
        // The thread keeps references to the gate and to the flag, so both have to exist until it
        // is joined.
        return std::thread([&gated, &opened] {
            // The result is not used. When the readings run one after the other the condition
            // never comes true, and this simply waits the full 300 milliseconds.
            gated.waitUntil([&] { return gated.entered > 1 && gated.inside > 1; }, 300);
            {
                // The flag is set before the gate opens. Whoever waited for the reading therefore
                // finds it true, and whoever returned early finds it false.
                std::lock_guard<std::mutex> lock(gated.mutex);
                opened = true;
            }
            gated.setOpen(true);
        });
    };

    window->startFetch("a");
    // Makes certain that the first reading is held at the gate before the second fetch begins;
    // otherwise the two might never meet.
    ASSERT_TRUE(gated.waitUntil([&] { return gated.entered == 1; }, 5000));
    bool firstReleased = false;
    std::thread releaser = openLater(firstReleased);
    window->startFetch("b"); // waits for the first reading
    {
        std::lock_guard<std::mutex> lock(gated.mutex);
        EXPECT_TRUE(firstReleased) << "the second fetch did not wait for the first";
    }
    // Has to be joined before the variable is used again, because assigning to a std::thread that
    // is still joinable terminates the program.
    releaser.join();
    ASSERT_TRUE(waitFor([&] { return page.nextEnabled; }));
    EXPECT_EQ(gated.entered, 2);
    EXPECT_EQ(gated.mostInside, 1) << "two readings ran at once";
    // Three rows and not six: the second reading replaces the list of the first.
    EXPECT_EQ(window->tableView()->model()->rowCount(), 3);

    // The gate was left open by the first round and must be closed before the third reading
    // starts, or that would run straight through.
    gated.setOpen(false);
    window->startFetch("c");
    ASSERT_TRUE(gated.waitUntil([&] { return gated.entered == 3; }, 5000));
    bool thirdReleased = false;
    releaser = openLater(thirdReleased);
    // Destroyed here and not left to the fixture: the gated database is local to this test, while
    // the window is a member that would otherwise outlive it.
    window.reset(); // waits for the running reading
    {
        std::lock_guard<std::mutex> lock(gated.mutex);
        EXPECT_TRUE(thirdReleased) << "the window went before its reading ended";
        EXPECT_EQ(gated.inside, 0);
    }
    releaser.join();
}
