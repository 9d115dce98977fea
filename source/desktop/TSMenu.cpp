#include "desktop/TSMenu.h"

#include "desktop/TSAction.h"

namespace tsui {

TSMenu::TSMenu(const QString& title) : QMenu(title) {
    connect(this, &QMenu::aboutToShow, this, &TSMenu::updateActions);
    connect(this, &QMenu::aboutToHide, this, &TSMenu::enableAllActions);
}

// Entries that are not commands (the Window menu's document entries) are
// left alone.
void TSMenu::updateActions() {
    for (QAction* action : actions())
        if (auto* command = qobject_cast<TSAction*>(action))
            command->update();
}

void TSMenu::enableAllActions() {
    for (QAction* action : actions())
        if (auto* command = qobject_cast<TSAction*>(action))
            command->setEnabled(true);
}

} // namespace tsui
