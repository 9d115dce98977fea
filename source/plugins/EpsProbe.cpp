/*
 * Adds the base knowables, runs the parser over stream and item, and tests the creator only after
 * parsing.
 */
#include "plugins/FillPluginReport.h"

#include "plugins/PlacedItemFields.h"

using namespace placeditem;

namespace FillPluginReport {

void probeEps(std::istream& in, umessage& item) {
    addKnowables(item, 21);
    BPlacedEPSParser parser(in, item);
    parser.parse();
    if (item.string_value("creator") == "Photoshop")
        addKnowables(item, 2);
}

} // namespace FillPluginReport
