// Measurement units of the user interface. Lengths are held in PDF points
// (1/72 inch) everywhere and converted to the user's unit only for display
// and input.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>

class UUnits {
  public:
    enum Unit : int32_t {
        kInches = 0,
        kCentimetres = 1,
        kMillimetres = 2,
        kPicas = 3,
        kPoints = 4,
        kAgates = 5,
        kCiceros = 6,
    };
    static constexpr int32_t kUnitCount = 7;
    static constexpr int32_t kDefaultUnit = kMillimetres;

    // The first table name equal to the text ignoring case; millimetres when none is.
    explicit UUnits(const ustring& unit_name);
    // An index outside the table is taken as millimetres.
    explicit UUnits(int32_t unit_index);
    virtual ~UUnits();

    void set_unit(int32_t unit_index);
    int32_t unit() const { return m_unit; }
    ustring name() const;
    static ustring default_unit_name();

    double points_per_unit() const;
    // Decimals shown for the unit: 3 for inches, cm, picas and ciceros, else 2.
    int32_t decimals() const;

    double to_points(double value) const { return value * points_per_unit(); }
    double from_points(double points) const { return points / points_per_unit(); }
    // The value in the unit with the unit's decimals, without trailing zeros.
    ustring to_text(double points) const;
    // The value in the unit exactly as to_text shows it.
    double rounded_in_unit(double points) const;
    // Fills text with the number and the localised short name of the unit;
    // false when the number shows as 0.
    bool formatWithShortName(ustring& text, double points) const;

  private:
    int32_t m_unit = kDefaultUnit;
};

// Rounds half up to the given number of decimals: 1.25 -> 1.3 with one decimal.
double round_to_decimals(double value, int32_t decimals);
