/*
 * Turns setting texts into values by exact comparison with three accepted spellings per value;
 * nothing is trimmed or case-folded.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceSettings.hpp"

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

// Unknown text throws instead of counting as off, so a spelling such as "oN" cannot silently
// switch output off.
bool toNecessity(const std::type_info& reader, std::string_view text) {
    if (text == "ON" || text == "On" || text == "on") {
        return true;
    }
    if (text == "OFF" || text == "Off" || text == "off") {
        return false;
    }
    throw System::ExceptionServices::ArgumentOutOfRangeException(reader, "toNecessity",
                                                                 "Invalid argument description for necessity.");
}

// Unknown text is left for the caller to judge. destination is assigned just before a true return,
// so a default set beforehand survives a failed read.
bool toChemicalBondingCriterion(std::string_view text, ChemicalBondingCriterion& destination) {
    if (text == "Voronoi_Polyhedra" || text == "Voronoi_polyhedra" || text == "voronoi_polyhedra") {
        destination = ChemicalBondingCriterion::voronoiPolyhedra;
        return true;
    }
    if (text == "Atomic_Radius" || text == "Atomic_radius" || text == "atomic_radius") {
        destination = ChemicalBondingCriterion::atomicRadius;
        return true;
    }
    return false;
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
