#include "pdfInspector/InspectorTexts.h"

#include "utils/string/StringTableQt.h"

QString inspectorText(const char* key) {
    return localised_qstring(ustring(key), ustring("PDFInspector"));
}

QString qText(const ustring& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}
