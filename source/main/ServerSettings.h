// The server connection settings from the configuration: the query and
// image addresses, the trace switch and the time-out.
#pragma once

#include "tsdb/source/HGDLLQuery.h"

// SYNCURL, IMAGEURL, TRACE (on above 0) and TIMEOUT (seconds; an empty,
// unreadable or non-positive value keeps the default).
ServerConnectionSettings serverConnectionSettings();
