// Files the program reads from a path it is given (the input PDF, a ticket,
// a check-settings file, a hot-folder ticket) must be regular files: a named
// pipe, a device or a socket opened as a file blocks until someone writes to
// it, or never ends. Each such path is checked with this before it is
// opened.
#pragma once

#include "utils/file/UFileSpecCore.h"

// True when the path names a regular file (symbolic links followed). Looks
// at the entry only (stat); never opens it.
bool namesRegularFile(const UFileSpecCore& path);
