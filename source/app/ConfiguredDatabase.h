// Opening the database that the preferences name, without any window: the
// file of DatabaseSpec when it exists, else the server database of the
// mysql_* preferences when they are complete.
#pragma once

#include <functional>
#include <memory>

class TSDBAccess;
struct TSDBSpec;

// Empty when no database is configured; otherwise the opened access. A
// failure to open raises what TSDBAccess::openOrThrow raises (a database
// error with its code, another standard exception).
std::shared_ptr<TSDBAccess> openConfiguredDatabase();

// What opens a database location: TSDBAccess::openOrThrow with the default
// options, unless tests or tools install another (null restores it; the
// previous one is returned). Used by every opener of the program.
using DatabaseOpener = std::function<std::shared_ptr<TSDBAccess>(const TSDBSpec& spec)>;
DatabaseOpener setDatabaseOpener(DatabaseOpener opener);
// Opens the location with the installed opener.
std::shared_ptr<TSDBAccess> openDatabaseAt(const TSDBSpec& spec);
