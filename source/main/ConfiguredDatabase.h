// Opening the database that the preferences name, without any window: the
// file of DatabaseSpec when it exists, else the server database of the
// mysql_* preferences when they are complete.
#pragma once

#include <memory>

class TSDBAccess;

// Empty when no database is configured; otherwise what TSDBAccess::open
// gives (empty when it cannot open the database).
std::shared_ptr<TSDBAccess> openConfiguredDatabase();
