// PDF date strings: "D:" (optional on input), YYYYMMDDHHmmSS and a zone: 'Z',
// or '+' or '-' with HH'mm'. Fields may be cut off after the year, month,
// day, hour or minute.
#pragma once

#include "utils/string/ustring.h"
#include "utils/time/UDateTime.h"

// The date (in local mode), or the null value when the text is not a date.
UDateTime ParsePdfDate(const ustring& inText);
bool IsValidPdfDate(const ustring& inText);
// "D:YYYYMMDDHHmmSS" and the zone of the value: Z00'00' in UTC mode, else the
// local offset such as +01'00'.
ustring FormatPdfDate(const UDateTime& inDate);
