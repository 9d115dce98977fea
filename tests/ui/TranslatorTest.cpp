// The translator: which string table each translation context reads, under
// which key, which texts stay untranslated, and which contexts are logged.
#include "desktop/Translator.h"

#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

// Checks the translator by giving it a lookup function in place of the string tables and by
// capturing what the global logger writes. The routing test builds a fresh translator for each
// context and source pair, whose lookup notes the table and key it was asked for, and then
// compares that note, the returned text and the captured log. The other tests cover the About
// placeholder, null arguments and lookups that arrive through QCoreApplication. LogCapture swaps
// the sink of the shared logger when it is made and puts the earlier one back when it goes, so a
// capture has to exist around the call it observes.
class LogCapture {
  public:
    // The address of mLines goes to the logger while mPrevious is being initialised. That works
    // because mLines is declared first and so is already constructed; with the two members swapped
    // the logger would get a stream that does not exist yet.
    LogCapture() : mPrevious(tsu::g_logger.redirect_sink_for_testing(&mLines)) {}
    // The body runs before the members are destroyed, so the logger has its earlier sink back by
    // the time mLines goes.
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(mPrevious); }
    std::string text() const { return mLines.str(); }

  private:
    std::ostringstream mLines;
    std::ostream* mPrevious;
};

TEST(Translator, RoutesEachContextToItsTable) {
    struct Case {
        const char* context;
        const char* source;
        const char* lookup; // "table|key" asked of the string tables, "" for none
        bool logged;
    };
    const Case cases[] = {
        {"TSDocument", "Accept", "TSDocument|Accept", false},
        {"PDFInspector", "Zoom", "PDFInspector|Zoom", false},
        {"PDFInspector", "background-color:", "", false},
        {"userPrivileges", "Can send", "Preferences|Can send", false},
        {"Preferences", "Units", "Preferences|Units", false},
        {"DatabaseContent", "Countries", "Wizard|Countries", false},
        {"SelectedPublications", "Publications", "Wizard|Publications", false},
        {"CreateNewDB", "Create", "Wizard|Create", false},
        {"profileEditorWindow", "Name", "ProfileEditor|Name", false},
        {"SoftwareUpdates", "Check now", "SoftwareUpdates|Check now", false},
        {"QMenuBar", "About %1", "main_ui|about", false},
        {"MAC_APPLICATION_MENU", "About %1", "main_ui|about", false},
        {"QMenuBar", "Quit %1", "", false},
        {"MAC_APPLICATION_MENU", "Hide %1", "", false},
        {"secret", "Credits", "UnitNames|Credits", false},
        // Digits and full stops are never translated, in any context.
        {"TSDocument", "5", "", false},
        {"TSDocument", "5.7", "", false},
        {"secret", "1.2.3", "", false},
        {"Unknown", "12", "", false},
        {"TSDocument", "", "", false},
        {"TSDocument", "v5.7", "TSDocument|v5.7", false},
        // Qt's own contexts stay English without a log record.
        {"QScriptEngine", "Error", "", false},
        {"QScript", "Error", "", false},
        {"QXmlStream", "Error", "", false},
        {"QShortcut", "Ctrl", "", false},
        {"QFileDialog", "Open", "", false},
        {"QFileSystemModel", "Name", "", false},
        {"QCocoaMenuItem", "Edit", "", false},
        {"QDialogButtonBox", "OK", "", false},
        // Names compare exactly.
        {"tsdocument", "Accept", "", true},
        {"QXmlStreamReader", "Error", "", true},
        {"QFileDialogX", "Open", "", true},
        {"QLineEdit", "&Undo", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context) + " / " + c.source);
        // Stays empty unless the lookup runs. A row with an empty lookup therefore proves that no
        // table was asked, not just that no text came back.
        std::string asked;
        TSTranslator translator(nullptr, [&](const char* table, const char* key) {
            asked = std::string(table) + "|" + key;
            return QStringLiteral("text of ") + QString::fromUtf8(key);
        });
        LogCapture log;
        const QString result = translator.translate(c.context, c.source);
        EXPECT_EQ(asked, c.lookup);
        // The lookup's answer names the key and not the source text: the row QMenuBar / About %1
        // asks for "main_ui|about", so the part after the bar gives the expected "text of about".
        if (*c.lookup != '\0')
            EXPECT_EQ(result.toStdString(), "text of " + asked.substr(asked.find('|') + 1));
        else
            EXPECT_TRUE(result.isEmpty()) << result.toStdString();
        if (c.logged) {
            const std::string line = log.text();
            EXPECT_NE(line.find("[DEBUG]"), std::string::npos) << line;
            EXPECT_NE(line.find("TSTranslator::translate"), std::string::npos) << line;
            // The message must come directly after a closing bracket and end the line. For the row
            // tsdocument / Accept that is "] tsdocument : Accept" followed by a newline.
            EXPECT_NE(line.find(std::string("] ") + c.context + " : " + c.source + "\n"),
                      std::string::npos)
                << line;
            // One newline means one record: a context that was logged twice would fail here.
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        } else {
            EXPECT_EQ(log.text(), "");
        }
    }
}

TEST(Translator, TheAboutEntryKeepsQtsPlaceholder) {
    // The table's "&About %0" must reach Qt as "&About %1", which Qt fills
    // with the program name.
    TSTranslator translator(nullptr,
                            [](const char*, const char*) { return QStringLiteral("&About %0"); });
    // The source text keeps its own "%1", but the answer is built from the table's text, whose
    // "%0" has to become "%1". QString::arg in the last check then replaces the lowest numbered
    // marker with the name.
    const QString text = translator.translate("QMenuBar", "About %1");
    EXPECT_EQ(text.toStdString(), "&About %1");
    EXPECT_EQ(text.arg("Tessarin").toStdString(), "&About Tessarin");
}

TEST(Translator, MissingTextsAndEmptiness) {
    // Counts the lookups, since the texts alone could not show whether a null argument had still
    // reached the tables.
    int asked = 0;
    TSTranslator translator(nullptr, [&](const char*, const char*) {
        ++asked;
        return QStringLiteral("x");
    });
    LogCapture log;
    EXPECT_TRUE(translator.translate(nullptr, "Accept").isEmpty());
    EXPECT_TRUE(translator.translate("TSDocument", nullptr).isEmpty());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(log.text(), "");
    // A plain QTranslator without a loaded file counts as empty. This one must not, because its
    // texts come from the lookup.
    EXPECT_FALSE(translator.isEmpty());
}

// Installed on the application, it answers Qt's own lookups.
TEST(Translator, AnswersThroughTheApplication) {
    TSTranslator translator(nullptr, [](const char* table, const char* key) {
        return QString::fromUtf8(table) + ":" + QString::fromUtf8(key);
    });
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const QString text = QCoreApplication::translate("secret", "Credits");
    // Qt falls back to the source text only when a translator returns a null string, so getting
    // "OK" back shows that the refusal is null and not an empty text, which Qt would take as the
    // translation.
    const QString untouched = QCoreApplication::translate("QDialogButtonBox", "OK");
    // Both texts are fetched first and the translator is removed before the comparisons, so the
    // application no longer uses this local object whatever their outcome.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(text.toStdString(), "UnitNames:Credits");
    EXPECT_EQ(untouched.toStdString(), "OK");
}

} // namespace
