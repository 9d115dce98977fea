// The main window's menus as a user sees them: the desktop program (its
// application object, main window and menus) with the sample ad open in
// its document window, checked and optimised (ready to accept, on the
// Optimised tab), and one menu open; the program itself enables or greys
// each command as the menu opens. Each scene checks the commands whose
// state the open document decides.
#include "Stage.h"

#include "desktop/MenuBuilder.h"
#include "desktop/TSApplicationQt.h"

#ifdef TS_SCREENS_DOCUMENT_WINDOW
#include "DocumentStage.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"
#endif

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include <vector>

namespace {

// Command ids of main_ui.xml that must be enabled, and that must be greyed,
// while the menu is open.
struct Commands {
    std::vector<const char*> enabled;
    std::vector<const char*> greyed;
};

// The commands of the menu that are not as they must be; empty when all are.
QString wrongCommands(const TSApplicationQt& app, const Commands& commands) {
    QStringList wrong;
    const auto look = [&](const char* id, bool enabled) {
        const auto found = app.actions().find(ustring(id));
        if (found == app.actions().end() || found->second == nullptr)
            wrong << QStringLiteral("%1 missing").arg(QLatin1String(id));
        else if (found->second->isEnabled() != enabled)
            wrong << QStringLiteral("%1 %2").arg(
                QLatin1String(id), enabled ? QStringLiteral("greyed") : QStringLiteral("enabled"));
    };
    for (const char* id : commands.enabled)
        look(id, true);
    for (const char* id : commands.greyed)
        look(id, false);
    return wrong.join(QStringLiteral(", "));
}

void showMenu(Stage& stage, const char* menuId, const Commands& commands) {
    TSApplicationQt* app = TSApplicationQt::instance();
    if (app == nullptr || app->menuBar() == nullptr) {
        stage.fail(QStringLiteral("no application object with menus"));
        return;
    }
#ifdef TS_SCREENS_DOCUMENT_WINDOW
    // The sample ad, opened and put through its check and fix.
    TSDocument* document = TSDocument::createOwned(theApplication->openDatabaseReader());
    if (document == nullptr || document->view == nullptr) {
        stage.fail(QStringLiteral("the sample ad's window did not open"));
        return;
    }
    document->showAndTitle();
    QString failure;
    if (!documentscenes::replay(*document, {4, 9, 10, 11, 15}, 0, failure))
        stage.fail(failure);
#endif
    const QString wanted = tsui::menuText(QString::fromLatin1(menuId));
    stage.whenShown([&stage, app, wanted, commands] {
        QMenu* menu = nullptr;
        for (QAction* action : app->menuBar()->actions())
            if (action->menu() != nullptr && action->text() == wanted) {
                menu = action->menu();
                app->menuBar()->setActiveAction(action);
            }
        if (menu == nullptr) {
            stage.fail(QStringLiteral("no menu \"%1\"").arg(wanted));
            return;
        }
        runEvents(5000, [menu] { return menu->isVisible(); });
        const QString wrong = wrongCommands(*app, commands);
        if (!wrong.isEmpty())
            stage.fail(QStringLiteral("menu \"%1\": %2").arg(wanted, wrong));
    });
}

Scene menuScene(const char* name, const char* what, const char* menuId, Commands commands) {
    Scene scene{name, what, QSize(),
                [menuId, commands](Stage& s) { showMenu(s, menuId, commands); }, true};
    scene.sampleRuns = true;
    return scene;
}

std::vector<Scene> menuScenes() {
    return {
        menuScene("main-file", "main window with the sample ad open, File menu", "file",
                  {{"open", "close", "saveReport", "preferences", "quit"}, {}}),
        menuScene("main-edit", "main window with the sample ad open, Edit menu", "edit", {}),
        // One page: no page before or after it.
        menuScene(
            "main-view", "main window with the sample ad open, View menu", "view",
            {{"showOverview", "showColourInformation", "showFontInformation",
              "showImageInformation", "showMoreInformation", "expandAllLists", "collapseAllLists"},
             {"previousPage", "nextPage"}}),
        menuScene("main-database", "main window with the sample ad open, Database menu", "database",
                  {{"synchroniseNow", "changeDatabase"}, {}}),
        menuScene("main-window", "main window with the sample ad open, Window menu", "window",
                  {{"minimize", "tile", "cascade"}, {}}),
        menuScene("main-help", "main window with the sample ad open, Help menu", "help",
                  {{"about"}, {}}),
    };
}

SceneRegistration reg(&menuScenes);

} // namespace
