#pragma once

#include "utils/string/ustring.h"

#include <functional>

// Runs work that must end before the GUI goes on, on a worker thread, while
// the GUI thread keeps serving events: during the grace time (seconds)
// timers, paints and posted events run but user input waits; after it an
// application-modal progress window shows the label and, when `cancel` is
// given, a Cancel button. The wait sleeps until an event arrives; the end of
// the work wakes it. Cancel greys the button, calls `cancel` and interrupts
// the worker (at its Boost interruption points); events keep flowing until
// the work has stopped, and the result is then false. Otherwise true, also
// when the work threw: the exception is logged and its text (or "Unknown
// exception") goes to *failure when given, else *failure is emptied.
// Called off the GUI thread (or without an application object) the work
// runs on the calling thread with nothing shown.
bool runLongOperationDialog(const std::function<void()>& work, const std::function<void()>& cancel,
                            const ustring& label, int graceSeconds, ustring* failure = nullptr);

// The same with a Cancel button that only interrupts the worker when
// `cancellable` is true, and none otherwise.
bool runLongOperation(const std::function<void()>& work, const ustring& label, bool cancellable,
                      int graceSeconds, ustring* failure = nullptr);

// Makes the dialog the runner of LOOMTDialog::run (ticketHandling), so that
// the ticket and synchronisation code wait through it.
void installLongOperationDialog();
