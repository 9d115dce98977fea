/*
 * Passes a modal dialog to the one installed runner, or to exec while that slot is empty, as it is
 * at the start.
 */
#include "widgets/ModalDialogRunner.h"

#include <QDialog>

#include <utility>

namespace {
ModalDialogRunner& installedRunner() {
    static ModalDialogRunner runner;
    return runner;
}
} // namespace

ModalDialogRunner setModalDialogRunner(ModalDialogRunner runner) {
    return std::exchange(installedRunner(), std::move(runner));
}

int runModalDialog(QDialog& dialog) {
    if (const ModalDialogRunner& runner = installedRunner())
        return runner(dialog);
    return dialog.exec();
}
