// Units with their localised short names ("UnitNamesShort" string table),
// for the ticket editor, the inspector, the check report and the job list.
#pragma once

#include "utils/geom/UUnits.h"

class UUnitsLocalised : public UUnits {
  public:
    explicit UUnitsLocalised(const ustring& unit_name) : UUnits(unit_name) {}
    explicit UUnitsLocalised(int32_t unit_index) : UUnits(unit_index) {}
    ~UUnitsLocalised() override;

    // The unit's short name from the table; the table name when it has none.
    ustring short_name() const;
    // The number text directly followed by the short name; any space
    // belongs to the table's text.
    ustring to_text(double points) const;
};
