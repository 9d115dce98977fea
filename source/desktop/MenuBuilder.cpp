/*
 * Turns the declarations from MainUiFile into Qt actions and menus. Conditions are evaluated while
 * building, so a declaration whose condition fails creates no object. Actions are made first and
 * entered in the caller's table, then the menus look up their items there; the order matters,
 * because an item without an entry is left out. buildMenus only locates the resource and leaves
 * the work to buildMenusFromFile.
 */
#include "desktop/MenuBuilder.h"

#include "desktop/TSAction.h"
#include "desktop/TSMenu.h"
#include "utils/file/ResourceFolders.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenuBar>

namespace tsui {
namespace {

bool holds(const QString& cond, const DefinedWords& defined) {
    const QByteArray text = cond.toUtf8();
    return evaluateCondition(std::string_view(text.constData(), size_t(text.size())), defined);
}

// The key sequence of a shortcut text in the platform's form; an empty one
// for a text that does not name keys ("Ctrl+Nothing").
QKeySequence parseShortcut(const QString& text) {
    const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::NativeText);
    // Each key is tested without its modifier bits, and one bad key discards the whole sequence.
    // Ctrl+O leaves 0x4F, the letter's own code, and is kept.
    for (int i = 0; i < keys.count(); ++i)
        if ((keys[i] & ~Qt::KeyboardModifierMask) == 0 ||
            (keys[i] & ~Qt::KeyboardModifierMask) == Qt::Key_unknown)
            return QKeySequence();
    return keys;
}

// On macOS these roles move an action into the application menu; for other ids Qt goes by the
// action's text.
QAction::MenuRole roleOf(const QString& id) {
    if (id == QLatin1String("about"))
        return QAction::AboutRole;
    if (id == QLatin1String("preferences"))
        return QAction::PreferencesRole;
    if (id == QLatin1String("quit"))
        return QAction::QuitRole;
    return QAction::TextHeuristicRole;
}

} // namespace

QString menuText(const QString& id) {
    const ustring text = ustring_load(toUstring(id), "main_ui").arg("Tessarin");
    return toQString(text);
}

std::unique_ptr<TSMenu> buildMenu(const MenuDeclaration& menu, const ActionTable& actionTable,
                                  const DefinedWords& defined) {
    const ustring title = ustring_load(toUstring(menu.id), "main_ui");
    auto result = std::make_unique<TSMenu>(toQString(title));
    for (const MenuEntry& entry : menu.entries) {
        if (!holds(entry.cond, defined))
            continue;
        if (entry.separator) {
            result->addSeparator();
            continue;
        }
        // The id may be missing because no such action was declared or because its condition
        // failed; the item is then skipped without an error.
        auto it = actionTable.find(toUstring(entry.action));
        if (it != actionTable.end() && it->second)
            result->addAction(it->second);
    }
    return result;
}

void buildMenusFromFile(const QString& path, QMenuBar* menuBar, QMdiArea* mdiArea,
                        ActionTable& actionTable, QObject* actionParent) {
    // Read before anything is changed: if this throws, the table and the menu bar stay as they
    // were.
    const MainUiDeclarations ui = readMainUiFile(path);
    DefinedWords defined{"win"};
    if (mdiArea)
        defined.insert("mdi");
    QObject* parent = actionParent ? actionParent : QCoreApplication::instance();
    for (const ActionDeclaration& declared : ui.actions) {
        if (!holds(declared.cond, defined))
            continue;
        auto* action = new TSAction(declared.id, declared.slot, declared.target, parent);
        action->setText(menuText(declared.id));
        action->setDocumentArea(mdiArea);
        if (!declared.shortcut.isEmpty())
            action->setShortcut(parseShortcut(declared.shortcut));
        action->setCheckable(declared.checkable);
        action->setMenuRole(roleOf(declared.id));
        // Replacing an entry does not delete the earlier action, which stays with its parent.
        actionTable[toUstring(declared.id)] = action;
    }
    for (const MenuDeclaration& declared : ui.menus) {
        if (!holds(declared.cond, defined))
            continue;
        std::unique_ptr<TSMenu> menu = buildMenu(declared, actionTable, defined);
        // Without a bar the menu is still built, then destroyed at the end of this turn.
        if (menuBar) {
            menuBar->addMenu(menu.get());
            // The bar owns its menus; a parent keeps them popups.
            menu->setParent(menuBar, menu->windowFlags());
            // addMenu takes no ownership, but setParent does. Without the release the menu would
            // be deleted here and vanish from the bar.
            menu.release();
        }
    }
    if (mdiArea) {
        const UFileSpecCore icon = find_localised_resource("TessarinSmall.png");
        if (icon.is_valid() && icon.is_file())
            QApplication::setWindowIcon(QIcon(toQString(icon.path())));
    }
}

void buildMenus(QMenuBar* menuBar, QMdiArea* mdiArea, ActionTable& actionTable,
                QObject* actionParent) {
    const UFileSpecCore file = find_localised_resource("main_ui.xml");
    // A resource that was not found becomes an empty path, which readMainUiFile refuses with its
    // usual exception.
    const QString path = file.is_valid() ? toQString(file.path()) : QString();
    buildMenusFromFile(path, menuBar, mdiArea, actionTable, actionParent);
}

} // namespace tsui
