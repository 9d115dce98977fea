/*
 * Converts lengths between points and a display unit through one constant table. The constructors
 * and set_unit let only valid indexes into m_unit, so the lookups read the table unchecked. Text
 * output divides by the unit's factor first and then applies its decimals.
 */
#include "utils/geom/UUnits.h"

#include "utils/string/NumberText.h"

#include <cmath>
#include <cstdlib>

namespace {

// Rows are found by position, so their order must match the Unit enum.
struct UnitInfo {
    const char* name;
    double pointsPerUnit;
    int32_t decimals;
};

// A cicero is 4.512 mm.
const UnitInfo kUnits[UUnits::kUnitCount] = {
    {"inches", 72.0, 3},
    {"cm", 72.0 / 2.54, 3},
    {"mm", 72.0 / 25.4, 2},
    {"picas", 12.0, 3},
    {"pt", 1.0, 2},
    {"agates", 72.0 / 14.0, 2},
    {"ciceros", 4.512 * 72.0 / 25.4, 3},
};

int32_t valid_unit(int32_t index) {
    return (index >= 0 && index < UUnits::kUnitCount) ? index : UUnits::kDefaultUnit;
}

} // namespace

UUnits::UUnits(const ustring& unit_name) {
    for (int32_t i = 0; i < kUnitCount; ++i) {
        if (unit_name.compare_nocase(ustring(kUnits[i].name)) == 0) {
            m_unit = i;
            return;
        }
    }
    m_unit = kDefaultUnit;
}

UUnits::UUnits(int32_t unit_index) : m_unit(valid_unit(unit_index)) {}

UUnits::~UUnits() = default;

void UUnits::set_unit(int32_t unit_index) {
    m_unit = valid_unit(unit_index);
}

ustring UUnits::name() const {
    return ustring(kUnits[m_unit].name);
}

ustring UUnits::default_unit_name() {
    return ustring(kUnits[kDefaultUnit].name);
}

double UUnits::points_per_unit() const {
    return kUnits[m_unit].pointsPerUnit;
}

int32_t UUnits::decimals() const {
    return kUnits[m_unit].decimals;
}

ustring UUnits::to_text(double points) const {
    ustring text;
    text.assign_double(from_points(points), decimals());
    return text;
}

// Reading the text back makes the number agree with the display: 100 points are 35.277... mm,
// shown and returned as 35.28.
double UUnits::rounded_in_unit(double points) const {
    return tsu::read_double(to_text(points).c_str());
}

double round_to_decimals(double value, int32_t decimals) {
    const double p = std::pow(10.0, decimals);
    // For positive values the added half turns cutting off the fraction into rounding: 2.344 with
    // two decimals gives 234.9, then 234, then 2.34.
    const double scaled = value * p + 0.5;
    // The integer part is taken in 32 bits; beyond that (or for a NaN) it is
    // taken in double precision instead of overflowing.
    if (scaled > -2147483648.0 && scaled < 2147483648.0)
        return static_cast<int32_t>(scaled) / p;
    return std::trunc(scaled) / p;
}
