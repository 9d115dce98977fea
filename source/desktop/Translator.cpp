#include "desktop/Translator.h"

#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"

#include <cstring>
#include <utility>

namespace {

bool equals(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

bool anyOf(const char* context, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (equals(context, name))
            return true;
    return false;
}

// Version numbers and other texts of digits and full stops are never
// translated.
bool onlyDigitsAndStops(const char* text) {
    for (; *text != '\0'; ++text)
        if ((*text < '0' || *text > '9') && *text != '.')
            return false;
    return true;
}

// Where a context's texts are looked up: the first matching row decides.
// A known context may still give no translation (table null); an unknown one
// is logged.
struct Route {
    bool known = false;
    const char* table = nullptr;
    const char* key = nullptr; // the key, when it is not the source text
};

Route routeOf(const char* context, const char* sourceText) {
    if (equals(context, "TSDocument"))
        return {true, "TSDocument"};
    if (equals(context, "PDFInspector"))
        return {true, equals(sourceText, "background-color:") ? nullptr : "PDFInspector"};
    if (anyOf(context, {"userPrivileges", "Preferences"}))
        return {true, "Preferences"};
    if (anyOf(context,
              {"DatabaseContent", "SelectedPublications", "CreateNewDB", "SetupWizardProxyDialog"}))
        return {true, "Wizard"};
    if (equals(context, "profileEditorWindow"))
        return {true, "ProfileEditor"};
    if (equals(context, "SoftwareUpdates"))
        return {true, "SoftwareUpdates"};
    if (anyOf(context, {"QMenuBar", "MAC_APPLICATION_MENU"})) {
        // Only the application menu's "About %1" is the program's text.
        if (!equals(sourceText, "About %1"))
            return {true};
        return {true, "main_ui", "about"};
    }
    if (equals(context, "secret"))
        return {true, "UnitNames"};
    // Qt's own texts that the program leaves in English, unlogged.
    if (std::strncmp(context, "QScript", 7) == 0 ||
        anyOf(context, {"QXmlStream", "QShortcut", "QFileDialog", "QFileSystemModel",
                        "QCocoaMenuItem", "QDialogButtonBox"}))
        return {true};
    return {};
}

} // namespace

TSTranslator::TSTranslator(QObject* parent, Lookup lookup)
    : QTranslator(parent), mLookup(std::move(lookup)) {}

QString TSTranslator::translate(const char* context, const char* sourceText,
                                const char* /*disambiguation*/, int /*n*/) const {
    if (context == nullptr || sourceText == nullptr || *sourceText == '\0' ||
        onlyDigitsAndStops(sourceText))
        return QString();
    const Route route = routeOf(context, sourceText);
    if (route.table != nullptr) {
        const char* key = route.key != nullptr ? route.key : sourceText;
        QString text = mLookup ? mLookup(route.table, key)
                               : localised_qstring(ustring(key), ustring(route.table));
        // Our tables number placeholders from %0; Qt fills the menu's
        // "About %1" with the program name.
        if (route.key != nullptr && std::strcmp(route.key, "about") == 0)
            text.replace(QLatin1String("%0"), QLatin1String("%1"));
        return text;
    }
    if (!route.known)
        TS_LOG_DEBUG("TSTranslator::translate") << context << " : " << sourceText;
    return QString();
}

bool TSTranslator::isEmpty() const {
    return false;
}
