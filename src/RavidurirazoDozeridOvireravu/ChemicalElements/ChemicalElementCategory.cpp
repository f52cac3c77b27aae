/*
 * Maps atomic numbers to element categories and category names to their enum values, both from one
 * constant table. A lookup by number tests the ranges of all rows, since categories overlap, while
 * a lookup by name stops at the first match. Members that do not fit a row's five ranges are added
 * by a separate test, so a change of membership may concern both places.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/ChemicalElementCategory.hpp"

#include <array>
#include <string>
#include <utility>

namespace RavidurirazoDozeridOvireravu::ChemicalElements {

namespace {

using Range = std::pair<std::uint16_t, std::uint16_t>;

// One row per category; its name is the spelling that tryParseChemicalElementCategory accepts.
struct CategoryTable {
    ChemicalElementCategory category;
    const char* name;
    std::array<Range, 5> ranges;  // inclusive; unused slots are {1, 0}
};

// No number is both at least 1 and at most 0, so an unused slot never matches and the loop over
// ranges needs no count of used slots.
constexpr Range none{1, 0};

// Rows may share numbers: 33 lies in Metalloid, Pnictogen and Main_group_element. A category
// without a row here could be neither reported from its ranges nor parsed.
constexpr std::array<CategoryTable, 11> categoryTables{{
    {ChemicalElementCategory::Any, "Any", {{{0, 100}, none, none, none, none}}},
    {ChemicalElementCategory::Metal, "Metal", {{{3, 4}, {11, 13}, {19, 31}, {37, 50}, {55, 83}}}},
    {ChemicalElementCategory::Alkali_metal, "Alkali_metal", {{{3, 3}, {11, 11}, {19, 19}, {37, 37}, {55, 55}}}},
    {ChemicalElementCategory::Alkaline_earth_metal,
     "Alkaline_earth_metal",
     {{{4, 4}, {12, 12}, {20, 20}, {38, 38}, {56, 56}}}},
    {ChemicalElementCategory::Transition_element, "Transition_element", {{{21, 30}, {39, 48}, {72, 80}, none, none}}},
    {ChemicalElementCategory::Lanthanide, "Lanthanide", {{{57, 71}, none, none, none, none}}},
    {ChemicalElementCategory::Metalloid, "Metalloid", {{{5, 5}, {14, 14}, {32, 33}, {51, 52}, {84, 84}}}},
    {ChemicalElementCategory::Pnictogen, "Pnictogen", {{{7, 7}, {15, 15}, {33, 33}, {51, 51}, {83, 83}}}},
    {ChemicalElementCategory::Chalcogen, "Chalcogen", {{{8, 8}, {16, 16}, {34, 34}, {52, 52}, {84, 84}}}},
    {ChemicalElementCategory::Halogen, "Halogen", {{{9, 9}, {17, 17}, {35, 35}, {53, 53}, {85, 85}}}},
    {ChemicalElementCategory::Main_group_element,
     "Main_group_element",
     {{{3, 20}, {31, 38}, {49, 56}, {81, 88}, none}}},
}};

// The sixth alkali and alkaline-earth metals sit outside the five-range rows above.
bool isExtraMember(ChemicalElementCategory category, std::uint16_t z) {
    // These numbers gain just the one category here: 88 also falls in the Main_group_element range
    // 81 to 88, but Metal ends at 83, so it is not reported as Metal.
    return (category == ChemicalElementCategory::Alkali_metal && z == 87) ||
           (category == ChemicalElementCategory::Alkaline_earth_metal && z == 88);
}

}  // namespace

// For example, 26 lies in 19 to 31 of Metal and 21 to 30 of Transition_element, so the result is
// those two and Any.
std::set<ChemicalElementCategory> getChemicalElementCategories(const RoviVuzarod::Generic::AtomicNumber& atomicNumber) {
    const std::uint16_t z = atomicNumber.getValue();
    std::set<ChemicalElementCategory> categories;
    for (const auto& table : categoryTables) {
        bool member = isExtraMember(table.category, z);
        for (const auto& [first, last] : table.ranges) {
            if (first <= z && z <= last) member = true;
        }
        if (member) categories.insert(table.category);
    }
    // The row of Any ends at 100; this insertion covers higher numbers and changes nothing when
    // Any is already in the set.
    categories.insert(ChemicalElementCategory::Any);
    return categories;
}

bool tryParseChemicalElementCategory(std::string_view text, ChemicalElementCategory& category) {
    for (const auto& table : categoryTables) {
        const std::string_view name(table.name);
        if (text == name) {
            category = table.category;
            return true;
        }
        // The shift from 'A' to 'a' relies on each table name starting with an ASCII capital.
        // "Alkali_metal" also matches as "alkali_metal", but "Alkali_Metal" does not.
        std::string lowered(name);
        lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
        if (text == lowered) {
            category = table.category;
            return true;
        }
    }
    return false;
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements
