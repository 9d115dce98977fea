// Dates from ticket files and engine settings brought into ISO form:
// "31-Dec-2024" and "31 Dec 2024" become "2024-12-31".
#pragma once

#include "utils/string/ustring.h"

// The text itself when it is an ISO 8601 date, else day_month_year_to_iso of it.
ustring normalise_date_text(const ustring& text);
// Each comma-separated piece normalised; pieces that are no date are dropped.
ustring normalise_date_list(const ustring& text);
// "31-Dec-2024" (English abbreviation, exact case) to "2024-12-31"; the empty
// text for anything else or for a date out of range.
ustring day_month_year_to_iso(const ustring& text);
