// The questions and notices of the document window, each over its window:
// the modal boxes (replace an accepted file, export a layout of the wrong
// size, destination groups, the Accept folder, the page-split warning, the
// upload notices, a failed hard proof), the test-case name, the document
// password, the file dialogs (the PDF for a ticket, the Accept folder, the
// report), a job being cancelled, a form that cannot be loaded; and the
// send-as dialog's on-hold variants. A modal box is shown and read where it
// waits, then answered with Cancel.
#ifdef TS_SCREENS_DOCUMENT_WINDOW

#include "DocumentStage.h"
#include "FileDialogScenes.h"
#include "Stage.h"

#include "APDFLAPI/HardProof.h"
#include "app/JobDispatcher.h"
#include "app/TSApplication.h"
#include "app/TSAsyncJob.h"
#include "app/TSDocument.h"
#include "documentWindow/AMAcceptAsDialog.h"
#include "documentWindow/TSDocumentQt.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"
#include "widgets/AlertsOnce.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalDialogRunner.h"
#include "widgets/UiResources.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using documentscenes::documentIn;

// The first message box the scene asks is shown where it waits and read;
// every box is answered with Cancel (the escape button of a box without
// one: no button is clicked).
void captureBoxes(Stage& stage) {
    auto taken = std::make_shared<bool>(false);
    auto previous = setMessageBoxAnswerer([&stage, taken](QMessageBox& box) {
        if (!*taken) {
            *taken = true;
            box.show();
            stage.captureNow();
        }
        return int(QMessageBox::Cancel);
    });
    stage.atEnd([previous]() mutable { setMessageBoxAnswerer(std::move(previous)); });
}

// The same for the program's own modal dialogs, answered with Rejected; a
// dialog without a parent is put below the stage's corner.
void captureDialogs(Stage& stage) {
    auto taken = std::make_shared<bool>(false);
    auto previous = setModalDialogRunner([&stage, taken](QDialog& dialog) {
        if (!*taken) {
            *taken = true;
            if (dialog.parentWidget() == nullptr)
                dialog.move(Stage::kCorner + QPoint(300, 200));
            dialog.show();
            stage.captureNow();
        }
        return int(QDialog::Rejected);
    });
    stage.atEnd([previous]() mutable { setModalDialogRunner(std::move(previous)); });
}

// The first file dialog the scene asks for is Qt's own, as the program
// would show it, read while it waits; every request is answered with no
// file.
void captureFileDialogs(Stage& stage) {
    auto taken = std::make_shared<bool>(false);
    auto previous = setFileDialogAnswerer([&stage, taken](const FileDialogRequest& request) {
        if (*taken)
            return QStringList();
        *taken = true;
        const std::unique_ptr<QFileDialog> dialog = sceneFileDialog(stage, request);
        dialog->show();
        stage.captureNow();
        return QStringList();
    });
    stage.atEnd([previous]() mutable { setFileDialogAnswerer(std::move(previous)); });
}

// A window in the states of the path asks its question while its boxes are
// captured.
Scene boxScene(const char* name, const char* what, std::vector<int> path,
               std::function<void(TSDocumentQt&)> ask) {
    return {name, what, QSize(), [path, ask](Stage& s) {
                captureBoxes(s);
                if (TSDocumentQt* window = documentIn(s, path))
                    ask(*window);
            }};
}

// The preference AcceptFolder holds the value until the stage ends.
void setAcceptFolder(Stage& stage, const QString& folder) {
    const ustring previous = TSPreferences::read(ustring("AcceptFolder"));
    TSPreferences::instance().setValue(ustring("AcceptFolder"), ustring(folder.toStdString()));
    stage.atEnd(
        [previous] { TSPreferences::instance().setValue(ustring("AcceptFolder"), previous); });
}

// The configuration value SUPPORTS_ON_HOLD holds the text until the stage
// ends (empty: unset).
void setSupportsOnHold(Stage& stage, const char* value) {
    setConfigValue(ustring("SUPPORTS_ON_HOLD"), ustring(value));
    stage.atEnd([] { setConfigValue(ustring("SUPPORTS_ON_HOLD"), ustring()); });
}

// The accept-as dialog for the name "Ad_<PAGE>.pdf" with an Accept folder
// of its own (no accept-paths file: the popup lists the Accept folder and
// the choice of another).
AMAcceptAsDialog* showAcceptAs(Stage& stage, bool sending, bool forcedOnHold,
                               bool anyCharacter = false) {
    auto folder = std::make_shared<QTemporaryDir>();
    QDir(folder->path()).mkpath(QStringLiteral("Accepted"));
    setAcceptFolder(stage, folder->path() + QStringLiteral("/Accepted"));
    AMAcceptAsDialog::forgetAcceptPaths();
    stage.atEnd([folder] { AMAcceptAsDialog::forgetAcceptPaths(); });
    auto* dialog = new AMAcceptAsDialog(nullptr, ustring("Ad_<PAGE>.pdf"), sending, true,
                                        forcedOnHold, 200, anyCharacter);
    stage.keepWidget(dialog);
    dialog->show();
    return dialog;
}

// The send-as dialog with SUPPORTS_ON_HOLD set to the value.
Scene sendAsScene(const char* name, const char* what, const char* supportsOnHold,
                  bool forcedOnHold) {
    return {name, what, QSize(), [supportsOnHold, forcedOnHold](Stage& s) {
                setSupportsOnHold(s, supportsOnHold);
                showAcceptAs(s, true, forcedOnHold);
            }};
}

// A job whose body runs until its gate opens.
class GateJob : public TSAsyncJob {
  public:
    GateJob(Completion completion, std::shared_ptr<std::atomic<bool>> gate)
        : TSAsyncJob(std::move(completion)), mGate(std::move(gate)) {}
    std::atomic<bool> started{false};
    std::atomic<bool> bodyDone{false};

  protected:
    void do_run() override {
        started = true;
        for (int i = 0; i < 60000 && !mGate->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bodyDone = true;
    }

  private:
    std::shared_ptr<std::atomic<bool>> mGate;
};

// A check running on a dispatcher of the scene's own, cancelled: the window
// says "Cancelling" until the body ends, which it does after the picture.
void showCancelling(Stage& stage) {
    auto gate = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<JobDispatcher> dispatcher;
    if (currentJobDispatcher() == nullptr)
        dispatcher = std::make_shared<JobDispatcher>(1);
    TSDocumentQt* window = documentIn(stage, {4, 9});
    auto job = std::make_shared<GateJob>(
        window != nullptr ? window->document()->completionFor(
                                [](TSDocument& d, TSAsyncJob* j) { d.onCheckFinished(j); })
                          : TSAsyncJob::Completion(),
        gate);
    stage.atEnd([gate, dispatcher, job]() mutable {
        gate->store(true);
        runEvents(5000, [&job] {
            if (JobDispatcher* current = currentJobDispatcher())
                current->process_completions();
            return job->bodyDone.load() && job->ended();
        });
        job.reset();
        dispatcher.reset();
    });
    if (window == nullptr || currentJobDispatcher() == nullptr)
        return;
    window->runJob(job);
    runEvents(5000, [&job] { return job->started.load(); });
    if (QPushButton* cancel = window->buttonOfKind(docwindow::kCancelButton))
        cancel->click();
}

// A hard proof of a file that has gone: the box says why it failed.
void showProofFailed(Stage& stage) {
    auto output = std::make_shared<QTemporaryDir>();
    TSDocumentQt::setProofOutputFolder(output->path());
    TSDocumentQt::PrintDialogMaker previous =
        TSDocumentQt::setPrintDialogMaker([]() -> std::unique_ptr<printServiceUtils::PrintDialog> {
            return std::make_unique<printServiceUtils::FixedPrintDialog>();
        });
    stage.atEnd([output, previous]() mutable {
        TSDocumentQt::setPrintDialogMaker(std::move(previous));
        TSDocumentQt::setProofOutputFolder(QString());
    });
    captureBoxes(stage);
    TSDocumentQt* window = documentIn(stage, {4, 9, 14});
    if (window == nullptr)
        return;
    window->document()->mediaFile =
        UFileSpecCore(ustring(output->filePath(QStringLiteral("Advert.pdf")).toStdString()));
    window->on_proofButton_clicked();
}

// The desktop program's document windows over a resources folder without
// TSDocument.ui: the file does not open and the box says why.
void showCannotOpen(Stage& stage) {
    auto resources = std::make_shared<QTemporaryDir>();
    const QString previousFolder = uiResourcesFolder();
    setUiResourcesFolder(resources->path());
    DocumentViewFactory previous = setDocumentViewFactory(nullptr);
    installDocumentWindows();
    stage.atEnd([resources, previousFolder, previous]() mutable {
        setDocumentViewFactory(std::move(previous));
        setUiResourcesFolder(previousFolder);
    });
    auto* document = new TSDocument(nullptr);
    if (document->view == nullptr)
        delete document;
    // The box is shown from the event loop; it goes with the scene's other
    // windows.
    runEvents(300);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible())
            widget->move(Stage::kCorner);
}

std::vector<Scene> documentBoxScenes() {
    return {
        boxScene("document-replace-accepted", "document window: the accepted file exists",
                 {4, 9, 15}, [](TSDocumentQt& w) { w.askReplaceAccepted(); }),
        boxScene("document-export-wrong-size", "document window: the layout's size is wrong", {2},
                 [](TSDocumentQt& w) { w.askExportWrongSize(); }),
        boxScene("document-destination-groups", "document window: 3 destination groups", {4},
                 [](TSDocumentQt& w) { w.reportDestinationGroups(3); }),
        {"document-retry-upload-ok", "document window: upload failed, no retry", QSize(),
         [](Stage& s) {
             if (TSDocumentQt* window = documentIn(s, {4, 9, 15}))
                 window->askRetryUpload(ustring("The file is larger than the page store takes."),
                                        false);
         }},
        {"document-choose-accept-folder", "document window: no Accept folder, Choose a folder...",
         QSize(),
         [](Stage& s) {
             setAcceptFolder(s, QStringLiteral("/nowhere/Accepted"));
             captureBoxes(s);
             if (TSDocumentQt* window = documentIn(s, {4, 9, 15})) {
                 UFileSpecCore folder;
                 window->chooseAcceptFolder(folder);
             }
         }},
        {"document-page-split", "document window: multi-page file, split before sending", QSize(),
         [](Stage& s) {
             resetAlertsShownOnce();
             s.atEnd([] { resetAlertsShownOnce(); });
             documentscenes::useSendingUser(s, true);
             captureBoxes(s);
             if (TSDocumentQt* window = documentIn(s, {4, 9, 15}))
                 window->warnPageSplit();
         }},
        {"document-file-sent", "document window: file has been sent", QSize(),
         [](Stage& s) {
             resetAlertsShownOnce();
             s.atEnd([] { resetAlertsShownOnce(); });
             captureBoxes(s);
             if (TSDocumentQt* window = documentIn(s, {4, 9, 15}))
                 window->notifyFileSent();
         }},
        {"document-left-on-hold", "document window: file has been left on hold", QSize(),
         [](Stage& s) {
             resetAlertsShownOnce();
             s.atEnd([] { resetAlertsShownOnce(); });
             captureBoxes(s);
             if (TSDocumentQt* window = documentIn(s, {4, 9, 15}))
                 window->notifyLeftOnHold();
         }},
        {"document-test-case-name", "document window: the QA test case name", QSize(),
         [](Stage& s) {
             const bool previous = isQAMode();
             setQAMode(true);
             s.atEnd([previous] { setQAMode(previous); });
             captureDialogs(s);
             if (TSDocumentQt* window = documentIn(s, {4, 9, 10})) {
                 ustring name;
                 window->askTestCaseName(name);
             }
         }},
        {"document-password", "document window: the document's password", QSize(),
         [](Stage& s) {
             if (TSDocumentQt* window = documentIn(s, {4, 9, 13}))
                 window->askDocumentPassword();
         }},
        {"document-proof-failed", "document window: the hard proof failed", QSize(),
         [](Stage& s) { showProofFailed(s); }},
        {"document-save-report", "document window: the report's file dialog", QSize(),
         [](Stage& s) {
             captureFileDialogs(s);
             TSDocumentQt* window = documentIn(s, {4, 9, 15});
             if (window == nullptr)
                 return;
             // The dialog is asked for from the event loop and read there.
             window->saveReport();
             runEvents(5000, [window] { return !window->modalBoxIsOpen(); });
         }},
        {"document-use-ticket-dialog", "document window, 5: choosing the PDF for the ticket",
         QSize(),
         [](Stage& s) {
             captureBoxes(s);
             captureFileDialogs(s);
             if (TSDocumentQt* window = documentIn(s, {5}))
                 window->on_useTicket_clicked();
         }},
        {"document-accept-folder-dialog", "document window: choosing the Accept folder", QSize(),
         [](Stage& s) {
             setAcceptFolder(s, QStringLiteral("/nowhere/Accepted"));
             // The box is answered with "Choose a folder...".
             auto previous = setMessageBoxAnswerer([](QMessageBox& box) {
                 for (QAbstractButton* button : box.buttons())
                     if (box.buttonRole(button) == QMessageBox::AcceptRole)
                         button->click();
                 return 0;
             });
             s.atEnd([previous]() mutable { setMessageBoxAnswerer(std::move(previous)); });
             captureFileDialogs(s);
             if (TSDocumentQt* window = documentIn(s, {4, 9, 15})) {
                 UFileSpecCore folder;
                 window->chooseAcceptFolder(folder);
             }
         }},
        {"document-9-progress", "document window, 9: checking, page 3 of 10", QSize(),
         [](Stage& s) {
             if (TSDocumentQt* window = documentIn(s, {4, 9}))
                 emit window->job_progress_fromThread(3, 10);
         }},
        {"document-cancelling", "document window, 9: Cancelling", QSize(),
         [](Stage& s) { showCancelling(s); }},
        {"document-cannot-open", "document window: the form cannot be loaded", QSize(),
         [](Stage& s) { showCannotOpen(s); }},
        // The send-as dialog's buttons by SUPPORTS_ON_HOLD and forced on
        // hold, the default by the user's last choice.
        sendAsScene("send-as-on-hold-off", "send-as dialog, on hold off: Send only", "0", false),
        sendAsScene("send-as-forced-on-hold-off", "send-as dialog, on hold off, forced: Send only",
                    "0", true),
        sendAsScene("send-as-on-hold-on", "send-as dialog, on hold on: Send default, Upload", "1",
                    false),
        sendAsScene("send-as-forced-on-hold-on", "send-as dialog, on hold on, forced: Upload only",
                    "1", true),
        {"send-as-upload-default", "send-as dialog: Upload the default after an upload", QSize(),
         [](Stage& s) {
             // The user's values need a settings key (in the tool's own
             // settings folder).
             if (UserSettings::key_path().empty()) {
                 UserSettings::set_identity(ustring("corvalen"), ustring("tessarin-screens"));
                 s.atEnd([] { UserSettings::clear_identity(); });
             }
             UserSettings().set_bool(ustring("sendIsDefault"), false);
             s.atEnd([] { UserSettings().remove(ustring("sendIsDefault")); });
             showAcceptAs(s, true, false);
         }},
        {"accept-as-any-character", "accept-as dialog: any character allowed", QSize(),
         [](Stage& s) { showAcceptAs(s, false, false, true); }},
        {"accept-as-folder-vanished", "accept-as dialog: the chosen folder has gone", QSize(),
         [](Stage& s) {
             captureBoxes(s);
             auto previous = setModalDialogRunner([](QDialog& dialog) {
                 dialog.move(Stage::kCorner);
                 dialog.show();
                 return int(QDialog::Accepted);
             });
             s.atEnd([previous]() mutable { setModalDialogRunner(std::move(previous)); });
             auto folder = std::make_shared<QTemporaryDir>();
             setAcceptFolder(s, folder->path() + QStringLiteral("/Gone"));
             AMAcceptAsDialog::forgetAcceptPaths();
             s.atEnd([folder] { AMAcceptAsDialog::forgetAcceptPaths(); });
             ustring name("Ad_<PAGE>.pdf");
             UFileSpecCore chosen;
             bool notOnHold = true;
             AMAcceptAsDialog::run(nullptr, name, chosen, false, true, false, &notOnHold, 200,
                                   false);
         }},
    };
}

SceneRegistration reg(&documentBoxScenes);

} // namespace

#endif // TS_SCREENS_DOCUMENT_WINDOW
