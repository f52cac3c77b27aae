// Super atomic symbols and the fixed element categories.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ChemicalElementCategory.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"

namespace {

using namespace RavidurirazoDozeridOvireravu::ChemicalElements;
using RoviVuzarod::Generic::AtomicNumber;
using C = ChemicalElementCategory;

// Checks two small vocabularies of the element model: symbols that are ordered and serve as keys
// of a composition, and categories that are looked up by atomic number or parsed from text. The
// symbol order is what makes a composition print the same way whatever the order of insertion.
// Category lookup returns a whole set, while parsing reports success as a bool and writes through
// an output argument.
TEST(SuperAtomicSymbolTest, OrdersByteWiseWithPrefixesFirst) {
    EXPECT_LT(SuperAtomicSymbol("A"), SuperAtomicSymbol("AB"));
    EXPECT_LT(SuperAtomicSymbol("AB"), SuperAtomicSymbol("B"));
    EXPECT_LT(SuperAtomicSymbol("Z"), SuperAtomicSymbol("a"));  // upper case bytes come first
    EXPECT_EQ(SuperAtomicSymbol("M"), SuperAtomicSymbol("M"));
    RoviVuzarod::Generic::ChemicalComposition<SuperAtomicSymbol> composition;
    // Y goes in before X, yet the text starts with X: the composition prints in symbol order.
    composition.add(SuperAtomicSymbol("Y"), 4);
    composition.add(SuperAtomicSymbol("X"), 2);
    EXPECT_EQ(composition.toString(), "X_2_Y_4");
}

// Categories of elements checked against the periodic table.
TEST(ChemicalElementCategoryTest, CategoriesFollowThePeriodicTable) {
    struct Case {
        int z;
        std::set<C> expected;
    };
    // The sets are compared whole, so a surplus category fails a row just as a missing one does.
    // Any belongs to each row, even for Z = 0.
    const Case cases[] = {
        {0, {C::Any}},
        {1, {C::Any}},  // H is neither metal nor main group
        {2, {C::Any}},
        {3, {C::Any, C::Metal, C::Alkali_metal, C::Main_group_element}},
        {8, {C::Any, C::Chalcogen, C::Main_group_element}},
        {13, {C::Any, C::Metal, C::Main_group_element}},
        {26, {C::Any, C::Metal, C::Transition_element}},
        {31, {C::Any, C::Metal, C::Main_group_element}},
        {33, {C::Any, C::Metalloid, C::Pnictogen, C::Main_group_element}},
        {52, {C::Any, C::Metalloid, C::Chalcogen, C::Main_group_element}},
        {57, {C::Any, C::Metal, C::Lanthanide}},  // lanthanides are not transition elements
        {83, {C::Any, C::Metal, C::Pnictogen, C::Main_group_element}},
        {84, {C::Any, C::Metalloid, C::Chalcogen, C::Main_group_element}},
        {85, {C::Any, C::Halogen, C::Main_group_element}},
        {87, {C::Any, C::Alkali_metal, C::Main_group_element}},  // Fr is outside the metal list
        {88, {C::Any, C::Alkaline_earth_metal, C::Main_group_element}},
        {89, {C::Any}},
        {100, {C::Any}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getChemicalElementCategories(AtomicNumber(c.z)), c.expected) << "Z = " << c.z;
    }
}

TEST(ChemicalElementCategoryTest, AcceptsNamesAsWrittenOrWithLowerCaseInitialOnly) {
    const std::pair<const char*, C> accepted[] = {
        {"Any", C::Any},
        {"metal", C::Metal},
        {"Metal", C::Metal},
        {"Halogen", C::Halogen},
        {"transition_element", C::Transition_element},
        {"Main_group_element", C::Main_group_element},
    };
    for (const auto& [text, expected] : accepted) {
        C category = C::Any;
        EXPECT_TRUE(tryParseChemicalElementCategory(text, category)) << text;
        EXPECT_EQ(category, expected) << text;
    }
    // These are near misses: capitals beyond the initial, a plural, a capital inside the name, a
    // blank for the underscore. Folding the case of the whole word would wrongly accept the first
    // two.
    for (const char* text :
         {"METAL", "MeTal", "Metals", "", "main_Group_element", "Transition element", "lanthanides"}) {
        // Pnictogen is named by none of these texts, so finding it again afterwards shows that a
        // failed parse leaves the output alone.
        C category = C::Pnictogen;
        EXPECT_FALSE(tryParseChemicalElementCategory(text, category)) << text;
        EXPECT_EQ(category, C::Pnictogen) << text;
    }
}

}  // namespace
