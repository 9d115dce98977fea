// The inspector's texts: its translations, all in the "PDFInspector" table.
// Widgets and models of the inspector at every level use these, so the
// header needs nothing but Qt's string.
#pragma once

#include <QString>

// The text of the key in the "PDFInspector" table.
QString inspectorText(const char* key);
