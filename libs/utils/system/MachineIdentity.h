// The names of the user running the process and of the computer, as the job
// transaction log, the preferences' defaults and start-up record them.
#pragma once

#include "utils/string/ustring.h"

// The login name of the effective user; empty when the system does not know
// it or it is longer than 259 UTF-16 units.
ustring user_name();

// The computer's short host name (up to the first '.'); empty on failure or
// when it is longer than 259 UTF-16 units.
ustring computer_name();
