// The reader of main_ui.xml, the resource that declares the menu commands
// and the menus of the main window.
//
//   <ui>
//     <actions> <action id="open" slot="open" target="qApp" shortcut="Ctrl+O"/> ... </actions>
//     <menubar> <menu id="file"> <item action="open"/> <separator/> ... </menu> ... </menubar>
//   </ui>
//
// Exactly one actions and one menubar element, anywhere below the document
// element. Every action element below actions (at any depth) declares a
// command; every menu element below menubar (at any depth, a nested one too)
// is a menu of the bar, in document order; a menu reads only its direct
// item and separator children. Missing attributes read as empty texts.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace tsui {

struct ActionDeclaration {
    QString id, cond, shortcut, slot, target;
    bool checkable = false; // checkable="true"
};

struct MenuEntry {
    bool separator = false;
    QString action; // the id of the action an item adds
    QString cond;
};

struct MenuDeclaration {
    QString id, cond;
    std::vector<MenuEntry> entries;
};

struct MainUiDeclarations {
    std::vector<ActionDeclaration> actions;
    std::vector<MenuDeclaration> menus;
};

// Elements nested deeper than this make the file unusable.
constexpr int kMainUiMaxDepth = 256;
// A file larger than this is not read.
constexpr qint64 kMainUiMaxBytes = 16 * 1024 * 1024;

// Reads the content of a main_ui.xml file. Throws std::runtime_error
// "cannot initialise ui" when it is not well-formed XML, is nested too
// deeply, or has not exactly one actions and one menubar element.
MainUiDeclarations readMainUi(const QByteArray& content);

// The same for a file; a file that cannot be opened or is larger than
// kMainUiMaxBytes throws too.
MainUiDeclarations readMainUiFile(const QString& path);

} // namespace tsui
