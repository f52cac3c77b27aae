// Setting texts that several services read the same way: the output switch and the bonding criterion.
#pragma once

#include <cstdint>
#include <string_view>
#include <typeinfo>

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

// "ON", "On", "on" give true; "OFF", "Off", "off" false; any other text throws
// ArgumentOutOfRangeException naming the reading object's class.
bool toNecessity(const std::type_info& reader, std::string_view text);
template <typename Reader>
bool toNecessity(const Reader& reader, std::string_view text) {
    return toNecessity(typeid(reader), text);
}

enum class ChemicalBondingCriterion : std::int32_t {
    voronoiPolyhedra = 0,
    atomicRadius = 1,
};

// "Voronoi_Polyhedra", "Voronoi_polyhedra", "voronoi_polyhedra" give voronoiPolyhedra; "Atomic_Radius",
// "Atomic_radius", "atomic_radius" give atomicRadius; any other text returns false, destination unchanged.
bool toChemicalBondingCriterion(std::string_view text, ChemicalBondingCriterion& destination);

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
