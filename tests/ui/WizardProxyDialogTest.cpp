// The proxy dialog over the preferences: what it shows, what it writes and
// announces, and what it refuses.
#include "dialog_test_support.h"
#include "main/ui/CustomWidgetLoader.h"
#include "setupWizard/SetupWizardProxyDialog.h"
#include "setupWizard/WizardForms.h"
#include "ticketHandling/TicketSettings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

const char* const kKeys[] = {"UseProxy", "ProxyAddress", "ProxyPort", "ProxyUserName",
                             "ProxyPassword"};

class WizardProxyDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* key : kKeys)
            saved[key] = TSPreferences::read(key);
        set({{"UseProxy", "false"},
             {"ProxyAddress", "proxy.example"},
             {"ProxyPort", "3128"},
             {"ProxyUserName", "ann"},
             {"ProxyPassword", "secret"}});
        connection = TSPreferences::instance().prefChanged.connect(
            [this](ustring key) { announced << QString::fromUtf8(key.c_str()); });
        dialog.reset(loadProxyDialogForm());
        ASSERT_TRUE(dialog);
    }
    void TearDown() override {
        connection.disconnect();
        for (const auto& [key, value] : saved)
            TSPreferences::instance().setValue(ustring(key.c_str()), ustring(value.c_str()));
    }
    void set(const std::map<std::string, std::string>& values) {
        for (const auto& [key, value] : values)
            TSPreferences::instance().setValue(ustring(key.c_str()), ustring(value.c_str()));
    }
    void open() {
        dialog->loadFields();
        announced.clear();
    }
    QLineEdit* field(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    QCheckBox* useProxy() { return dialog->findChild<QCheckBox*>("useProxy"); }

    std::map<std::string, ustring> saved;
    std::unique_ptr<SetupWizardProxyDialog> dialog;
    boost::signals2::connection connection;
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
    EXPECT_EQ(announced, QStringList({"UseProxy", "ProxyAddress", "ProxyPort", "ProxyUserName",
                                      "ProxyPassword"}));
    // Cleared: only UseProxy changes, whatever the fields show.
    open();
    useProxy()->click();
    field("proxyAddress")->setText("elsewhere");
    dialog->accept();
    EXPECT_EQ(TSPreferences::read("UseProxy").str(), "false");
    EXPECT_EQ(TSPreferences::read("ProxyAddress").str(), "proxy.example");
    EXPECT_EQ(announced, QStringList{"UseProxy"});
}

TEST_F(WizardProxyDialog, RefusesAProxyWithoutAddressOrUsablePortAndCancelWritesNothing) {
    struct Case {
        const char* address;
        const char* port;
    } cases[] = {{"", "8080"}, {"proxy", ""}, {"proxy", "0"}, {"proxy", "70000"}};
    for (const Case& c : cases) {
        open();
        useProxy()->setChecked(true);
        field("proxyAddress")->setText(c.address);
        field("proxyPort")->setText(c.port);
        QString told;
        dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
            told = box.text();
            return int(QMessageBox::Ok);
        });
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
