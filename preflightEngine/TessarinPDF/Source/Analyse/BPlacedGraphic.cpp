// The accessors of a placed graphic over its copy of the report's entry.
#include "Analyse/BPageItem.h"

ustring BPlacedGraphic::File() const {
    return entry.string_or("file", 0, ustring());
}

ustring BPlacedGraphic::GraphicFormat() const {
    return entry.string_or("gformat", 0, ustring());
}

ustring BPlacedGraphic::ColourSpaceName() const {
    return entry.string_or("CS", 0, ustring());
}

ustring BPlacedGraphic::EpsStyle() const {
    return entry.string_or("epsStyle", 0, ustring());
}

bool BPlacedGraphic::IsPhotoshop() const {
    return entry.string_or("creator", 0, ustring()).lower().contains("photoshop");
}
