// Building menus from odd main_ui.xml files (written by
// tests/data/ui/make_menus.py into TS_UI_MENU_FIXTURES).
#include "desktop/MenuBuilder.h"
#include "desktop/TSAction.h"

#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Builds menu bars from fixture files and checks the menus, the id table and the actions'
// properties that result. build() replaces the bar and empties the table, and menu(), titles(),
// entries() and action() then read those two, so a test calls build() before any of them. The
// actions belong to owner, which build() does not clear. Passing no area leaves "mdi" undefined,
// so one file can be built with its conditions going either way.
QString fixture(const char* name) {
    return QStringLiteral(TS_UI_MENU_FIXTURES "/") + QLatin1String(name);
}

class MenuFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(fixture("manifest.txt"))) << "fixtures missing";
    }

    // Builds the file into a fresh bar, with or without a document area.
    void build(const char* name, bool withArea = true) {
        // The previous bar is destroyed here, so a menu pointer taken before a second build() must
        // not be used after it.
        bar = std::make_unique<QMenuBar>();
        // Ids of an earlier build would otherwise still be found: "shown" must be gone after the
        // second build of false_cond_item.xml.
        table.clear();
        tsui::buildMenusFromFile(fixture(name), bar.get(), withArea ? &area : nullptr, table,
                                 &owner);
    }

    // Looks only at the bar's own entries, not inside menus, and gives null for an unknown title;
    // entries() needs a menu that exists.
    QMenu* menu(const QString& title) const {
        for (QAction* entry : bar->actions())
            if (entry->menu() && entry->menu()->title() == title)
                return entry->menu();
        return nullptr;
    }

    QStringList titles() const {
        QStringList result;
        for (QAction* entry : bar->actions())
            result << entry->text();
        return result;
    }

    // The ids of a menu's commands, "-" for a separator.
    static QStringList entries(const QMenu* m) {
        QStringList result;
        for (QAction* a : m->actions())
            result << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return result;
    }

    // Null when the id is not in the table, and also when its action is not a TSAction.
    tsui::TSAction* action(const char* id) const {
        auto it = table.find(id);
        return it == table.end() ? nullptr : qobject_cast<tsui::TSAction*>(it->second);
    }

    // Members are destroyed in reverse order, so the bar goes before the actions that owner holds.
    QObject owner;
    QMdiArea area;
    std::unique_ptr<QMenuBar> bar;
    tsui::ActionTable table;
};

TEST_F(MenuFiles, UnusableFilesAreRefused) {
    for (const char* name :
         {"missing.xml", "not_well_formed.xml", "two_actions.xml", "no_menubar.xml",
          "deep_nesting.xml", "empty.xml", "entity_expansion.xml"}) {
        try {
            build(name);
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "cannot initialise ui") << name;
        }
        // build() emptied the table first, so any entry here would come from the refused file.
        EXPECT_TRUE(table.empty()) << name;
    }
}

// A file too large for any menu is refused before it is read.
TEST_F(MenuFiles, AnOversizedFileIsRefused) {
    QTemporaryDir dir;
    QFile file(dir.filePath("main_ui.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray menus("<ui><actions/><menubar/></ui>");
    file.write(menus);
    // Brings the file to exactly one byte over the limit: 29 bytes of menus, then limit + 1 - 29
    // spaces. Blanks after the root element are legal XML, so only the size can be the reason for
    // refusal.
    file.write(QByteArray(int(tsui::kMainUiMaxBytes) + 1 - menus.size(), ' ')); // well-formed
    // Closing flushes the buffered bytes, so the builder meets the file at its full size.
    file.close();
    EXPECT_THROW(tsui::buildMenusFromFile(file.fileName(), nullptr, nullptr, table, &owner),
                 std::runtime_error);
    ASSERT_TRUE(file.resize(menus.size())); // the same file without the padding is read
    EXPECT_NO_THROW(tsui::buildMenusFromFile(file.fileName(), nullptr, nullptr, table, &owner));
}

TEST_F(MenuFiles, NestedMenusAreMenusOfTheBar) {
    build("nested_menu.xml");
    // "inner" stands in the bar right after "outer", and "outer" keeps no entry for it.
    EXPECT_EQ(titles(), QStringList({"outer", "inner", "last"}));
    EXPECT_EQ(entries(menu("outer")), QStringList({"a", "c"}));
    EXPECT_EQ(entries(menu("inner")), QStringList({"b"}));
    EXPECT_EQ(entries(menu("last")), QStringList({"-", "c"}));
    ASSERT_TRUE(action("b") && action("c"));
    EXPECT_EQ(action("b")->targetName(), "qApp");
    EXPECT_TRUE(action("b")->isCheckable());
    EXPECT_FALSE(action("c")->isCheckable()); // only "true" makes it checkable
    EXPECT_EQ(action("a")->parent(), &owner);

    build("nested_menu.xml", false); // without a document area "mdi" is not defined
    EXPECT_EQ(entries(menu("last")), QStringList({"c"}));
}

TEST_F(MenuFiles, TheLaterOfTwoActionsWithOneIdIsListed) {
    build("duplicate_id.xml");
    ASSERT_NE(action("dup"), nullptr);
    EXPECT_EQ(action("dup")->slotName(), "second");
    ASSERT_EQ(menu("m")->actions().size(), 1);
    EXPECT_EQ(menu("m")->actions().front(), action("dup"));
    // The table keeps one action per id, but owner holds both.
    EXPECT_EQ(owner.findChildren<tsui::TSAction*>().size(), 2); // the first still exists
}

TEST_F(MenuFiles, ItemsOfActionsLeftOutAddNothing) {
    build("false_cond_item.xml");
    EXPECT_EQ(action("hidden"), nullptr);
    // The item whose action was left out is skipped, while the separator next to it stays.
    EXPECT_EQ(entries(menu("m")), QStringList({"-", "shown"}));

    build("false_cond_item.xml", false);
    EXPECT_EQ(action("shown"), nullptr);
    EXPECT_EQ(entries(menu("m")), QStringList({"hidden", "-"}));
}

TEST_F(MenuFiles, AShortcutThatNamesNoKeyIsLeftEmpty) {
    build("bad_shortcut.xml");
    ASSERT_TRUE(action("bad") && action("good"));
    EXPECT_TRUE(action("bad")->shortcut().isEmpty());
    EXPECT_EQ(action("good")->shortcut(), QKeySequence("Ctrl+Shift+Q"));
}

} // namespace
