// The sample ad checked and optimised for real, once per screens run. One
// process of the desktop program (tessarin-screens --desktop sample-runs
// FOLDER) opens the sample ad and its variants with the sample ticket and
// the PDF/X-1a ad settings, runs their checks, fixes and one PostScript
// conversion as the document window's buttons would, and writes what each
// document ended with into FOLDER. The document scenes then put their
// windows through the states of their paths with those reports, profiles
// and files: no scene checks anything itself.
#pragma once

#ifdef TS_SCREENS_DOCUMENT_WINDOW

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <QString>

#include <memory>

class PluginData;

namespace samples {

enum class Run {
    Sample,            // sample-ad.pdf: needs fixes, then optimised: ready
    Optimised,         // the sample's optimised file, checked: ready
    Faulty,            // sample-ad-faulty.pdf (a 60 ppi photo): faults, also after a fix
    Damaged,           // sample-ad-damaged.pdf (cut short): the engine gives up
    ChangedBeforeFix,  // the sample, cut short on disk after its check: the fix fails
    SoftProof,         // the optimised file under settings that want a soft proof
    SoftProofFixed,    // the sample under those settings, optimised: a soft proof
    RefusedPostScript, // a layout's PostScript export that Ghostscript refuses
};

// What one document ended with.
struct Result {
    UFileSpecCore input;        // the file checked (or converted)
    WTicketT ticket;            // the ticket the check ran with
    WEffectiveProfileT profile; // its effective profile
    umessage check;             // the check's report (the conversion's for the PostScript)
    umessage fix;               // the fix's report, its "fixedMedia" the copy below
    UFileSpecCore fixed;        // the optimised file, empty without a fix
    int checkState = 0;         // the state the check (or conversion) ended in
    int fixState = 0;           // the state the fix ended in, 0 without one
};

// The name of the desktop process's "scene" that makes the runs.
inline constexpr const char* kProcessScene = "sample-runs";

// In the desktop program's process of kProcessScene: makes every run and
// writes them into the folder. 0 when each document ended in the state it
// must; otherwise a line on stderr per surprise and 1.
int makeRuns(const QString& folder);

// The run of this screens run. The first call in the screens process
// starts the desktop process that makes the runs and waits for it; a
// desktop scene's process reads the folder its parent names (in the
// environment). Null, with the reason on stderr once, when there are none.
const Result* result(Run run);

// The layout session of the refused PostScript export: its file, folder and
// names.
PluginData refusedExport(const UFileSpecCore& file);

} // namespace samples

#endif // TS_SCREENS_DOCUMENT_WINDOW
