#include "pdfInspector/InspectorTexts.h"

#include "utils/string/StringTableQt.h"

QString inspectorText(const char* key) {
    return localised_qstring(ustring(key), ustring("PDFInspector"));
}
