// The document window's scenes share one stage: a new document with its
// window, put through the states of a path as its jobs would, with the
// reports, profile and files of the sample run the path stands for
// (SampleRuns.h). No job runs in a scene.
#pragma once

#ifdef TS_SCREENS_DOCUMENT_WINDOW

#include <QString>

#include <vector>

class Stage;
class TSDocument;
class TSDocumentQt;

namespace documentscenes {

// A new document with its window, 1100 x 760, through the states of the
// path, on the tab of that kind when it has one (0: the one the last state
// chose). The path decides the run: a conversion (6, 7, 8) the refused
// PostScript export; faults (12) the faulty ad; an engine error (13) the
// damaged ad, or after a fix the ad cut short before its fix; a soft proof
// (14) the soft-proof settings; a fix (10, 11) the sample ad; ready (15 to
// 18) without a fix the optimised ad. A layout's details (1, 2) and a
// ticket alone (5) have a stand-in ticket. Null when the form cannot be
// loaded or the runs are missing. The stage fails when the window does not
// show what its state must: the preview of a file that can be drawn on an
// inspector tab, a problem list that is not empty where a report is shown.
TSDocumentQt* documentIn(Stage& stage, const std::vector<int>& path, int tab = 0);

// Puts a document whose window is shown through the states of the path as
// documentIn does (the desktop program's own documents). False, with the
// reason, when the runs are missing or the window does not show what it
// must.
bool replay(TSDocument& document, const std::vector<int>& path, int tab, QString& failure);

// The windows of the scenes that follow take the service user for one who
// sends (or accepts) until the stage ends.
void useSendingUser(Stage& stage, bool sending);

} // namespace documentscenes

#endif // TS_SCREENS_DOCUMENT_WINDOW
