// Length and angle conversions, one function per arithmetic form so that results stay bit for bit.
#pragma once

namespace System::Units {

inline constexpr double bohrRadiusInMetres = 5.29177210903e-11;
inline constexpr double bohrPerAngstromFactor = 1.8897261246257702;
inline constexpr double angstromPerBohr = 0.529177210903;
inline constexpr double radiansPerDegree = 0.017453292519943295;
inline constexpr double degreesPerRadian = 57.29577951308232;

// Ångström to bohr through metres: x · 1e-10 / a0.
constexpr double angstromToBohr(double length) noexcept { return length * 1e-10 / bohrRadiusInMetres; }
// Ångström to bohr by the precomputed ratio (1e-10 / a0).
constexpr double angstromToBohrByRatio(double length) noexcept { return length * (1e-10 / bohrRadiusInMetres); }
// Ångström to bohr by the single factor 1.8897261246257702.
constexpr double angstromToBohrByFactor(double length) noexcept { return length * bohrPerAngstromFactor; }
// Bohr to ångström by the factor 0.529177210903.
constexpr double bohrToAngstrom(double length) noexcept { return length * angstromPerBohr; }
// Bohr to ångström by division by 1.8897261246257702.
constexpr double bohrToAngstromByFactor(double length) noexcept { return length / bohrPerAngstromFactor; }
constexpr double degreesToRadians(double angle) noexcept { return angle * radiansPerDegree; }
constexpr double radiansToDegrees(double angle) noexcept { return angle * degreesPerRadian; }

}  // namespace System::Units
