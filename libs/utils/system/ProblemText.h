// The text of a problem description as the check report, the command-line
// report and the inspector show it: the record's "desc" in the user's
// language, looked up in the "Problem" string table.
#pragma once

#include "utils/string/ustring.h"

class umessage;

// "#" followed by decimal digits only ("#" alone included): a problem
// numbered by its check key, which has no table entry.
bool is_hash_number(const ustring& text);

// "desc" as text: looked up in the "Problem" table unless it is empty, "%0 %1"
// or a hash number, which are shown unchanged. "desc" as a record: read as a
// composed string and rendered with the same rule for each translatable part.
// Otherwise the empty text.
ustring problem_translated_text(const umessage& record);
