// The server connection settings: the query and image addresses, the trace
// switch and the time-out from the configuration, the proxy from the
// preferences.
#pragma once

#include "tsdb/source/HGDLLQuery.h"

// SYNCURL, IMAGEURL, TRACE (on above 0) and TIMEOUT (seconds; an empty,
// unreadable or non-positive value keeps the default); with UseProxy on,
// the proxy's address, port, user name and password (port -1 when off).
// Takes the preferences' read lock.
ServerConnectionSettings serverConnectionSettings();
