// Do-not-show-again alerts, remembered in the per-user settings.
#include "widgets/AlertsOnce.h"

#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>

#include <exception>

namespace {

const char* const kAlertsValue = "annoying";

// The stored markers; empty when the settings cannot be read.
ustring readRemembered() {
    try {
        UserSettings settings;
        return settings.get_string(kAlertsValue, ustring());
    } catch (const std::exception& error) {
        TS_LOG_WARN("showAlertOnce") << "cannot read the remembered alerts: " << error.what();
        return ustring();
    }
}

void writeRemembered(const ustring& value) {
    try {
        UserSettings settings;
        settings.set_string(kAlertsValue, value);
    } catch (const std::exception& error) {
        TS_LOG_WARN("showAlertOnce") << "cannot remember the alert: " << error.what();
    }
}

} // namespace

ustring alertMarker(const ustring& key) {
    ustring marker("~");
    for (ustring::size_type i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '~')
            marker += "%7E";
        else if (c == '%')
            marker += "%25";
        else
            marker.push_back(c);
    }
    return marker;
}

bool alertKeyRemembered(const ustring& stored, const ustring& key) {
    // A marker holds no '~' after its first character, so every '~' of the
    // value starts a marker and a whole marker ends at the next one.
    const ustring marker = alertMarker(key);
    for (ustring::size_type at = stored.find(marker); at != ustring::npos;
         at = stored.find(marker, at + 1)) {
        const ustring::size_type end = at + marker.size();
        if (end == stored.size() || stored[end] == '~')
            return true;
    }
    return false;
}

int showAlertOnce(const ustring& key, QMessageBox::Icon icon, QWidget* parent, const QString& title,
                  const QString& text, int buttons, int defaultButton) {
    const ustring remembered = readRemembered();
    if (alertKeyRemembered(remembered, key))
        return QMessageBox::Ok;
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    // QMessageBox lays the check box out above its buttons.
    box.setCheckBox(new QCheckBox(localised_qstring("Do not show again.", "main_ui")));
    messagebox::addButtons(box, buttons, defaultButton);
    const int result = messagebox::run(box);
    if (box.checkBox()->isChecked() && result != QMessageBox::Cancel) {
        // Read again: an alert answered while this one was open keeps its mark.
        ustring value = readRemembered();
        if (!alertKeyRemembered(value, key)) {
            value += alertMarker(key);
            writeRemembered(value);
        }
    }
    return result;
}

int showInformationAlertOnce(const ustring& key, QWidget* parent, const QString& title,
                             const QString& text, int buttons, int defaultButton) {
    return showAlertOnce(key, QMessageBox::Information, parent, title, text, buttons,
                         defaultButton);
}

int showWarningAlertOnce(const ustring& key, QWidget* parent, const QString& title,
                         const QString& text, int buttons, int defaultButton) {
    return showAlertOnce(key, QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

void resetAlertsShownOnce() {
    try {
        UserSettings settings;
        settings.remove(kAlertsValue);
    } catch (const std::exception& error) {
        TS_LOG_WARN("resetAlertsShownOnce") << "cannot forget the alerts: " << error.what();
    }
}
