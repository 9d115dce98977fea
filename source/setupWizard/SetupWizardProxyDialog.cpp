/*
 * Shows the stored proxy settings in a modal form and writes them back once the user accepts valid
 * input. The opening function loads the form, has it filled and then runs it; filling must come
 * first, because it also connects the check box and sets the port validator. Controls are looked
 * up by object name, and a missing one is skipped when the form is filled.
 */
#include "setupWizard/SetupWizardProxyDialog.h"

#include "setupWizard/WizardForms.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>

#include <array>
#include <memory>
#include <utility>

namespace {

// These bounds serve both the validator on the port field and the check made on accept.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;
// Object names of the controls in the form, which are switched on and off together.
const std::array<const char*, 4> kProxyFields = {"proxyAddress", "proxyPort", "proxyUserName",
                                                 "proxyPassword"};

} // namespace

SetupWizardProxyDialog::SetupWizardProxyDialog(QWidget* parent) : QDialog(parent) {}

void SetupWizardProxyDialog::loadFields() {
    const bool use = TSPreferences::read("UseProxy") == "true";
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("useProxy"))) {
        box->setChecked(use);
        connect(box, &QCheckBox::clicked, this, &SetupWizardProxyDialog::setUseProxy);
    }
    // Called directly because setChecked does not emit clicked, so the connection above would
    // leave the fields in their initial state.
    setUseProxy(use);
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("proxyAddress")))
        field->setText(toQString(TSPreferences::read("ProxyAddress")));
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("proxyPort"))) {
        field->setValidator(new QIntValidator(kLowestPort, kHighestPort, field));
        const ustring port = TSPreferences::read("ProxyPort");
        // The 80 is only a suggestion in the form; it reaches the preferences if the user accepts
        // with the proxy switched on.
        field->setText(port.empty() ? QStringLiteral("80") : toQString(port));
    }
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("proxyUserName")))
        field->setText(toQString(TSPreferences::read("ProxyUserName")));
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("proxyPassword"))) {
        field->setEchoMode(QLineEdit::Password);
        field->setText(toQString(TSPreferences::read("ProxyPassword")));
    }
}

void SetupWizardProxyDialog::setUseProxy(bool use) {
    // Disabled fields keep their text, so unchecking and rechecking the box loses nothing.
    for (const char* name : kProxyFields)
        if (auto* field = findChild<QWidget*>(QString::fromLatin1(name)))
            field->setEnabled(use);
}

void SetupWizardProxyDialog::accept() {
    auto typed = [this](const char* name) {
        auto* field = findChild<QLineEdit*>(QString::fromLatin1(name));
        return field != nullptr ? field->text() : QString();
    };
    // The address and the port lose blanks around them; the user name and
    // the password are stored as typed, as the preferences window stores
    // them: a blank may belong to either.
    auto text = [&typed](const char* name) { return typed(name).trimmed(); };
    auto* box = findChild<QCheckBox*>(QStringLiteral("useProxy"));
    std::vector<std::pair<ustring, ustring>> values;
    if (box != nullptr && box->isChecked()) {
        bool number = false;
        const int port = text("proxyPort").toInt(&number);
        // The validator still lets unfinished text stand in the field, so the port is checked
        // again. An empty field fails the conversion, while 70000 converts but exceeds the upper
        // bound; both keep the dialog open with nothing written.
        if (text("proxyAddress").isEmpty() || !number || port < kLowestPort ||
            port > kHighestPort) {
            showCriticalMessage(
                this, ustring(),
                ustring_load("A proxy needs an address and a port from 1 to 65535.", "Wizard"),
                QMessageBox::Ok);
            return;
        }
        // The port is written from the parsed number, so "0080" is stored as "80".
        values = {{"UseProxy", "true"},
                  {"ProxyAddress", toUstring(text("proxyAddress"))},
                  {"ProxyPort", ustring(std::to_string(port))},
                  {"ProxyUserName", toUstring(typed("proxyUserName"))},
                  {"ProxyPassword", toUstring(typed("proxyPassword"))}};
    } else {
        // Only the switch is written here. The stored address, port, user name and password stay,
        // and the form shows them again next time.
        values = {{"UseProxy", "false"}};
    }
    {
        // One write lock for the whole set, so no reader sees half of it.
        // Every key written is queued for announcement, changed or not (the
        // clients rebuild their connections from the whole set); the
        // announcements go out once the lock is released, never from here.
        TSPreferences::WriteLock preferences;
        for (const auto& [key, value] : values) {
            preferences->setValue(key, value);
            preferences->prefChanged_(key);
        }
    }
    // Reached only after the block above has ended, so the write lock is no longer held when the
    // dialog closes and its signals go out.
    QDialog::accept();
}

void openProxyDialog(QWidget* parent) {
    // The unique_ptr deletes the form on return; a QObject deleted this way also leaves its
    // parent's child list, so a parent does not delete it twice.
    std::unique_ptr<SetupWizardProxyDialog> form(loadProxyDialogForm(parent));
    SetupWizardProxyDialog* dialog = form.get();
    if (dialog == nullptr) {
        showCriticalMessage(parent, ustring(),
                            ustring_load("The proxy settings cannot be shown.", "Wizard"),
                            QMessageBox::Ok);
        return;
    }
    dialog->loadFields();
    dialog->exec();
}
