// The file-name sanitiser: turns a name into one the program accepts for the
// PDF files it delivers. Strict mode (0) keeps ASCII letters, digits, '-',
// '.' and '_'; lenient mode (1) removes only what Windows forbids in file
// names. Sanitising a result again changes nothing.
#pragma once

#include "utils/string/ustring.h"

enum SanitizeMode : int { kSanitizeStrict = 0, kSanitizeLenient = 1 };

// Replaces the name by the result; non-zero when it changed. A null
// extension adds none.
int SanitizeFilename(ustring& name, int mode, const char* extension);
