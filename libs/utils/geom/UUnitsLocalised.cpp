/*
 * Joins number texts with unit names looked up in a string table, keyed by the unit's table name.
 */
#include "utils/geom/UUnitsLocalised.h"

#include "utils/string/StringTable.h"

namespace {

ustring short_name_of(const UUnits& units) {
    return ustring_load(units.name(), ustring("UnitNamesShort"));
}

} // namespace

UUnitsLocalised::~UUnitsLocalised() = default;

ustring UUnitsLocalised::short_name() const {
    return short_name_of(*this);
}

// Not virtual: a call through a UUnits reference, like rounded_in_unit, gets the bare number.
ustring UUnitsLocalised::to_text(double points) const {
    return UUnits::to_text(points) + short_name();
}

bool UUnits::formatWithShortName(ustring& text, double points) const {
    ustring number;
    const bool nonZero = number.assign_double(from_points(points), decimals());
    text = number + short_name_of(*this);
    return nonZero;
}
