// The setup wizard's frame on its region page and on its database page (with
// nothing chosen, and with a database of a long path), the new-database
// dialog, and that dialog refusing a login.
#include "Stage.h"
#include "setupWizard/SetupWizard.h"
#include "setupWizard/WizardForms.h"
#include "setupWizard/WizardPages.h"
#include "ticketHandling/TicketSettings.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Shows the wizard's frame and its new-database dialog, each scene starting from one of two
// builders. frame() adds the pages in a fixed order, so index 0 is the region page and index 1 the
// database page; createDialog() fills in the dialog, and loginFailure() goes on to submit it. The
// database preference, the login check and the message box answerer are shared by the whole
// process, so the scenes that replace them put the old values back.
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

// The database page naming a database file deep in a shared folder: its
// label shortens the path in the middle, and the frame keeps its width.
void longDatabasePath(Stage& stage) {
    // On the heap because the picture is taken after this function returns; deleting the object at
    // the scene's end also removes the folder and the file in it.
    auto* folder = new QTemporaryDir;
    stage.atEnd([folder] { delete folder; });
    const QString place =
        folder->path() + QStringLiteral("/Production databases/Corvalen Newspapers Europe/"
                                        "Brenmoray Weekly Group/Advertising Operations/Shared");
    const QString file = place + QStringLiteral("/publications database.tsdb");
    QFile database(file);
    // The folders must exist before the file can be created, and the || tries the open only once
    // mkpath has succeeded.
    if (!QDir().mkpath(place) || !database.open(QIODevice::WriteOnly)) {
        stage.fail(QStringLiteral("cannot make ") + file);
        return;
    }
    database.close();
    const ustring oldSpec = TSPreferences::read("DatabaseSpec");
    stage.atEnd([oldSpec] { TSPreferences::instance().setValue("DatabaseSpec", oldSpec); });
    // Set before frame() builds the database page, with the restoring step already registered.
    TSPreferences::instance().setValue("DatabaseSpec", ustring(file.toUtf8().constData()));
    frame(stage, 1);
}

TSCreateDatabaseDialog* createDialog(Stage& stage) {
    auto* dialog = loadCreateDatabaseForm();
    if (dialog == nullptr)
        return nullptr;
    stage.keepWidget(dialog);
    dialog->setup(ustring(), ustring(), "https://sync.example.com", "https://images.example.com");
    dialog->findChild<QLineEdit*>(QStringLiteral("username"))->setText("Ann Lee");
    dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText("not shown");
    // QLineEdit::setText does not emit textEdited, so the slot is called by hand to let the dialog
    // take note of the filled fields.
    dialog->on_textEdited(QString());
    dialog->show();
    return dialog;
}

void loginFailure(Stage& stage) {
    TSCreateDatabaseDialog* dialog = createDialog(stage);
    if (dialog == nullptr)
        return;
    // The replaced check refuses every login, so the outcome does not depend on a server.
    const WizardUserCheck previousCheck = setWizardUserCheck(
        [](const ServerConnectionSettings&, const ServiceCredentials&) { return false; });
    // The picture is taken inside the answerer, while the box is up; by the time accept_create
    // returns, the box has been answered.
    const MessageBoxAnswerer previousAnswerer = setMessageBoxAnswerer([&stage](QMessageBox& box) {
        box.show();
        stage.captureNow();
        return int(QMessageBox::Ok);
    });
    dialog->accept_create();
    // Both hooks are needed only during accept_create, so they are put back at once and not at the
    // scene's end.
    setMessageBoxAnswerer(previousAnswerer);
    setWizardUserCheck(previousCheck);
}

std::vector<Scene> wizardFrameScenes() {
    return {
        {"wizard-frame-region", "setup wizard: the frame on its first page, the region", QSize(),
         [](Stage& s) { frame(s, 0); }},
        {"wizard-frame-database", "setup wizard: the database page, nothing chosen yet", QSize(),
         [](Stage& s) { frame(s, 1); }},
        {"wizard-frame-database-long",
         "setup wizard: the database page, a database of a long path shortened in the middle",
         QSize(), [](Stage& s) { longDatabasePath(s); }},
        {"wizard-create-database", "setup wizard: the new-database dialog, filled in", QSize(),
         [](Stage& s) { createDialog(s); }},
        {"wizard-login-failed", "setup wizard: the new-database dialog refusing a login", QSize(),
         [](Stage& s) { loginFailure(s); }},
    };
}

SceneRegistration registration(&wizardFrameScenes);

} // namespace
