// Fixed element categories that a super chemical element definition may name.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

#include "RoviVuzarod/Generic/AtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements {

enum class ChemicalElementCategory : std::int32_t {
    Any = 0,
    Metal = 1,
    Alkali_metal = 2,
    Alkaline_earth_metal = 3,
    Transition_element = 4,
    Lanthanide = 5,
    Metalloid = 6,
    Pnictogen = 7,
    Chalcogen = 8,
    Halogen = 9,
    Main_group_element = 10,
};

// Every category holding the atomic number; always "Any".
std::set<ChemicalElementCategory> getChemicalElementCategories(const RoviVuzarod::Generic::AtomicNumber& atomicNumber);

// A category name as written ("Metal") or with its first letter in lower case ("metal");
// false (destination unchanged) for any other text.
bool tryParseChemicalElementCategory(std::string_view text, ChemicalElementCategory& category);

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements
