// The shipped menus on the main window, driven from the keyboard as the
// user drives them: a shortcut reaches the focused document window, the
// application or nothing, and does nothing while a modal dialog is open.
#include "WindowSettingsFixture.h"
#include "desktop/MenuBuilder.h"
#include "desktop/TSMainWindow.h"
#include "gui_test.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A document window offering "save" while it allows it, and "nextPage".
class DocumentWindow : public QWidget {
    Q_OBJECT
  public:
    int saved = 0, pages = 0;
    bool allowSave = true;
  public slots:
    void save() { ++saved; }
    void updateSave(QAction* action) { action->setEnabled(allowSave); }
    void nextPage() { ++pages; }
};

class MainWindowMenus : public WindowSettingsFixture {
  protected:
    void SetUp() override {
        WindowSettingsFixture::SetUp();
        window = std::make_unique<tsui::TSMainWindow>();
        area = new QMdiArea;
        window->setCentralWidget(area);
        tsui::buildMenus(window->menuBar(), area, table, &owner);
        doc = new DocumentWindow;
        field = new QLineEdit(doc);
        area->addSubWindow(doc)->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(testsupport::waitUntilActive(window.get()));
        field->setFocus();
    }

    void press(QWidget* to, const char* keys) {
        const QKeySequence sequence(keys);
        QTest::keySequence(to, sequence);
    }

    QObject owner;
    tsui::ActionTable table;
    std::unique_ptr<tsui::TSMainWindow> window;
    QMdiArea* area = nullptr;
    DocumentWindow* doc = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(MainWindowMenus, ShortcutsReachTheFocusedDocument) {
    press(field, "Ctrl+S");
    EXPECT_EQ(doc->saved, 1);
    doc->allowSave = false;
    press(field, "Ctrl+S");
    EXPECT_EQ(doc->saved, 1);
    EXPECT_TRUE(table.at("fileSave")->isEnabled()); // enabled again for the next time
    press(doc, "PgDown");
    EXPECT_EQ(doc->pages, 1);
}

TEST_F(MainWindowMenus, ShortcutsAreInertUnderAModalDialog) {
    QDialog dialog(window.get());
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(testsupport::waitUntilExposed(&dialog));
    press(field, "Ctrl+S");
    press(&dialog, "Ctrl+S");
    table.at("fileSave")->trigger(); // even when it reaches the command
    EXPECT_EQ(doc->saved, 0);
    dialog.close();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(testsupport::waitUntilActive(window.get()));
    press(field, "Ctrl+S");
    EXPECT_EQ(doc->saved, 1);
}

} // namespace

#include "MainWindowMenusTest.moc"
