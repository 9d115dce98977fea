// Where a menu command goes: the focus chain over the document area's
// sub-windows, the application, registered targets, refused combo boxes,
// modal dialogs, and the update slots that enable commands.
#include "desktop/ActionTargetList.h"
#include "desktop/TSAction.h"
#include "desktop/TSMenu.h"
#include "gui_test.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A document window: "save" with its update slot, which enables the command
// while allowSave is set.
class CommandWidget : public QWidget {
    Q_OBJECT
  public:
    int saved = 0;
    int updates = 0;
    bool allowSave = true;
  public slots:
    void save() { ++saved; }
    void updateSave(QAction* action) {
        ++updates;
        action->setEnabled(allowSave);
    }
};

class CopyCombo : public QComboBox {
    Q_OBJECT
  public slots:
    void copy() {}
};

class NamedTarget : public QObject {
    Q_OBJECT
  public:
    int saved = 0;
  public slots:
    void save() { ++saved; }
};

// A shown document area with two sub-windows: the first holds a command
// widget with a text field, the second a plain widget with a text field.
class ActionTargets : public ::testing::Test {
  protected:
    void SetUp() override {
        top.resize(600, 400);
        auto* layout = new QVBoxLayout(&top);
        area = new QMdiArea;
        layout->addWidget(area);
        doc = new CommandWidget;
        docField = new QLineEdit(doc);
        auto* plain = new QWidget;
        plainField = new QLineEdit(plain);
        first = area->addSubWindow(doc);
        second = area->addSubWindow(plain);
        top.show();
        QApplication::setActiveWindow(&top);
        ASSERT_TRUE(testsupport::waitUntilExposed(&top));
    }

    std::unique_ptr<tsui::TSAction> command(const char* slot, const char* target = "") {
        auto action = std::make_unique<tsui::TSAction>("id", slot, target, nullptr);
        action->setDocumentArea(area);
        return action;
    }

    void focusIn(QMdiSubWindow* sub, QWidget* field) {
        area->setActiveSubWindow(sub);
        field->setFocus();
        ASSERT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), sub);
    }

    QWidget top;
    QMdiArea* area = nullptr;
    CommandWidget* doc = nullptr;
    QLineEdit *docField = nullptr, *plainField = nullptr;
    QMdiSubWindow *first = nullptr, *second = nullptr;
};

TEST_F(ActionTargets, FollowTheFocusOfTheTopMostSubWindow) {
    focusIn(first, docField);
    EXPECT_EQ(command("save")->findTarget(), doc);             // a parent of the field
    EXPECT_EQ(command("copy")->findTarget(), docField);        // the field itself
    EXPECT_EQ(command("closeAllWindows")->findTarget(), qApp); // the chain ran out

    focusIn(second, plainField);
    EXPECT_EQ(command("save")->findTarget(), nullptr); // nor the application has it
    EXPECT_EQ(command("copy")->findTarget(), plainField);
    EXPECT_EQ(command("noSuchSlot")->findTarget(), nullptr);

    focusIn(first, docField);
    EXPECT_EQ(command("save")->findTarget(), doc);
}

TEST_F(ActionTargets, NamedTargets) {
    EXPECT_EQ(command("closeAllWindows", "qApp")->findTarget(), qApp);
    EXPECT_EQ(command("save", "qApp")->findTarget(), nullptr);
    EXPECT_EQ(command("save", "inspector")->findTarget(), nullptr);

    NamedTarget inspector;
    inspector.setObjectName("inspector");
    tsui::ActionTargetList::instance().registerActionTarget(&inspector);
    auto save = command("save", "inspector");
    EXPECT_EQ(save->findTarget(), &inspector);
    save->trigger();
    EXPECT_EQ(inspector.saved, 1);
    EXPECT_EQ(command("copy", "inspector")->findTarget(), nullptr);
}

// An entry leaves with its object even when the object was renamed since it
// was registered, and the new name's holder keeps its entry.
TEST_F(ActionTargets, RegistryEntriesLeaveWithTheirObjects) {
    tsui::ActionTargetList& list = tsui::ActionTargetList::instance();
    NamedTarget keeper;
    keeper.setObjectName("renamedTo");
    auto* renamed = new NamedTarget;
    renamed->setObjectName("registeredAs");
    list.registerActionTarget(renamed);
    list.registerActionTarget(&keeper);
    renamed->setObjectName("renamedTo");
    delete renamed;
    EXPECT_EQ(list.find("registeredAs"), nullptr);
    EXPECT_EQ(list.find("renamedTo"), &keeper);

    // Registering under a taken name replaces the former holder.
    NamedTarget successor;
    successor.setObjectName("renamedTo");
    list.registerActionTarget(&successor);
    EXPECT_EQ(list.find("renamedTo"), &successor);
    list.unregisterActionTarget(&keeper); // no longer registered: nothing happens
    EXPECT_EQ(list.find("renamedTo"), &successor);
}

TEST_F(ActionTargets, AFocusedComboBoxIsRefused) {
    auto* combo = new CopyCombo;
    QMdiSubWindow* third = area->addSubWindow(combo);
    third->show();
    focusIn(third, combo);
    auto copy = command("copy");
    EXPECT_EQ(copy->findTarget(), nullptr);
    copy->update();
    EXPECT_FALSE(copy->isEnabled());
}

TEST_F(ActionTargets, TheUpdateSlotDecidesBeforeTheCommandRuns) {
    focusIn(first, docField);
    auto save = command("save");
    doc->allowSave = false;
    save->trigger();
    EXPECT_EQ(doc->saved, 0);
    EXPECT_EQ(doc->updates, 1);
    EXPECT_TRUE(save->isEnabled()); // enabled again for the next shortcut

    doc->allowSave = true;
    save->trigger();
    EXPECT_EQ(doc->saved, 1);

    auto nowhere = command("save");
    focusIn(second, plainField);
    nowhere->update();
    EXPECT_FALSE(nowhere->isEnabled());
    nowhere->trigger();
    EXPECT_EQ(doc->saved, 1);
}

TEST_F(ActionTargets, MenusAskBeforeShowingAndEnableAllAfterHiding) {
    focusIn(first, docField);
    tsui::TSMenu menu("File");
    auto save = command("save");
    QAction document("a document entry");
    document.setEnabled(false);
    menu.addAction(save.get());
    menu.addAction(&document);

    doc->allowSave = false;
    emit menu.aboutToShow();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(doc->updates, 1);
    emit menu.aboutToHide();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(document.isEnabled()); // not a command: left alone
}

// Under a modal dialog the menus offer only the editing commands, and no
// command runs.
TEST_F(ActionTargets, UnderAModalDialogOnlyEditingCommandsAreEnabled) {
    focusIn(first, docField);
    auto save = command("save");
    auto copy = command("copy");
    auto selectAll = command("selectAll");
    QDialog dialog(&top);
    dialog.setModal(true);
    dialog.show();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);

    tsui::TSMenu menu("Edit");
    menu.addAction(save.get());
    menu.addAction(copy.get());
    menu.addAction(selectAll.get());
    emit menu.aboutToShow();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(selectAll->isEnabled());
    emit menu.aboutToHide();

    docField->setText("kept");
    save->trigger();
    selectAll->trigger();
    EXPECT_EQ(doc->saved, 0);
    EXPECT_FALSE(docField->hasSelectedText());

    dialog.close();
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
    save->trigger();
    EXPECT_EQ(doc->saved, 1);
}

TEST(UpdateSlotName, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"zoomWindow", "updateZoomWindow"},
        {"save", "updateSave"},
        {"onShowLookup", "onUpdateShowLookup"},
        {"OnShowLookup", "OnUpdateShowLookup"},
        {"on1", "onUpdate1"},
        {"on", "updateOn"},         // two characters
        {"onward", "updateOnward"}, // a lower-case third character
        {"oNShow", "updateONShow"}, // the "n" must be lower case
        {"on_attemptToQuit", "updateOn_attemptToQuit"},
        {"ActivateMain", "updateActivateMain"},
        {"_x", "update_x"},
        {"", "update"},
    };
    for (const auto& [slot, update] : cases)
        EXPECT_EQ(tsui::updateSlotNameFor(slot), update) << slot;
}

} // namespace

#include "ActionTargetTest.moc"
