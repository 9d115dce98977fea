// Small pieces the preferences window's files share: the window's texts,
// the privilege bits of the preferences, the tab shown last and the look-up
// of a named control.
#pragma once

#include "preferences/PreferencesWindow.h"
#include "tsdb/source/DBRecords.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <QString>

namespace prefwindow {

// The text of the key in the "Preferences" table.
QString prefText(const char* text);

// The privilege bits of the preferences (read under their read lock), and
// whether all of the given bits are granted.
long privilegeBits();
bool allowed(long bits);

// The service user of the database file (an empty user when it cannot be
// opened; the failure is shown to the user).
DBUser readDatabaseUser(const UFileSpecCore& database);

// The tab the window showed when it last closed (the first one when that
// tab is disabled now).
int& lastTab();

} // namespace prefwindow

template <class T> T* TSPreferencesWindowQt::child(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name));
}
