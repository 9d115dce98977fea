// The proxy dialog over the preferences: what it shows, what it writes and
// announces, and what it refuses.
#include "dialog_test_support.h"
#include "setupWizard/SetupWizardProxyDialog.h"
#include "setupWizard/WizardForms.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/string/UstringQt.h"
#include "widgets/CustomWidgetLoader.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The position of a key here is its index in ProxySet, and readProxySet takes its loop bound from
// ProxySet, so the two must keep the same length. Reordering the keys means reordering kBefore,
// kAfter and each set written out in a test.
const char* const kKeys[] = {"UseProxy", "ProxyAddress", "ProxyPort", "ProxyUserName",
                             "ProxyPassword"};

// The five values, in the order of kKeys, read under one read lock.
using ProxySet = std::array<std::string, 5>;
ProxySet readProxySet() {
    TSPreferences::ReadLock preferences;
    ProxySet values;
    // The one lock lives until the function returns, so no write can fall between two keys. A
    // separate read per key could pair an old address with a new port.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = preferences->value(kKeys[i]).str();
    return values;
}

// The tests work on the process-wide preferences, so the fixture saves the five values, replaces
// them with a known set and puts them back afterwards.
class WizardProxyDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saving must come before set(), or TearDown would restore the test values instead of the
        // earlier ones.
        for (const char* key : kKeys)
            saved[key] = TSPreferences::read(key);
        set({{"UseProxy", "false"},
             {"ProxyAddress", "proxy.example"},
             {"ProxyPort", "3128"},
             {"ProxyUserName", "ann"},
             {"ProxyPassword", "secret"}});
        connection = TSPreferences::instance().prefChanged.connect(
            [this](ustring key) { announced << toQString(key); });
        // The unique_ptr takes ownership of the loaded dialog; a null result ends the test here,
        // before its body can dereference it.
        dialog.reset(loadProxyDialogForm());
        ASSERT_TRUE(dialog);
    }
    void TearDown() override {
        // Disconnected first, so that restoring the values is not recorded in announced.
        connection.disconnect();
        for (const auto& [key, value] : saved)
            TSPreferences::instance().setValue(ustring(key.c_str()), ustring(value.c_str()));
    }
    void set(const std::map<std::string, std::string>& values) {
        for (const auto& [key, value] : values)
            TSPreferences::instance().setValue(ustring(key.c_str()), ustring(value.c_str()));
    }
    // Reloads the fields from the preferences, then forgets what was announced so far, including
    // the changes made by set(). The same dialog object can thus go through several rounds in one
    // test.
    void open() {
        dialog->loadFields();
        announced.clear();
    }
    // The name is the widget's object name in the form. findChild gives null when nothing matches,
    // and the tests use the result unchecked.
    QLineEdit* field(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    QCheckBox* useProxy() { return dialog->findChild<QCheckBox*>("useProxy"); }

    std::map<std::string, ustring> saved;
    std::unique_ptr<SetupWizardProxyDialog> dialog;
    boost::signals2::connection connection;
    // Keys in the order they were announced, repeats kept, so a comparison also checks order and
    // count.
    QStringList announced;
};

} // namespace

TEST_F(WizardProxyDialog, ShowsTheStoredValuesAndTheBoxEnablesTheFields) {
    open();
    EXPECT_FALSE(useProxy()->isChecked());
    EXPECT_EQ(field("proxyAddress")->text(), "proxy.example");
    EXPECT_EQ(field("proxyPort")->text(), "3128");
    EXPECT_FALSE(field("proxyAddress")->isEnabled());
    EXPECT_FALSE(field("proxyPassword")->isEnabled());
    EXPECT_EQ(field("proxyPassword")->echoMode(), QLineEdit::Password);
    // The stored "false" left the box clear, so this click ticks it and the next one clears it
    // again.
    useProxy()->click();
    EXPECT_TRUE(field("proxyAddress")->isEnabled());
    EXPECT_TRUE(field("proxyPort")->isEnabled());
    useProxy()->click();
    EXPECT_FALSE(field("proxyUserName")->isEnabled());
}

TEST_F(WizardProxyDialog, AcceptingWritesAndAnnouncesWhatTheBoxSays) {
    // Ticked: all five, announced even when unchanged.
    set({{"UseProxy", "true"}});
    open();
    field("proxyPort")->setText("8080");
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(TSPreferences::read("ProxyPort").str(), "8080");
    // The expected order is alphabetical, not that of kKeys.
    EXPECT_EQ(announced, QStringList({"ProxyAddress", "ProxyPassword", "ProxyPort", "ProxyUserName",
                                      "UseProxy"}));
    // Cleared: only UseProxy changes, whatever the fields show.
    open();
    // The first accept left UseProxy at "true", so the box loads ticked and this click clears it.
    useProxy()->click();
    field("proxyAddress")->setText("elsewhere");
    dialog->accept();
    EXPECT_EQ(TSPreferences::read("UseProxy").str(), "false");
    EXPECT_EQ(TSPreferences::read("ProxyAddress").str(), "proxy.example");
    EXPECT_EQ(announced, QStringList{"UseProxy"});
}

// The user name and the password go into the preferences as typed, blanks
// and all (the preferences window stores them so too); the address and the
// port lose the blanks around them.
TEST_F(WizardProxyDialog, StoresUserNameAndPasswordAsTyped) {
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{" ann", "pass word "}, {"ann ", "  "}, {"ann", ""}, {"", " secret"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.user + "' '" + c.password + "'");
        open();
        // setChecked rather than click: from the second case on the box loads already ticked, and
        // a click would clear it.
        useProxy()->setChecked(true);
        field("proxyAddress")->setText(" proxy.example ");
        field("proxyPort")->setText("3128");
        field("proxyUserName")->setText(c.user);
        field("proxyPassword")->setText(c.password);
        dialog->accept();
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ(readProxySet(), (ProxySet{"true", "proxy.example", "3128", c.user, c.password}));
    }
}

TEST_F(WizardProxyDialog, RefusesAProxyWithoutAddressOrUsablePortAndCancelWritesNothing) {
    struct Case {
        const char* address;
        // The first case lacks only the address; the others have one but a port that is empty,
        // below 1 or above 65535.
        const char* port;
    } cases[] = {{"", "8080"}, {"proxy", ""}, {"proxy", "0"}, {"proxy", "70000"}};
    for (const Case& c : cases) {
        open();
        useProxy()->setChecked(true);
        field("proxyAddress")->setText(c.address);
        field("proxyPort")->setText(c.port);
        // Stays empty if no message box appears, which then fails the comparison below.
        QString told;
        dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
            told = box.text();
            return int(QMessageBox::Ok);
        });
        // -1 is neither Accepted nor Rejected, so finding it unchanged shows that the refused
        // accept() did not close the dialog with a result.
        dialog->setResult(-1);
        dialog->accept();
        EXPECT_EQ(told, "A proxy needs an address and a port from 1 to 65535.") << c.port;
        EXPECT_EQ(dialog->result(), -1);
        EXPECT_TRUE(announced.isEmpty());
    }
    open();
    field("proxyAddress")->setText("changed");
    dialog->reject();
    EXPECT_EQ(TSPreferences::read("ProxyAddress").str(), "proxy.example");
    EXPECT_TRUE(announced.isEmpty());
}

// The stored set of SetUp, and the one the tests below enter (the user
// name stays, so that one key is written unchanged).
const ProxySet kBefore = {"false", "proxy.example", "3128", "ann", "secret"};
// Must match what the next test types into the fields, as its reader counts anything other than
// kBefore or kAfter as mixed.
const ProxySet kAfter = {"true", "new.example", "8080", "ann", "other"};

TEST_F(WizardProxyDialog, ReadersAndListenersNeverSeeAHalfWrittenSet) {
    open();
    useProxy()->click();
    field("proxyAddress")->setText("new.example");
    field("proxyPort")->setText("8080");
    field("proxyPassword")->setText("other");
    // Typing alone has written nothing yet; without this starting point the reader's comparison
    // would mean nothing.
    ASSERT_EQ(readProxySet(), kBefore);
    // Listeners read the set when told of a change; a thread reads it all
    // the while.
    std::vector<ProxySet> heard;
    boost::signals2::scoped_connection listener = TSPreferences::instance().prefChanged.connect(
        [&heard](ustring) { heard.push_back(readProxySet()); });
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // Filled by the reader thread alone and examined only after join(), so it needs no lock.
    std::vector<ProxySet> mixed;
    std::thread reader([&] {
        // The second condition forces at least one read, even if accept() finishes before the
        // thread gets going.
        while (!done.load() || reads.load() == 0) {
            const ProxySet values = readProxySet();
            // A set such as "true" with the old "proxy.example" matches neither and would be kept
            // as evidence.
            if (values != kBefore && values != kAfter)
                mixed.push_back(values);
            ++reads;
        }
    });
    dialog->accept();
    done = true;
    reader.join();
    EXPECT_EQ(readProxySet(), kAfter);
    // The streamed values are evaluated only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(mixed.empty()) << mixed.front()[0] << " " << mixed.front()[1];
    ASSERT_EQ(heard.size(), 5u);
    // Even the first listener call must see the whole new set, so all five writes have to come
    // before the first announcement.
    for (const ProxySet& values : heard)
        EXPECT_EQ(values, kAfter);
}

TEST_F(WizardProxyDialog, AnnouncementsWaitInTheQueueOncePerKey) {
    open();
    useProxy()->click();
    field("proxyAddress")->setText("new.example");
    field("proxyPort")->setText("8080");
    field("proxyPassword")->setText("other");
    // The program queues announcements for its GUI thread; here the test
    // holds them until the dialog is done.
    std::vector<std::function<void()>> queued;
    TSPreferences::Announcer previous = TSPreferences::setAnnouncer(
        [&queued](std::function<void()> announce) { queued.push_back(std::move(announce)); });
    dialog->accept();
    // Restored before the assertions: a failing ASSERT returns at once and would leave the
    // announcer with a reference to the destroyed queue.
    TSPreferences::setAnnouncer(std::move(previous));
    EXPECT_TRUE(announced.isEmpty()); // nothing from within the dialog
    // One queued function covers all five keys; running it delivers them to the fixture's
    // listener.
    ASSERT_EQ(queued.size(), 1u);
    queued.front()();
    EXPECT_EQ(announced, QStringList({"ProxyAddress", "ProxyPassword", "ProxyPort", "ProxyUserName",
                                      "UseProxy"}));
}
