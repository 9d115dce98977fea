// The fix run: the fixes of the previous check applied to an open
// document, and the printer marks added or removed after them.
#pragma once

#include "utils/string/ustring.h"

class LPdfPDFDoc;
class PDFPreflight;
class umessage;

// True when the previous report holds a "Transparency" problem with at
// least one "fix" value (the first such problem decides).
bool TransparencyToFix(const umessage* inProfile);

// The fixer's passes in their order, then the printer marks: added when
// the job's marks have a size and either the earlier check found marks of
// an earlier run or "PrinterMarksNotSet" is to be fixed; removed from every
// page when there is no size and "PrinterMarksDetected" is to be fixed.
// inJobName is what the marks print. Always true.
bool ApplyFixes(PDFPreflight& ioEngine, LPdfPDFDoc& ioDoc, const ustring& inJobName);
