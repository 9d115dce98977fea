// The process-wide HTTP user agent that every request of the program sends.
//
// It is "Tessarin/6.0" at load; start-up replaces it, before any request, by
// "Tessarin/" and the program's four-part version (applicationUserAgent).
#pragma once

#include "utils/string/ustring.h"

// The current user-agent text. Safe to call from any thread.
ustring httpUserAgent();

// Replaces the user-agent text. A text holding CR, LF or NUL would end the
// header line early, so it is refused: the result is false and the current
// text stays.
bool setHttpUserAgent(const ustring& agent);

// "Tessarin/" followed by the version of this build.
ustring applicationUserAgent();
