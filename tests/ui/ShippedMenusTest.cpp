// The shipped main_ui.xml and main_ui.strings: every command reaches a slot
// that exists, every id has a text, every command can be reached from the
// keyboard, and no shortcut or mnemonic is taken twice.
#include "desktop/MainUiFile.h"
#include "desktop/MenuBuilder.h"
#include "desktop/TSAction.h"
#include "utils/string/StringTable.h"

#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

const QString kResources = QStringLiteral(TS_SOURCE_DIR "/resources/English.lproj/");

// The committed slot lists: owner ("application", "document") -> signatures.
std::map<QString, std::set<QString>> slotLists() {
    std::map<QString, std::set<QString>> lists;
    QFile file(QStringLiteral(TS_TEST_DATA_DIR "/ui/command_slots.txt"));
    // An unreadable file gives an empty map, which the caller's check for two owners turns into a
    // failure.
    if (!file.open(QIODevice::ReadOnly))
        return lists;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList parts = line.split(' ');
        // A name without parentheses is taken as a slot without arguments: "document copy" is
        // stored as "copy()", while "document x(QAction*)" keeps its signature.
        lists[parts.value(0)].insert(parts.value(1).contains('(') ? parts.value(1)
                                                                  : parts.value(1) + "()");
    }
    return lists;
}

bool lineEditHas(const QString& signature) {
    // indexOfSlot also finds slots inherited from the base classes, and gives -1 for an unknown
    // signature.
    return QLineEdit::staticMetaObject.indexOfSlot(signature.toLatin1().constData()) >= 0;
}

// The mnemonic letter of a text ("Save &As..." -> 'a'), or a null character.
QChar mnemonic(const QString& text) {
    // Stopping one short of the end keeps text[i + 1] in range; a trailing '&' marks nothing.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toLower();
        // "&&" shows a plain ampersand, so both characters are passed over: "A && &B" gives 'b',
        // not a space or '&'.
        ++i;
    }
    return QChar();
}

TEST(ShippedMenus, EveryCommandNamesASlotOfItsTarget) {
    const auto lists = slotLists();
    // Stops the test early, as at() below throws for a missing owner.
    ASSERT_EQ(lists.size(), 2u) << "tests/data/ui/command_slots.txt missing or damaged";
    const std::set<QString>& application = lists.at("application");
    const std::set<QString>& document = lists.at("document");
    const tsui::MainUiDeclarations ui = tsui::readMainUiFile(kResources + "main_ui.xml");
    // Without a lower bound, an empty list of commands would pass the loop below without checking
    // anything.
    ASSERT_GE(ui.actions.size(), 35u);
    std::set<QString> updateSlots; // the update slot of every command
    for (const tsui::ActionDeclaration& a : ui.actions) {
        const QString signature = a.slot + "()";
        if (a.target == "qApp") {
            EXPECT_TRUE(application.count(signature)) << a.id.toStdString();
        } else if (a.target.isEmpty()) {
            // A command without a target may be answered by the document, the application or a
            // focused line edit, so a slot in one of them is enough.
            EXPECT_TRUE(document.count(signature) || application.count(signature) ||
                        lineEditHas(signature))
                << a.id.toStdString();
        } else {
            ADD_FAILURE() << a.id.toStdString() << ": no object registers as "
                          << a.target.toStdString();
        }
        // Collected in the form the slot lists use, with the argument type, so that the reverse
        // check below can compare plain strings.
        updateSlots.insert(QString::fromStdString(tsui::updateSlotNameFor(a.slot.toStdString())) +
                           "(QAction*)");
    }
    // Every update slot of the lists belongs to a command of the file.
    for (const auto& list : lists) {
        for (const QString& s : list.second) {
            // Other entries of the lists are ordinary slots and need no command in the file.
            if (s.endsWith("(QAction*)")) {
                EXPECT_TRUE(updateSlots.count(s)) << s.toStdString() << " has no command";
            }
        }
    }
}

TEST(ShippedMenus, EveryIdHasAText) {
    std::ifstream in((kResources + "main_ui.strings").toStdString(), std::ios::binary);
    ASSERT_TRUE(in.is_open());
    string_table table;
    read_string_table(in, table); // throws on a damaged entry
    const tsui::MainUiDeclarations ui = tsui::readMainUiFile(kResources + "main_ui.xml");
    auto hasText = [&](const QString& id) {
        return string_table_find(table, id.toStdString().c_str()) != table.end();
    };
    for (const tsui::ActionDeclaration& a : ui.actions)
        EXPECT_TRUE(hasText(a.id)) << a.id.toStdString();
    for (const tsui::MenuDeclaration& m : ui.menus)
        EXPECT_TRUE(hasText(m.id)) << m.id.toStdString();
    // Texts looked up by a fixed key, checked whatever the XML declares.
    for (const char* text :
         {"window", "Cannot open that type of file.", "Invalid ticket file.", "Create Layout",
          "Save", "Send", "Accept", "Send as...", "Accept as..."})
        EXPECT_TRUE(hasText(text)) << text;
}

class ShippedMenuBar : public ::testing::Test {
  protected:
    // Fills the bar and the table, so each test calls it once, before reading either. Without an
    // area buildMenus gets a null pointer and builds a different window menu.
    void build(bool withArea) { tsui::buildMenus(&bar, withArea ? &area : nullptr, table, &owner); }
    QObject owner;
    QMdiArea area;
    QMenuBar bar;
    tsui::ActionTable table;
};

TEST_F(ShippedMenuBar, EveryCommandHasAShortcutOrAMnemonicOfItsOwn) {
    build(true);
    QStringList titles;
    std::set<QChar> titleKeys;
    std::map<QKeySequence, QString> shortcuts;
    for (QAction* entry : bar.actions()) {
        QMenu* menu = entry->menu();
        // The menu is dereferenced from here on, so an entry without one ends the test.
        ASSERT_NE(menu, nullptr);
        titles << menu->title();
        // insert() reports false for a letter already present, which shows two titles sharing a
        // mnemonic.
        EXPECT_TRUE(titleKeys.insert(mnemonic(menu->title())).second)
            << menu->title().toStdString();
        // Mnemonics need to differ only within one menu, so this set starts empty for each;
        // shortcuts work without opening a menu, so their map spans the whole bar.
        std::set<QChar> keys;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const std::string what = (menu->title() + " " + a->text()).toStdString();
            const QChar key = mnemonic(a->text());
            EXPECT_TRUE(!key.isNull() || !a->shortcut().isEmpty()) << what;
            // Entries without a mnemonic are left out, or the second of them would clash with the
            // first on the null character.
            if (!key.isNull()) {
                EXPECT_TRUE(keys.insert(key).second) << what << ": mnemonic taken";
            }
            if (!a->shortcut().isEmpty()) {
                EXPECT_TRUE(shortcuts.emplace(a->shortcut(), a->text()).second)
                    << what << ": shortcut taken";
            }
        }
    }
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Database", "&Window", "&Help"}));
    EXPECT_EQ(titles[4], tsui::menuText("window")); // the menu that lists the documents
}

TEST_F(ShippedMenuBar, CommandsAndKeys) {
    build(true);
    // Every declared shortcut names keys.
    const tsui::MainUiDeclarations ui = tsui::readMainUiFile(kResources + "main_ui.xml");
    // Commands that buildMenus left out, such as "bringAllToFront" when there is an area, have no
    // entry in the table, and at() would throw for them.
    for (const tsui::ActionDeclaration& a : ui.actions)
        if (!a.shortcut.isEmpty() && table.count(a.id.toStdString().c_str())) {
            // A shortcut text that Qt cannot read as keys would leave the action's sequence empty.
            EXPECT_FALSE(table.at(a.id.toStdString().c_str())->shortcut().isEmpty())
                << a.id.toStdString();
        }
    const std::pair<const char*, QKeySequence> keys[] = {
        {"showOverview", QKeySequence("Ctrl+1")},
        {"showMoreInformation", QKeySequence("Ctrl+5")},
        {"previousPage", QKeySequence(Qt::Key_PageUp)},
        {"nextPage", QKeySequence(Qt::Key_PageDown)},
        {"copy", QKeySequence(QKeySequence::Copy)},
        {"open", QKeySequence(QKeySequence::Open)},
        {"check", QKeySequence("Ctrl+K")},
        {"optimise", QKeySequence("Ctrl+Shift+O")},
        {"fileSave", QKeySequence("Ctrl+S")},
        {"quit", QKeySequence("Ctrl+Q")},
    };
    for (const auto& [id, sequence] : keys)
        EXPECT_EQ(table.at(id)->shortcut(), sequence) << id;
    // On macOS Qt uses these roles to move the entries into the application menu.
    EXPECT_EQ(table.at("about")->menuRole(), QAction::AboutRole);
    EXPECT_EQ(table.at("preferences")->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(table.at("quit")->menuRole(), QAction::QuitRole);
    EXPECT_EQ(table.at("about")->text(), "&About Tessarin");
    EXPECT_TRUE(table.count("tile") && table.count("cascade"));
    EXPECT_FALSE(table.count("bringAllToFront"));
}

TEST_F(ShippedMenuBar, WithoutADocumentAreaTheWindowMenuChanges) {
    build(false);
    // The reverse of the case with an area: "tile" and "cascade" go and "bringAllToFront" appears.
    EXPECT_FALSE(table.count("tile") || table.count("cascade"));
    EXPECT_TRUE(table.count("bringAllToFront"));
}

} // namespace
