/*
 * Turns the XML text into plain lists of actions and menus in one forward pass, without building a
 * tree. A stack with one entry per open element carries down what the children need to know, so a
 * start tag is judged by its name and its parent's entry. readMainUiFile bounds the size and hands
 * the bytes to readMainUi. Both fail through the same exception, so no partial result reaches the
 * caller.
 */
#include "desktop/MainUiFile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <stdexcept>

namespace tsui {
namespace {

[[noreturn]] void refuse() {
    throw std::runtime_error("cannot initialise ui");
}

enum class Kind { other, actions, menubar, menu };

// What the reader knows about each open element.
struct Open {
    Kind kind;
    bool inActions; // the element or an ancestor is an actions element
    bool inMenubar; // likewise for menubar
    // An index and not a pointer, because result.menus may move its elements when a nested menu is
    // added.
    int menu;       // index of the menu this element is, or -1
};

QString attribute(const QXmlStreamAttributes& attributes, const char* name) {
    return attributes.value(QLatin1String(name)).toString();
}

} // namespace

MainUiDeclarations readMainUi(const QByteArray& content) {
    MainUiDeclarations result;
    QXmlStreamReader xml(content);
    std::vector<Open> open; // open.front() is the document element
    int actionsCount = 0, menubarCount = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Checked before the push: with 256 elements open the next start tag is refused, so the
        // stack never outgrows the limit.
        if (open.size() >= size_t(kMainUiMaxDepth))
            refuse();
        const QStringRef name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (open.empty()) { // the document element itself is not counted
            open.push_back({Kind::other, false, false, -1});
            continue;
        }
        // Valid only until the push_back at the end of the turn, which may move the stack; self
        // copies the flags it inherits.
        const Open& parent = open.back();
        Open self{Kind::other, parent.inActions, parent.inMenubar, -1};
        if (name == QLatin1String("actions")) {
            ++actionsCount;
            self.kind = Kind::actions;
            self.inActions = true;
        } else if (name == QLatin1String("menubar")) {
            ++menubarCount;
            self.kind = Kind::menubar;
            self.inMenubar = true;
        } else if (name == QLatin1String("action") && parent.inActions) {
            ActionDeclaration a;
            a.id = attribute(attributes, "id");
            a.cond = attribute(attributes, "cond");
            a.shortcut = attribute(attributes, "shortcut");
            a.slot = attribute(attributes, "slot");
            a.target = attribute(attributes, "target");
            a.checkable = attribute(attributes, "checkable") == QLatin1String("true");
            result.actions.push_back(std::move(a));
        } else if (name == QLatin1String("menu") && parent.inMenubar) {
            self.kind = Kind::menu;
            // Taken before the push, so it is the new menu's own index, 0 for the first.
            self.menu = int(result.menus.size());
            result.menus.push_back(
                {attribute(attributes, "id"), attribute(attributes, "cond"), {}});
        } else if (parent.kind == Kind::menu) {
            MenuEntry entry;
            entry.cond = attribute(attributes, "cond");
            if (name == QLatin1String("separator")) {
                entry.separator = true;
                result.menus[size_t(parent.menu)].entries.push_back(std::move(entry));
            } else if (name == QLatin1String("item")) {
                entry.action = attribute(attributes, "action");
                result.menus[size_t(parent.menu)].entries.push_back(std::move(entry));
            }
        }
        open.push_back(self);
    }
    // The loop also ends at a syntax error, and only hasError tells that from a proper end.
    if (xml.hasError() || actionsCount != 1 || menubarCount != 1)
        refuse();
    return result;
}

MainUiDeclarations readMainUiFile(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMainUiMaxBytes)
        refuse();
    // Asks for one byte more than the limit: 16777217 bytes read show a file that is too large,
    // while exactly 16777216 pass.
    const QByteArray content = file.read(kMainUiMaxBytes + 1);
    if (content.size() > kMainUiMaxBytes) // grew since it was opened
        refuse();
    return readMainUi(content);
}

} // namespace tsui
