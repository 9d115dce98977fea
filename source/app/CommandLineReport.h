// The report of a command-line run: the short line-oriented text that
// scripts parse (REPORT_VERSION=1) or, detailed, the check and fix report
// records in compact JSON. Written from the run's report records only; the
// exit code of the run comes back from the writer, so that a run whose check,
// fix or post-processing failed never reports success.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <iosfwd>

// What the reports of a run say as a whole. The report that counts is the
// fix report when a fix ran, else the check report.
struct CommandLineOutcome {
    bool failed = false;    // an engine failure: "error", "exception", no fixed file
    bool hasFaults = false; // "checkReport/hasFaults" of the report that counts
    ustring failure;        // the failure's text, control bytes made spaces
    int exitCode = 0;       // -1 when failed, else 0
};

CommandLineOutcome commandLineOutcome(const umessage& checkReport, const umessage& fixReport);

// Writes the report of a run to out and answers the run's exit code.
// inputName is the input file's name (with extension, without folder).
// Stream errors are not reported.
int writeReport(std::ostream& out, const umessage& checkReport, const umessage& fixReport,
                const ustring& inputName, bool detailed);

// The problem lines of one report: faults, then warnings, then notes, each
// group by ascending check-key number, one line per key (the last entry of a
// key wins). Entries of other severities are left out.
void writeReportItems(const umessage& report, std::ostream& out);

// The text on one line: CR, LF and every other control byte become spaces,
// so a text from a file cannot start a report line of its own.
ustring oneLineText(const ustring& text);
