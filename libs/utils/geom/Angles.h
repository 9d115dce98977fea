// Angle constants of the plane geometry. They are the correctly rounded
// doubles of acos(-1), asin(1) and atan(1), written as literals so that they
// are usable in constant expressions and in other static initialisers.
#pragma once

namespace tsu {

inline constexpr double kPi = 3.141592653589793238462643383279502884;
inline constexpr double kHalfPi = kPi / 2.0;
inline constexpr double kQuarterPi = kPi / 4.0;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr double kRadiansPerDegree = kTwoPi / 360.0;
inline constexpr double kDegreesPerRadian = 360.0 / kTwoPi;

} // namespace tsu
