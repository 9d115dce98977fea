// The reader of legacy comment blocks: the text lines that files of earlier
// releases and PostScript jobs of the same workflow carry ("%ZVN...",
// "%%TS...", "%MVSharedData:"). A block becomes one history entry of the
// form the program records in XMP: version, date, warnings and the ticket
// with its destinations and user fields; the printer-mark size and offset
// are read on their own.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <memory>
#include <vector>

// Classifies one line: its kind (0 for a line that is no legacy line) and
// the fields it yields, appended to ioFields. False for kind 0 only.
bool ReadLegacyComments(const ustring& inLine, unsigned int& outKind,
                        std::vector<ustring>& ioFields);

// The history entry of a block; std::runtime_error "invalid old comments"
// when the lines hold no version.
std::shared_ptr<umessage> ConvertLegacyComments(const std::vector<ustring>& inLines);

// Sets the printer-mark size and offset when the lines hold them.
void ReadLegacyPrinterMarks(const std::vector<ustring>& inLines, double& ioSize, double& ioOffset);

// The destination at the index when its publisher, publication and section
// codes equal the three colon-separated parts of the key; none otherwise.
std::shared_ptr<umessage>
FindLegacyDestination(const std::vector<std::shared_ptr<umessage>>& inDestinations, int64_t inIndex,
                      const ustring& inKey);

// Stores one user-defined ticket value under the destination's
// "userFields", described by the metadata-field descriptions; ids without a
// description and values that end up empty change nothing.
void SetLegacyUserField(umessage& ioDestination, const ustring& inId, const ustring& inValue);
