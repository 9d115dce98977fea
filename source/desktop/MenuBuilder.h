// Builds the main window's menu bar from main_ui.xml.
#pragma once

#include "desktop/MainUiFile.h"
#include "desktop/MenuCondition.h"
#include "utils/string/ustring.h"

#include <QString>
#include <map>
#include <memory>

class QAction;
class QMdiArea;
class QMenuBar;
class QObject;

namespace tsui {

class TSMenu;

// The commands by their id in main_ui.xml.
using ActionTable = std::map<ustring, QAction*>;

// The text of an id in the "main_ui" string table, its lowest placeholder
// filled with the program name ("&About %0" -> "&About Tessarin").
QString menuText(const QString& id);

// Reads the localised main_ui.xml and fills the menu bar: each action whose
// cond holds becomes a TSAction (owned by actionParent, the application
// object unless given) entered in the table under its id, a later id
// replacing an earlier one; each menu whose cond holds is built and added
// (owned by the menu bar). The defined words are "win" and, with a document
// area, "mdi"; with one the application's window icon is set. Throws
// std::runtime_error "cannot initialise ui" when the file cannot be used.
void buildMenus(QMenuBar* menuBar, QMdiArea* mdiArea, ActionTable& actionTable,
                QObject* actionParent = nullptr);

// The same from a given file.
void buildMenusFromFile(const QString& path, QMenuBar* menuBar, QMdiArea* mdiArea,
                        ActionTable& actionTable, QObject* actionParent = nullptr);

// One menu: its title is the text of its id; its separators and the items
// whose action is in the table, in order, where their cond holds. The
// caller owns the menu until a menu bar takes it.
std::unique_ptr<TSMenu> buildMenu(const MenuDeclaration& menu, const ActionTable& actionTable,
                                  const DefinedWords& defined);

} // namespace tsui
