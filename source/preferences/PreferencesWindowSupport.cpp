#include "preferences/PreferencesWindowSupport.h"

#include "ticketHandling/TicketSettings.h"
#include "utils/string/StringTableQt.h"

namespace prefwindow {

QString prefText(const char* text) {
    return localised_qstring(text, "Preferences");
}

QString qs(const ustring& text) {
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}
ustring us(const QString& text) {
    return ustring(text.toUtf8().toStdString());
}

long privilegeBits() {
    return TSPreferences::ReadLock()->privilegeBits();
}
bool allowed(long bits) {
    return (privilegeBits() & bits) == bits;
}

int& lastTab() {
    static int tab = 0;
    return tab;
}

} // namespace prefwindow
