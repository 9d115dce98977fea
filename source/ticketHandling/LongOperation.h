// The long-operation dialog as the ticket code sees it: work runs on a
// worker thread while the caller waits; a progress dialog with a Cancel
// button shows when the work outlasts a grace time. The GUI installs its
// dialog as the runner; without one the headless runner waits for the work.
#pragma once

#include "utils/string/ustring.h"

#include <functional>

namespace LOOMTDialog {
using Action = std::function<void()>;
// Returns false when the user cancelled, else true (also when the work
// threw: exceptions of the work are dropped). The worker has ended when it
// returns.
using Runner = std::function<bool(const Action& work, const Action& cancel, const ustring& label,
                                  int graceSeconds)>;

bool run(const Action& work, const Action& cancel, const ustring& label, int graceSeconds);
// Replaces the runner (null restores the headless one).
void setRunner(Runner runner);
} // namespace LOOMTDialog
