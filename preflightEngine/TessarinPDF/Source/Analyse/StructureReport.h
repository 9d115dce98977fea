// The "structure" section of the check report: the document structure's
// colour spaces, colours in use, shadings, fonts and page items, each list
// in the structure's order, with every cross reference written as a
// position in these lists. The page areas the checks mark follow the page
// items in the same list.
//
// Numbers: colour spaces by position; colours with a use count above 0 in
// list order (others are not written and keep their number); page items
// other than transparency-group markers in list order. Shadings and fonts
// carry their positions already. The numbers stay set after the call.
//
// The section is always valid JSON: names from the file are UTF-8 (read as
// Latin-1 where they were not), the record's writer escapes control bytes,
// and no infinite or NaN value is written (a matrix value is clamped to the
// nearest finite double, NaN to 0; a text size or ink weight that is not
// finite is left out). A reference to a record that is not written (an
// unused colour, a parent that left the list) is left out too.
#pragma once

#include <cstddef>
#include <cstdint>

class BDocumentStructure;
class BPageItem;
class umessage;
namespace tsu {
class Matrix2D;
}

// The page areas the checks marked, in their order.
class PageAreaSource {
  public:
    virtual ~PageAreaSource() = default;
    virtual size_t PageAreaCount() const = 0;
    // Each area provides a page index and placements; its number is set by
    // WritePageAreas.
    virtual BPageItem& PageAreaAt(size_t inIndex) = 0;
};

// The "type" a page item of the kind is written with ("txt", "vec", "img",
// "placed"); nullptr for kinds written without one.
const char* ReportTypeName(uint32_t inKind);

// "v": [a b c d tx ty], [a d tx ty] or [tx ty]; nothing for the identity.
void WriteMatrix(const tsu::Matrix2D& inMatrix, umessage& outMessage);

// Numbers the records and appends the section under "structure".
void WriteStructureReport(BDocumentStructure& ioStructure, umessage& ioReport);

// Appends the page areas to the section's "pageItems" (the section is
// created when the report has none), numbering them after the last item.
void WritePageAreas(umessage& ioReport, PageAreaSource& ioAreas);
