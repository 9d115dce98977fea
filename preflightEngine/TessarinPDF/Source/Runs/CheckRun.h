// The check-run driver: the check of an open, unlocked document whose
// effective profile is bound to the engine's settings list. checkFile and
// the re-check of a fix run call it.
//
// In order: the page boxes and the checks object; the first pass (per page
// a thread interruption point, the page's boxes under "pages", the page
// facts); the page-group boxes and the ink-coverage start; the document
// facts and output intents; the second pass walking every page's content
// under the key prefix "pages[i]"; the document-level facts; the checks;
// the structure, page areas and verdict of the report.
//
// Errors of the library and of the analysis pass out; nothing is caught. A
// cancelled job's thread interruption leaves at the next page.
#pragma once

#include <functional>

class AJobChecker;
struct AnalysisOptions;
class BDocumentStructure;
class LPdfPDFDoc;
class PDFPreflight;
class umessage;

// inInspect, when given, sees the run's analysis state once the checks ran
// (tests and tools).
bool RunPreflight(PDFPreflight& ioEngine, LPdfPDFDoc& ioDoc, umessage& ioReport, bool inInitialRun,
                  const std::function<void(const BDocumentStructure&)>& inInspect = {});

// Wall-clock seconds of the parts of one check run: the analysis (page
// boxes, the checks object and the content walk), RunAllChecks, and the
// structure, page areas and verdict of the report.
struct CheckRunTimes {
    double analysis = 0;
    double checks = 0;
    double report = 0;
};

// While it lives, sees the checks object of every check run on its thread
// once the run's report is written, before the object goes, with the run's
// times: how a tool reads the problem list of a run it starts through
// checkFile. With a preparation it also sees the checks object and the
// analysis steps as soon as both are made, before the analysis starts (a
// tool or test may give the checker its separation source or add to a
// step). Observers nest; the innermost one sees the run.
class ScopedCheckRunObserver {
  public:
    using Observer = std::function<void(const AJobChecker&, const CheckRunTimes&)>;
    using Preparation = std::function<void(AJobChecker&, AnalysisOptions&)>;
    explicit ScopedCheckRunObserver(Observer inObserver, Preparation inPreparation = {});
    ~ScopedCheckRunObserver();
    ScopedCheckRunObserver(const ScopedCheckRunObserver&) = delete;
    ScopedCheckRunObserver& operator=(const ScopedCheckRunObserver&) = delete;

    // Calls the innermost observer of this thread, if any.
    static void Notify(const AJobChecker& inChecker, const CheckRunTimes& inTimes);
    // Calls the innermost observer's preparation, if it has one.
    static void Prepare(AJobChecker& ioChecker, AnalysisOptions& ioOptions);

  private:
    Observer mObserver;
    Preparation mPreparation;
    ScopedCheckRunObserver* mOuter;
};
