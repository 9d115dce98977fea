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
class BDocumentStructure;
class LPdfPDFDoc;
class PDFPreflight;
class umessage;

// inInspect and inInspectChecker, when given, see the run's analysis state
// and its checks object (with the problem list) once the checks ran (tests
// and tools).
bool RunPreflight(PDFPreflight& ioEngine, LPdfPDFDoc& ioDoc, umessage& ioReport, bool inInitialRun,
                  const std::function<void(const BDocumentStructure&)>& inInspect = {},
                  const std::function<void(const AJobChecker&)>& inInspectChecker = {});
