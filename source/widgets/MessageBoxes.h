#pragma once

#include "utils/string/ustring.h"

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Modal message boxes over QMessageBox. The texts come already translated.
// `buttons` is a mask of QMessageBox::StandardButton bits (Ok up to
// RestoreDefaults); `defaultButton` is one of them, or 0 to make the first
// button of the accept role the default. Every box gives its buttons
// Ctrl+<first character> shortcuts unless two buttons' texts begin alike.
// The result is the pressed standard button (Cancel when the box was
// closed with -1, NoButton when no button was pressed).
int showMessageBox(QMessageBox::Icon icon, QWidget* parent, const ustring& title,
                   const ustring& text, int buttons, int defaultButton = 0);
int showCriticalMessage(QWidget* parent, const ustring& title, const ustring& text, int buttons,
                        int defaultButton = 0);
int showInformationMessage(QWidget* parent, const ustring& title, const ustring& text, int buttons,
                           int defaultButton = 0);

// An application-modal critical box with Ok that is shown without waiting;
// it deletes itself when closed and then calls `done` (when given) with the
// box's result.
void showCriticalMessageLater(QWidget* parent, std::function<void(int)> done, const QString& text,
                              const QString& informativeText);

// ---- running the modal boxes -------------------------------------------------

// What runs a built box in place of QMessageBox::exec: it gets the box with
// its buttons, default, shortcuts (and an alert's check box) and returns what
// exec would (the pressed button follows from box.clickedButton()). Tests and
// tools install one so that no box waits for a person.
using MessageBoxAnswerer = std::function<int(QMessageBox& box)>;
// Installs the answerer (null restores exec) and returns the previous one.
MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer);

// The shared steps of the modal boxes, for the alerts.
namespace messagebox {
// Adds the mask's standard buttons in bit order, sets the default and the
// shortcuts as described above.
void addButtons(QMessageBox& box, int buttons, int defaultButton);
// Runs the box (exec, or the installed answerer) and returns its result.
int run(QMessageBox& box);
} // namespace messagebox
