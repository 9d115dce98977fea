// The document window's scenes share one stage: a new document with its
// window, put through the states of a path as its jobs would (no job runs).
#pragma once

#ifdef TS_SCREENS_DOCUMENT_WINDOW

#include <vector>

class Stage;
class TSDocumentQt;

namespace documentscenes {

// A new document with its window, 1100 x 760, through the states of the
// path, on the tab of that kind when it has one (0: the one the last state
// chose). With fixReport the document has a fixed file, so that the fix's
// states keep the "Optimised" tab. Null when the form cannot be loaded.
TSDocumentQt* documentIn(Stage& stage, const std::vector<int>& path, bool fixReport, int tab = 0);

// The windows of the scenes that follow take the service user for one who
// sends (or accepts) until the stage ends.
void useSendingUser(Stage& stage, bool sending);

} // namespace documentscenes

#endif // TS_SCREENS_DOCUMENT_WINDOW
