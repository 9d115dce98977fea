// The setup wizard's frame on its region page and on its database page, the
// new-database dialog, and that dialog refusing a login.
#include "Stage.h"
#include "setupWizard/SetupWizard.h"
#include "setupWizard/WizardForms.h"
#include "setupWizard/WizardPages.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/MessageBoxes.h"

#include <QLineEdit>

namespace {

SetupWizard* frame(Stage& stage, int page) {
    auto* wizard = new SetupWizard;
    stage.keepWidget(wizard);
    wizard->addPage(new RegionWizardPage(wizard));
    wizard->addPage(new DatabaseWizardPage(wizard, UFileSpecCore()));
    wizard->addPage(new RegionWizardPage(wizard)); // stands for the later pages
    wizard->showPage(page);
    wizard->show();
    return wizard;
}

TSCreateDatabaseDialog* createDialog(Stage& stage) {
    auto* dialog = loadCreateDatabaseForm();
    if (dialog == nullptr)
        return nullptr;
    stage.keepWidget(dialog);
    dialog->setup(ustring(), ustring(), "https://sync.example.com", "https://images.example.com");
    dialog->findChild<QLineEdit*>(QStringLiteral("username"))->setText("Ann Lee");
    dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText("not shown");
    dialog->on_textEdited(QString());
    dialog->show();
    return dialog;
}

void loginFailure(Stage& stage) {
    TSCreateDatabaseDialog* dialog = createDialog(stage);
    if (dialog == nullptr)
        return;
    const WizardUserCheck previousCheck = setWizardUserCheck(
        [](const ServerConnectionSettings&, const ServiceCredentials&) { return false; });
    const MessageBoxAnswerer previousAnswerer = setMessageBoxAnswerer([&stage](QMessageBox& box) {
        box.show();
        stage.captureNow();
        return int(QMessageBox::Ok);
    });
    dialog->accept_create();
    setMessageBoxAnswerer(previousAnswerer);
    setWizardUserCheck(previousCheck);
}

std::vector<Scene> wizardFrameScenes() {
    return {
        {"wizard-frame-region", "setup wizard: the frame on its first page, the region", QSize(),
         [](Stage& s) { frame(s, 0); }},
        {"wizard-frame-database", "setup wizard: the database page, nothing chosen yet", QSize(),
         [](Stage& s) { frame(s, 1); }},
        {"wizard-create-database", "setup wizard: the new-database dialog, filled in", QSize(),
         [](Stage& s) { createDialog(s); }},
        {"wizard-login-failed", "setup wizard: the new-database dialog refusing a login", QSize(),
         [](Stage& s) { loginFailure(s); }},
    };
}

SceneRegistration registration(&wizardFrameScenes);

} // namespace
