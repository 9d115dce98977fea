// The key by which ustring::collate_nocase compares texts: the text
// lower-cased as wide characters, up to the first NUL. Sorting many texts
// computes each key once and compares the keys with wcscoll.
#pragma once

#include "utils/string/ustring.h"

#include <string>

std::wstring nocase_collation_key(const ustring& text);
