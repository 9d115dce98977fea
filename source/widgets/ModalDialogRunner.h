// Runs the program's own modal dialogs (accept-as, page range): exec, or an
// installed runner. Tests and tools install one so that no dialog waits for
// a person; it gets the built dialog and returns what exec would.
#pragma once

#include <functional>

class QDialog;

using ModalDialogRunner = std::function<int(QDialog& dialog)>;
// Installs the runner (null restores exec) and returns the previous one.
ModalDialogRunner setModalDialogRunner(ModalDialogRunner runner);
// The dialog's exec, or the installed runner's answer.
int runModalDialog(QDialog& dialog);
