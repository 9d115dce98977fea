// The problem and verdict parts of the check report, written from the run's
// problem list at the end of a check run: "problems" (one entry per record
// that has no group header, in list order) and "checkReport" with the
// verdict. WriteFixReport (AJobChecker.h) adds "fix_info" from the checks
// object and calls both.
#pragma once

#include "Checks/ProblemList.h"
#include "utils/record/umessage.h"

// "problems": absent when the list has no record.
void WriteProblemsReport(const ProblemList& inProblems, umessage& ioReport);

// "checkReport" with hasFaults, needFixes, needSoftProof and forceOnHold,
// replacing an earlier one.
void WriteVerdictReport(const ProblemList& inProblems, bool inForceOnHold, umessage& ioReport);
