/*
 * Checks the description of a crystal by cell, sites, space group and symmetry operations, and the
 * chemical composition computed from it. Built from a plain atom list, the description makes each
 * atom its own site in space group 1, with the identity as its one operation. The composition adds
 * up site multiplicities by element, so each site needs its multiplicity before it is asked for.
 * Label numbers and element counts are limited to 16 bits, and exceeding either raises an
 * exception.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/CellFixtures.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/MemberAccessException.hpp"

namespace {

using namespace RoviVuzarod::Crystallography;
using RoviVuzarod::Generic::AtomicNumber;
using RoviVuzarod::Generic::IonicAtomicNumber;

// An atom type derived from the crystallographic atom, as the structure models use.
struct DerivedAtom : CrystallographicAtom {
    using CrystallographicAtom::CrystallographicAtom;
    // Makes the type more than a renamed base: a vector of it is not a vector of
    // CrystallographicAtom, so the constructor has to read the atoms through their own type.
    int extra = 7;
};

TEST(CrystallographicInformation, DefaultsAndClear) {
    CrystallographicInformation information;
    EXPECT_FALSE(information.getUnitCell().isValid());
    EXPECT_TRUE(information.getAtomSites().empty());
    EXPECT_EQ(information.getSpaceGroupNumber().getValue(), 1);
    // A default description has no operations at all, not even the identity, although its space
    // group number is already 1.
    EXPECT_TRUE(information.getSymmetryOperations().empty());

    information = CrystallographicInformation(CellFixtures::tenorite(),
                                              std::vector<CrystallographicAtom>{CrystallographicAtom()});
    // Moves the number away from its default, so that the check after clear() can notice a reset
    // that did not happen.
    information.setSpaceGroupNumber(15);
    information.clear();
    EXPECT_FALSE(information.getUnitCell().isValid());
    EXPECT_TRUE(information.getAtomSites().empty());
    EXPECT_EQ(information.getSpaceGroupNumber().getValue(), 1);
    EXPECT_TRUE(information.getSymmetryOperations().empty());
}

// Atoms O, Fe, O in a triclinic cell: sites O1, Fe1, O2 with fractional positions.
TEST(CrystallographicInformation, PrimitiveDescriptionOfAtoms) {
    const UnitCell cell = CellFixtures::triclinic();
    // The coordinates -0.25 and 1.75 lie outside the cell on purpose, to show that positions are
    // converted but not wrapped.
    const std::vector<UnitCell::Vector> fractional{UnitCell::Vector{0.1, 0.2, 0.3}, UnitCell::Vector{-0.25, 0.5, 1.75},
                                                   UnitCell::Vector{0.9, 0.0, 0.45}};
    const char* ions[] = {"O2-", "Fe3+", "O2-"};
    std::vector<DerivedAtom> atoms;
    for (std::size_t i = 0; i < 3; ++i) {
        atoms.emplace_back(IonicAtomicNumber(ions[i]), cell.toCartesianPosition(fractional[i]));
    }

    const CrystallographicInformation information(cell, atoms);
    EXPECT_EQ(information.getUnitCell().getLatticeMatrix(), cell.getLatticeMatrix());
    EXPECT_EQ(information.getSpaceGroupNumber().getValue(), 1);
    ASSERT_EQ(information.getSymmetryOperations().size(), 1u);
    EXPECT_EQ(information.getSymmetryOperations()[0].toString(), "'x, y, z'");

    const auto& sites = information.getAtomSites();
    ASSERT_EQ(sites.size(), 3u);
    // Numbers run separately for each element in list order: the third atom is the second oxygen
    // and becomes O2, while iron starts at 1.
    const char* labels[] = {"O1", "Fe1", "O2"};
    const std::int16_t charges[] = {-2, 3, -2};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sites[i].siteLabel(), labels[i]);
        EXPECT_EQ(sites[i].getFormalCharge(), charges[i]);
        EXPECT_EQ(sites[i].getSiteSymmetrySymbol().toString(), "1");
        // In space group 1 the general position is the sole Wyckoff position: letter a, site
        // symmetry 1, multiplicity 1.
        EXPECT_EQ(sites[i].getWyckoffSymbol().toString(), "a");
        EXPECT_EQ(sites[i].getSiteOccupancy(), 1.0);
        EXPECT_EQ(sites[i].siteMultiplicity(), 1);
        for (std::size_t k = 0; k < 3; ++k) {
            // Not wrapped into the cell.
            EXPECT_NEAR(sites[i].getPosition()[k], fractional[i][k], 1e-14) << labels[i] << " " << k;
        }
    }
    EXPECT_EQ(information.getChemicalComposition().toString(), "O_2_Fe_1");
}

TEST(CrystallographicInformation, CompositionSumsMultiplicities) {
    CrystallographicInformation information;
    for (const auto& [label, multiplicity] :
         std::vector<std::pair<std::string, int>>{{"Cu1", 4}, {"O1", 4}, {"O2", 8}}) {
        AtomSite site;
        site.setSiteLabel(label);
        site.setSiteMultiplicity(static_cast<std::uint16_t>(multiplicity));
        information.getAtomSites().push_back(site);
    }
    const auto composition = information.getChemicalComposition();
    // Three sites describe 16 atoms: 4 of copper, and 4 + 8 = 12 of oxygen from two sites.
    // Counting sites instead of multiplicities would give 1 and 2.
    EXPECT_EQ(composition.getCount(AtomicNumber(29)), 4);
    EXPECT_EQ(composition.getCount(AtomicNumber(8)), 12);
}

TEST(CrystallographicInformation, CompositionNeedsMultiplicities) {
    CrystallographicInformation information;
    AtomSite site;
    site.setSiteLabel("O1");
    information.getAtomSites().push_back(site);
    try {
        (void)information.getChemicalComposition();
        FAIL() << "no exception";
    } catch (const System::ExceptionServices::MemberAccessException& e) {
        // This is the site's own exception, passed on unchanged; an unset multiplicity is not
        // counted as 0 or 1.
        EXPECT_EQ(e.getMessage(), "Site multiplicity is invalid.");
    }
}

// Two sites of 40000 oxygen atoms each exceed the 16-bit count: refused, not wrapped to 14464.
TEST(CrystallographicInformation, CompositionCountBeyond16BitsIsRefused) {
    CrystallographicInformation information;
    for (const char* label : {"O1", "O2"}) {
        AtomSite site;
        site.setSiteLabel(label);
        // Each multiplicity fits 16 bits by itself, so the limit has to be checked on the running
        // sum.
        site.setSiteMultiplicity(40000);
        information.getAtomSites().push_back(site);
    }
    try {
        (void)information.getChemicalComposition();
        FAIL() << "no exception";
    } catch (const System::ExceptionServices::InvalidOperationException& e) {
        EXPECT_EQ(e.getClassName(), "class RoviVuzarod::Crystallography::CrystallographicInformation");
        EXPECT_EQ(e.getMessage(), "Number of atoms of an element exceeds 65535.");
    }
}

// The 65536th atom of one element would get the label number 65536, which the 16-bit index cannot hold.
TEST(CrystallographicInformation, PrimitiveDescriptionRefusesLabelNumberBeyond16Bits) {
    const UnitCell cell = CellFixtures::corundum();
    // The atoms share one position, which does not matter here because labels follow from element
    // and list order.
    std::vector<CrystallographicAtom> atoms(65535, CrystallographicAtom(IonicAtomicNumber("O2-"), UnitCell::Vector()));
    atoms.emplace_back(IonicAtomicNumber("Al3+"), UnitCell::Vector());
    // The list holds 65536 atoms and is still accepted: the limit applies per element, and
    // aluminium has its own counter.
    const CrystallographicInformation information(cell, atoms);
    EXPECT_EQ(information.getAtomSites()[65534].siteLabel(), "O65535");
    EXPECT_EQ(information.getAtomSites()[65535].siteLabel(), "Al1");

    atoms.emplace_back(IonicAtomicNumber("O2-"), UnitCell::Vector());
    EXPECT_THROW(CrystallographicInformation(cell, atoms), System::ExceptionServices::InvalidOperationException);
}

}  // namespace
