// The fix run: the fixes of the previous check applied to an open
// document, and the printer marks added or removed after them.
#pragma once

#include "utils/string/ustring.h"

#include <string>
#include <vector>

class LPdfPDFDoc;
class PDFPreflight;
class umessage;

// True when the previous report holds a "Transparency" problem with at
// least one "fix" value (the first such problem decides).
bool TransparencyToFix(const umessage* inProfile);

// The fixer's passes in their order, then the printer marks: added when
// the job's marks have a size and either the earlier check found marks of
// an earlier run or "PrinterMarksNotSet" is to be fixed; removed from every
// page when there is no size and "PrinterMarksDetected" is to be fixed. A
// page whose content was cut at the decoded-size limit stays as it is and
// the marks fail for that page alone: the other pages get theirs.
// inJobName is what the marks print. True when every fix was completed;
// otherwise outUnfinished (when given) receives one line per fix that
// failed, "FIX: MESSAGE", and the fixed file is still written.
bool ApplyFixes(PDFPreflight& ioEngine, LPdfPDFDoc& ioDoc, const ustring& inJobName,
                std::vector<std::string>* outUnfinished = nullptr);

// The report field of the fix report that lists, as warnings, the fixes
// that could not be completed.
inline constexpr const char* kFixWarningsField = "fix_warnings";
