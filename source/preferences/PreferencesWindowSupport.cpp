/*
 * Fetches the window's texts, checks privilege bits under the preferences' read lock and keeps the
 * last tab for the program's run.
 */
#include "preferences/PreferencesWindowSupport.h"

#include "ticketHandling/TicketSettings.h"
#include "utils/string/StringTableQt.h"

namespace prefwindow {

QString prefText(const char* text) {
    return localised_qstring(text, "Preferences");
}

long privilegeBits() {
    return TSPreferences::ReadLock()->privilegeBits();
}
bool allowed(long bits) {
    // Every requested bit must be set: bits 5 do not grant 3, although both contain 1.
    return (privilegeBits() & bits) == bits;
}

int& lastTab() {
    static int tab = 0;
    return tab;
}

} // namespace prefwindow
