/*
 * Checks that a crystal structure keeps its cell and atom list together and moves atoms by whole
 * lattice vectors, either jointly (centering) or one by one (wrapping). Test atoms are given in
 * fractional coordinates, stored as Cartesian positions, and converted back through the
 * structure's own cell for comparison. Centering may leave atoms outside the cell, whereas
 * wrapping must bring each coordinate into [0, 1). The cells are non-cubic, so a mix-up of rows,
 * columns or axes in the conversion would show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "RoviVuzarod/Crystallography/CellFixtures.hpp"
#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"

namespace {

using RoviVuzarod::Crystallography::CrystalStructure;
using RoviVuzarod::Crystallography::UnitCell;

// The least an atom type must offer: a Cartesian position.
class PointAtom {
public:
    PointAtom() = default;
    PointAtom(int id, const UnitCell::Vector& position) : id(id), position(position) {}
    const UnitCell::Vector& getPosition() const { return position; }
    void setPosition(const UnitCell::Vector& value) { position = value; }
    // Identifies an atom independently of its position, so a test can tell that list order and
    // contents survived a copy or move.
    int id = 0;

private:
    UnitCell::Vector position;
};

UnitCell::Vector vec(double x, double y, double z) { return UnitCell::Vector{x, y, z}; }

// The id of an atom is its index in the fractional list, and the positions are converted with the
// same cell that the structure receives.
CrystalStructure<PointAtom> makeStructure(const UnitCell& cell, const std::vector<UnitCell::Vector>& fractional) {
    std::vector<PointAtom> atoms;
    for (std::size_t i = 0; i < fractional.size(); ++i) {
        atoms.emplace_back(static_cast<int>(i), cell.toCartesianPosition(fractional[i]));
    }
    CrystalStructure<PointAtom> structure;
    structure.setStructure(cell, std::move(atoms));
    return structure;
}

UnitCell::Vector fractionalOf(const CrystalStructure<PointAtom>& structure, std::size_t index) {
    return structure.getUnitCell().toFractionalPosition(structure.getAtoms()[index].getPosition());
}

// Compares without allowing for whole-cell shifts, because for centering the number of cells moved
// is the result under test.
void expectFractional(const CrystalStructure<PointAtom>& structure, std::size_t index,
                      const UnitCell::Vector& expected) {
    const UnitCell::Vector actual = fractionalOf(structure, index);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(actual[k], expected[k], 1e-12) << "atom " << index << " component " << k;
    }
}

// Inside [0, 1) and equal to the expected coordinate up to rounding across the cell face.
void expectWrapped(const CrystalStructure<PointAtom>& structure, std::size_t index, const UnitCell::Vector& expected) {
    const UnitCell::Vector actual = fractionalOf(structure, index);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_GE(actual[k], 0.0) << "atom " << index << " component " << k;
        EXPECT_LT(actual[k], 1.0) << "atom " << index << " component " << k;
        // Removing the nearest whole number makes both sides of a cell face equal. With 0.0
        // expected and 0.9999999999999999 found, the difference rounds to 1 and about -1e-16
        // remains.
        const double difference = actual[k] - expected[k];
        EXPECT_NEAR(difference - std::round(difference), 0.0, 1e-12) << "atom " << index << " component " << k;
    }
}

TEST(CrystalStructure, SetStructureCopiesOrMovesAndClearResets) {
    const UnitCell cell = CellFixtures::tenorite();
    std::vector<PointAtom> atoms{PointAtom(1, vec(1, 2, 3)), PointAtom(2, vec(4, 5, 6))};
    CrystalStructure<PointAtom> structure;
    structure.setStructure(cell, atoms);
    // The list was passed as an lvalue, so the caller must still own both atoms; it is used again
    // further down.
    EXPECT_EQ(atoms.size(), 2u);
    ASSERT_EQ(structure.getAtoms().size(), 2u);
    EXPECT_EQ(structure.getAtoms()[1].id, 2);
    EXPECT_EQ(structure.getUnitCell().getLatticeMatrix(), cell.getLatticeMatrix());

    // Handing the structure its own list keeps the atoms.
    structure.setStructure(CellFixtures::corundum(), std::move(structure.getAtoms()));
    ASSERT_EQ(structure.getAtoms().size(), 2u);
    EXPECT_EQ(structure.getAtoms()[0].id, 1);
    // The same self-reference without a move: the argument is the very list being replaced, so it
    // must not be emptied before it is read.
    structure.setStructure(cell, structure.getAtoms());
    EXPECT_EQ(structure.getAtoms().size(), 2u);

    structure.setEmptyStructure(CellFixtures::triclinic());
    EXPECT_TRUE(structure.getAtoms().empty());
    EXPECT_EQ(structure.getUnitCell().getLatticeMatrix(), CellFixtures::triclinic().getLatticeMatrix());

    structure.setStructure(cell, atoms);
    structure.clear();
    EXPECT_TRUE(structure.getAtoms().empty());
    EXPECT_FALSE(structure.getUnitCell().isValid());
}

// The results match a shift, per axis, by minus the floor of the mean cell index. Indices 0 and 1
// have mean 0.5, floor 0, and do not move; -1 and 0 have mean -0.5, floor -1, and move forward by
// one. Both atoms get the same shift, so their distance is kept.
TEST(CrystalStructure, CenterAtomsShiftsByMeanCellIndex) {
    const UnitCell cell = CellFixtures::tenorite();
    // x in cell 2 for both atoms: back by two cells; y and z in cells 0 and 1: not moved.
    auto structure = makeStructure(cell, {vec(2.1, 0.5, 0.2), vec(2.7, 1.5, 1.2)});
    structure.centerAtoms();
    expectFractional(structure, 0, vec(0.1, 0.5, 0.2));
    expectFractional(structure, 1, vec(0.7, 1.5, 1.2));

    // Floors -1 and 0 (mean -0.5): both moved forward by one cell.
    structure = makeStructure(CellFixtures::triclinic(), {vec(-0.5, 0.0, -3.25), vec(0.5, 0.0, -2.5)});
    structure.centerAtoms();
    // z floors -4 and -3 (mean -3.5): forward by four cells.
    expectFractional(structure, 0, vec(0.5, 0.0, 0.75));
    // The second atom ends outside the cell at x = 1.5 and z = 1.5: the common shift is not a
    // wrap.
    expectFractional(structure, 1, vec(1.5, 0.0, 1.5));

    CrystalStructure<PointAtom> empty;
    empty.setEmptyStructure(cell);
    // Without atoms there is no mean, so the call has to get by without dividing by the atom
    // count.
    empty.centerAtoms();
    EXPECT_TRUE(empty.getAtoms().empty());
}

TEST(CrystalStructure, WrapAtomsIntoNonCubicCells) {
    for (const UnitCell& cell : {CellFixtures::corundum(), CellFixtures::tenorite(), CellFixtures::triclinic()}) {
        // The floor is subtracted from each coordinate: -3.9 has floor -4 and becomes 0.1, and
        // -0.0625 has floor -1 and becomes 0.9375. The 1.0 lies on a face and may be read back
        // slightly below 1, hence the comparison across the face.
        auto structure = makeStructure(cell, {vec(1.0, -0.25, 2.5), vec(0.3, 0.4, 0.5), vec(-3.9, 7.125, -0.0625)});
        structure.wrapAtomsIntoCell();
        expectWrapped(structure, 0, vec(0.0, 0.75, 0.5));
        expectWrapped(structure, 1, vec(0.3, 0.4, 0.5));
        expectWrapped(structure, 2, vec(0.1, 0.125, 0.9375));
    }
}

// x - floor(x) is exactly 1.0 for a tiny negative x; the wrapped coordinate must be 0, not 1.
TEST(CrystalStructure, WrapNeverLeavesCoordinateAtOne) {
    const UnitCell cell = CellFixtures::corundum();
    CrystalStructure<PointAtom> structure;
    structure.setStructure(cell, std::vector<PointAtom>{PointAtom(0, vec(-1e-20, -1e-20, -1e-20))});
    const UnitCell::Vector before = fractionalOf(structure, 0);
    for (std::size_t k = 0; k < 3; ++k) {
        // These two assertions prove that the input really hits the edge case in this cell.
        // Doubles just below 1 are about 1.1e-16 apart, so 1 - 1e-20 rounds to 1.0.
        ASSERT_LT(before[k], 0.0);
        ASSERT_EQ(before[k] - std::floor(before[k]), 1.0);
    }
    structure.wrapAtomsIntoCell();
    const UnitCell::Vector after = fractionalOf(structure, 0);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(after[k], 0.0) << k;
    }
    EXPECT_EQ(structure.getAtoms()[0].getPosition(), UnitCell::Vector());
}

}  // namespace
