// Facts about a job for the document window and the engine's reports: the
// label runs of a layout export, the texts of user fields on the proof
// header page, and whether a layout page has the ticket's size.
#pragma once

#include "Output/PageRanges.h"
#include "utils/geom/Rect2D.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <vector>

class PluginData;
class UDateTime;

// One run of consecutive page labels as a report's "pageLabels" holds it.
struct PageLabelRun {
    int startPage = 0; // label number of the run's first page
    int pageCount = 0;
    ustring prefix;
    ustring style;
};

// The style name of a label range's style character: '1' "decimal0", '2'
// "decimal00", '3' "decimal000", 'A' "upperLetters", 'R' "upperRoman", 'a'
// "lowerLetters", 'r' "lowerRoman", anything else "decimal".
const char* pageLabelStyleName(int styleCharacter);

// The label runs of the exported pages. Label ranges cover pages 1, 2, ...
// in order; a range with no pages (count 0 or below) holds none. Each
// exported range yields one run per label range it crosses; a page that no
// label range holds ends that exported range's runs. Page sums are 64-bit;
// label numbers and counts beyond int are clamped.
std::vector<PageLabelRun> pageLabelRuns(const BPageRangeList& labels,
                                        const BPageRangeAbsoluteList& exported);

// Replaces the report's "pageLabels" by the runs, one message each.
void writePageLabelRuns(const std::vector<PageLabelRun>& runs, umessage& report);

// The proof text of a user field by its first "format": "\DATE" shows the
// first "value" as a date (empty when it does not parse), "\DATE*" every
// comma-separated date of it that parses, joined with ", "; any other
// format the first "value" as it is. now names nearby days.
ustring userFieldProofText(const umessage& field, const UDateTime& now);

// Whether a layout page of width x height with the bleeds bleedH, bleedV
// (points) has the ticket's trim and bleed size, within kLayoutSizeTolerance.
// A selection-based export's size includes the bleed; otherwise it is the
// trim size. A ticket without a size (any side 0) always matches.
inline constexpr double kLayoutSizeTolerance = 0.02; // points
bool layoutSizeMatches(const tsu::Rect2D& trim, const tsu::Rect2D& bleed, const PluginData& layout);
