// The problem entry of the check report: one record of the problem list as
// the user interface, the command-line report, the fixer and the plug-ins
// read it (severity, sentence, fix, setting origins, the objects it
// concerns), with a group header's items nested under "sub".
#pragma once

#include "Checks/ObjectHolder.h"
#include "Checks/ProblemRecord.h"
#include "utils/record/umessage.h"

#include <map>
#include <vector>

// Items of each group header, in list order.
using ProblemItemMap = std::map<const ProblemRecord*, std::vector<const ProblemRecord*>>;

// "ignore", "note", "warn" or "fault" for severities 1 to 4; null otherwise.
const char* ProblemSeverityWord(int32_t inSeverity);

// Fills ioEntry from inRecord and, for a header, its items under "sub".
// Every object of the record and of its items goes once into ioCollected.
void WriteProblemReport(umessage& ioEntry, const ProblemRecord& inRecord,
                        const ProblemItemMap& inItems, ProblemRecord::ObjectSet& ioCollected);

// The objects of a set in the order a report lists them: by the numbers
// they carry now (the analysis may number an object after a problem took
// it), then by kind; the same in every run.
std::vector<const any_ptr::AbstractPtrHolder*>
ObjectsInReportOrder(const ProblemRecord::ObjectSet& inObjects);

// Appends one "assoc" element naming the held object: its kind ("colour",
// "colourspace", "font", "pageItem") and its number.
void WriteAssocEntry(umessage& ioEntry, const any_ptr::AbstractPtrHolder& inObject);
