// The inspector's texts: its translations, all in the "PDFInspector" table,
// and the records' UTF-8 text as Qt shows it. Widgets and models of the
// inspector at every level use these, so the header needs nothing but Qt's
// string and ustring.
#pragma once

#include "utils/string/ustring.h"

#include <QString>

// The text of the key in the "PDFInspector" table.
QString inspectorText(const char* key);

// A record's text (UTF-8, its whole length) as a QString.
QString qText(const ustring& text);
