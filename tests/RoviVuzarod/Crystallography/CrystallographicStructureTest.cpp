/*
 * Checks a structure whose atoms carry symmetry data, on real crystals and on small made-up cells.
 * Identifying the symmetry writes label, Wyckoff letter and site symmetry into the atoms and
 * records the space group; the cell conversions do this as well, for the new cell. Operations that
 * change cell or atoms by other means reset the structure to "symmetry not known" and space group
 * 1. The texts in the atoms may outlive that reset, so isSymmetryKnown() tells whether they still
 * count. The tests therefore identify the symmetry first wherever a reset is to be seen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/CellFixtures.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicStructure.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using namespace RoviVuzarod::Crystallography;
using RoviVuzarod::Generic::AtomicNumber;
using RoviVuzarod::Generic::ElementSymbol;
using RoviVuzarod::Generic::IonicAtomicNumber;
using Structure = CrystallographicStructure<CrystallographicAtom>;

UnitCell::Vector vec(double x, double y, double z) { return UnitCell::Vector{x, y, z}; }

struct FractionalAtom {
    const char* ion;
    UnitCell::Vector position;
};

// The positions must be converted with the cell that is also set. The result has no known symmetry
// yet; a test that needs it calls identifySymmetry() itself.
Structure makeStructure(const UnitCell& cell, const std::vector<FractionalAtom>& fractional) {
    std::vector<CrystallographicAtom> atoms;
    for (const FractionalAtom& atom : fractional) {
        atoms.emplace_back(IonicAtomicNumber(atom.ion), cell.toCartesianPosition(atom.position));
    }
    Structure structure;
    structure.setUnitCell(cell);
    structure.setAtoms(std::move(atoms));
    return structure;
}

// Tenorite CuO, C2/c, conventional cell: Cu on 4c, O on 4e (libavogadro-data_CuO-Tenorite.cif, expanded).
Structure tenorite() {
    // The C centring (1/2, 1/2, 0) pairs the atoms by index as 0-2, 1-5, 3-7 and 4-6. For example,
    // (0.5, 0.084, 0.75) goes to (1.0, 0.584, 0.75), which is (0.0, 0.584, 0.75) in the cell. This
    // is why the primitive cell keeps four of the eight.
    return makeStructure(CellFixtures::tenorite(), {{"Cu2+", vec(0.25, 0.25, 0.0)},
                                                    {"O2-", vec(0.5, 0.084, 0.75)},
                                                    {"Cu2+", vec(0.75, 0.75, 0.0)},
                                                    {"O2-", vec(0.5, 0.916, 0.25)},
                                                    {"Cu2+", vec(0.75, 0.25, 0.5)},
                                                    {"O2-", vec(0.0, 0.584, 0.75)},
                                                    {"Cu2+", vec(0.25, 0.75, 0.5)},
                                                    {"O2-", vec(0.0, 0.416, 0.25)}});
}

// Zincite ZnO, P6_3mc (libavogadro-data_ZnO-Zincite.cif, expanded).
Structure zincite() {
    // The second atom of each element lies half a cell higher along c, as the 6_3 screw axis
    // demands: 0.345 + 0.5 = 0.845.
    const UnitCell cell = CellFixtures::makeCell(3.2495, 3.2495, 5.2069, 90, 90, 120);
    return makeStructure(cell, {{"Zn2+", vec(1.0 / 3, 2.0 / 3, 0.0)},
                                {"Zn2+", vec(2.0 / 3, 1.0 / 3, 0.5)},
                                {"O2-", vec(1.0 / 3, 2.0 / 3, 0.345)},
                                {"O2-", vec(2.0 / 3, 1.0 / 3, 0.845)}});
}

double volumeInCubicAngstrom(const Structure& structure) {
    // The absolute value makes the result independent of the handedness of the lattice vectors,
    // since a determinant changes its sign with it.
    return std::fabs(structure.getUnitCell().getVolume()) * CellFixtures::cubicAngstromPerCubicBohr;
}

// Gives one text per atom in list order, such as "Cu1 c -1": label, Wyckoff letter, site symmetry.
std::vector<std::string> labelsOf(const Structure& structure) {
    std::vector<std::string> labels;
    for (const CrystallographicAtom& atom : structure.getAtoms()) {
        labels.push_back(atom.getSiteLabel() + " " + atom.getWyckoffSymbol().toString() + " " +
                         atom.getSiteSymmetrySymbol().toString());
    }
    return labels;
}

// Leaves the texts in the atoms unchecked, because setAtoms() empties them while setUnitCell() and
// wrapAtomsIntoCell() keep them.
void expectReset(const Structure& structure) {
    EXPECT_FALSE(structure.isSymmetryKnown());
    EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), 1);
}

// Site data as the reference values of the two crystals give them (spglib, 0.01 angstrom).
TEST(CrystallographicStructure, IdentifySymmetryOfRealCrystals) {
    Structure cuo = tenorite();
    const UnitCell::Matrix cell = cuo.getUnitCell().getLatticeMatrix();
    const UnitCell::Vector firstPosition = cuo.getAtoms()[0].getPosition();
    cuo.identifySymmetry();
    EXPECT_TRUE(cuo.isSymmetryKnown());
    EXPECT_EQ(cuo.getSpaceGroupNumber().getValue(), 15);
    // Here the label number counts sites, not atoms: the four copper atoms are equivalent and
    // share Cu1. The entries follow the atom order of tenorite(), in which copper and oxygen
    // alternate.
    EXPECT_EQ(labelsOf(cuo), (std::vector<std::string>{"Cu1 c -1", "O1 e 2", "Cu1 c -1", "O1 e 2", "Cu1 c -1", "O1 e 2",
                                                       "Cu1 c -1", "O1 e 2"}));
    // Identification adds information only: cell and positions must compare exactly equal, without
    // a tolerance.
    EXPECT_EQ(cuo.getUnitCell().getLatticeMatrix(), cell);
    EXPECT_EQ(cuo.getAtoms()[0].getPosition(), firstPosition);

    Structure zno = zincite();
    // The precision is a length in bohr, like the cell: 0.001 angstrom is about 0.00189 bohr.
    zno.identifySymmetry(1e-3 * CellFixtures::bohrPerAngstrom);
    EXPECT_EQ(zno.getSpaceGroupNumber().getValue(), 186);
    // Both elements sit on the same Wyckoff letter b, yet they are different sites; the numbering
    // starts at 1 for each element.
    EXPECT_EQ(labelsOf(zno), (std::vector<std::string>{"Zn1 b 3m.", "Zn1 b 3m.", "O1 b 3m.", "O1 b 3m."}));
}

// C2/c is C-centred: the primitive cell holds half the atoms in half the volume.
TEST(CrystallographicStructure, PrimitiveAndConventionalCellsOfCenteredMonoclinicCrystal) {
    Structure cuo = tenorite();
    // No identifySymmetry() is needed beforehand: the conversion finds the symmetry itself and
    // leaves it known for the new cell.
    cuo.convertToPrimitiveStructure();
    EXPECT_TRUE(cuo.isSymmetryKnown());
    EXPECT_EQ(cuo.getSpaceGroupNumber().getValue(), 15);
    EXPECT_EQ(cuo.getAtoms().size(), 4u);
    EXPECT_NEAR(volumeInCubicAngstrom(cuo), 79.9404 / 2, 1e-3);
    // Elements are written by rising atomic number, so oxygen (8) precedes copper (29) although
    // copper comes first in tenorite().
    EXPECT_EQ(cuo.getChemicalComposition().toString(), "O_2_Cu_2");
    for (const CrystallographicAtom& atom : cuo.getAtoms()) {
        EXPECT_TRUE(atom.hasSymmetryInformation());
    }

    // Starts from the primitive cell just made, so the centring has to be found again from four
    // atoms, and volume and atom count double.
    cuo.convertToConventionalStructure();
    EXPECT_TRUE(cuo.isSymmetryKnown());
    EXPECT_EQ(cuo.getSpaceGroupNumber().getValue(), 15);
    EXPECT_EQ(cuo.getAtoms().size(), 8u);
    EXPECT_NEAR(volumeInCubicAngstrom(cuo), 79.9404, 1e-3);
    EXPECT_EQ(cuo.getChemicalComposition().toString(), "O_4_Cu_4");
}

TEST(CrystallographicStructure, ReduceUnitCellKeepsVolumeWrapsAtomsAndResets) {
    Structure cuo = tenorite();
    // A sheared, equally valid description of the same lattice: c' = c + 2a.
    UnitCell::Matrix sheared = cuo.getUnitCell().getLatticeMatrix();
    // Adding a whole multiple of one lattice row to another changes neither the lattice nor the
    // determinant, so the volume stays the same.
    sheared.setRow(2, sheared.getRow(2) + sheared.getRow(0) * 2.0);
    cuo.setUnitCell(UnitCell(sheared));
    cuo.identifySymmetry();
    cuo.reduceUnitCell();
    expectReset(cuo);
    EXPECT_NEAR(volumeInCubicAngstrom(cuo), 79.9404, 1e-3);
    const auto lengths = cuo.getUnitCell().getLatticeParameters();
    // The sheared vector c + 2a is about 9.85 angstrom long, against 5.108 for c. The limit of 5.2
    // therefore holds only if the shear has been undone.
    EXPECT_LT(lengths[2] * CellFixtures::angstromPerBohr, 5.2);
    for (const CrystallographicAtom& atom : cuo.getAtoms()) {
        const UnitCell::Vector fractional = cuo.getUnitCell().toFractionalPosition(atom.getPosition());
        for (std::size_t k = 0; k < 3; ++k) {
            // A small margin is allowed at both faces, since an atom on a face may come out on
            // either side of it by rounding.
            EXPECT_GT(fractional[k], -1e-9);
            EXPECT_LT(fractional[k], 1.0 + 1e-9);
        }
    }
    EXPECT_EQ(cuo.getChemicalComposition().toString(), "O_4_Cu_4");
}

TEST(CrystallographicStructure, SetAtomsForgetsSymmetry) {
    Structure cuo = tenorite();
    cuo.identifySymmetry();
    // This copy still carries the texts from the identification, so the test sees whether
    // setAtoms() empties them.
    std::vector<CrystallographicAtom> atoms = cuo.getAtoms();
    cuo.setAtoms(atoms);
    expectReset(cuo);
    for (const CrystallographicAtom& atom : cuo.getAtoms()) {
        EXPECT_FALSE(atom.hasSymmetryInformation());
        EXPECT_EQ(atom.getSiteLabel(), "");
    }
    // Texts of the list handed over are emptied too, also when it is the structure's own list.
    cuo.identifySymmetry();
    // Source and target are the same list here; clearing the target before taking over the source
    // would lose the eight atoms.
    cuo.setAtoms(std::move(cuo.getAtoms()));
    EXPECT_EQ(cuo.getAtoms().size(), 8u);
    expectReset(cuo);
    EXPECT_FALSE(cuo.getAtoms()[0].hasSymmetryInformation());
}

// Atoms keep their Cartesian positions and their now untrusted labels.
TEST(CrystallographicStructure, SetUnitCellAndWrapKeepTextsButReset) {
    Structure cuo = tenorite();
    cuo.identifySymmetry();
    const UnitCell::Vector position = cuo.getAtoms()[3].getPosition();
    // The same Cartesian positions in another cell form a different crystal, so the space group
    // found before no longer applies.
    cuo.setUnitCell(CellFixtures::triclinic());
    expectReset(cuo);
    EXPECT_EQ(cuo.getAtoms()[3].getPosition(), position);
    // The old label is still readable after the reset. Code that uses such texts must ask
    // isSymmetryKnown(), not whether the text is empty.
    EXPECT_EQ(cuo.getAtoms()[3].getSiteLabel(), "O1");

    cuo.identifySymmetry();
    // The labels in the triclinic cell are not checked by value; they merely have to be the same
    // before and after wrapping.
    const std::vector<std::string> labels = labelsOf(cuo);
    cuo.wrapAtomsIntoCell();
    expectReset(cuo);
    EXPECT_EQ(labelsOf(cuo), labels);
}

TEST(CrystallographicStructure, WrapAtomsIntoTriclinicCell) {
    Structure structure =
        makeStructure(CellFixtures::triclinic(), {{"O2-", vec(-1e-20, 1.0, -0.25)}, {"Na+", vec(2.5, -3.75, 0.5)}});
    structure.wrapAtomsIntoCell();
    // Subtracting the floor gives -0.25 + 1 = 0.75, 2.5 - 2 = 0.5 and -3.75 + 4 = 0.25.
    const UnitCell::Vector expected[] = {vec(0.0, 0.0, 0.75), vec(0.5, 0.25, 0.5)};
    for (std::size_t i = 0; i < 2; ++i) {
        const UnitCell::Vector fractional =
            structure.getUnitCell().toFractionalPosition(structure.getAtoms()[i].getPosition());
        for (std::size_t k = 0; k < 3; ++k) {
            const double difference = fractional[k] - expected[i][k];
            EXPECT_NEAR(difference - std::round(difference), 0.0, 1e-12);
            EXPECT_LT(fractional[k], 1.0);
        }
    }
}

// Iron and oxygen each occur with two charges, so removal by ion and removal by element give
// different results. One Fe2+ comes first and the other further back, so a removal that stops at
// the first match would show.
Structure mixedIons() {
    return makeStructure(CellFixtures::corundum(), {{"Fe2+", vec(0.0, 0.0, 0.0)},
                                                    {"O2-", vec(0.1, 0.0, 0.0)},
                                                    {"Fe3+", vec(0.2, 0.0, 0.0)},
                                                    {"O-", vec(0.3, 0.0, 0.0)},
                                                    {"Fe2+", vec(0.4, 0.0, 0.0)},
                                                    {"Na+", vec(0.5, 0.0, 0.0)}});
}

std::vector<std::string> ionsOf(const Structure& structure) {
    std::vector<std::string> ions;
    for (const CrystallographicAtom& atom : structure.getAtoms()) {
        ions.push_back(atom.getIon().toString());
    }
    return ions;
}

TEST(CrystallographicStructure, RemoveAtomsByElementIonOrAtomicNumber) {
    Structure structure = mixedIons();
    structure.identifySymmetry();
    structure.removeAtoms(IonicAtomicNumber("Fe2+"));
    expectReset(structure);
    // Both Fe2+ atoms are gone, Fe3+ stays, and the rest keep their order. The ion text writes a
    // single charge with its digit, so "O-" reads back as "O1-".
    EXPECT_EQ(ionsOf(structure), (std::vector<std::string>{"O2-", "Fe3+", "O1-", "Na1+"}));

    structure = mixedIons();
    structure.removeAtoms(ElementSymbol("Fe"));
    // An element symbol matches any charge: Fe2+ and Fe3+ both go.
    EXPECT_EQ(ionsOf(structure), (std::vector<std::string>{"O2-", "O1-", "Na1+"}));

    structure = mixedIons();
    structure.removeAtoms(AtomicNumber(8));
    EXPECT_EQ(ionsOf(structure), (std::vector<std::string>{"Fe2+", "Fe3+", "Fe2+", "Na1+"}));

    // Nothing to remove: atoms as they were, symmetry state still reset.
    structure = mixedIons();
    structure.identifySymmetry();
    structure.removeAtoms(ElementSymbol("Cl"));
    // Sodium is present, but as Na+; an ion matches only with element and charge together.
    structure.removeAtoms(IonicAtomicNumber("Na2+"));
    EXPECT_EQ(structure.getAtoms().size(), 6u);
    expectReset(structure);
    // An unknown symbol already fails when the ElementSymbol is built, before removeAtoms() could
    // be called.
    EXPECT_THROW(ElementSymbol("Xx"), System::ExceptionServices::ArgumentOutOfRangeException);
}

// Removal by symbol goes through the atomic-number slot, so an override of that slot applies.
TEST(CrystallographicStructure, RemoveBySymbolUsesAtomicNumberOverride) {
    struct Counting : Structure {
        using Structure::removeAtoms;
        // Counts the calls and forwards with the qualified name, which bypasses virtual dispatch;
        // an unqualified call would recurse without end.
        void removeAtoms(const AtomicNumber& atomicNumber) override {
            ++calls;
            Structure::removeAtoms(atomicNumber);
        }
        int calls = 0;
    };
    Counting structure;
    // Assigns the base part only, because mixedIons() returns a plain Structure; the counter stays
    // at 0.
    static_cast<Structure&>(structure) = mixedIons();
    Structure& base = structure;
    // The call goes through a base reference with a symbol. It reaches the counter only if the
    // symbol version passes its work on through the virtual atomic-number version.
    base.removeAtoms(ElementSymbol("Na"));
    EXPECT_EQ(structure.calls, 1);
    EXPECT_EQ(structure.getAtoms().size(), 5u);
}

TEST(CrystallographicStructure, ValidityClearAndComposition) {
    Structure structure;
    // Validity needs both a valid cell and at least one atom.
    EXPECT_FALSE(structure.isValid());
    structure.setUnitCell(CellFixtures::tenorite());
    EXPECT_FALSE(structure.isValid());  // no atoms
    structure = tenorite();
    EXPECT_TRUE(structure.isValid());
    EXPECT_EQ(structure.getChemicalComposition().toString(), "O_4_Cu_4");
    structure.identifySymmetry();
    structure.clear();
    EXPECT_FALSE(structure.isValid());
    EXPECT_TRUE(structure.getAtoms().empty());
    EXPECT_FALSE(structure.getUnitCell().isValid());
    expectReset(structure);
}

// 65536 atoms of one element do not fit the 16-bit count of a composition.
TEST(CrystallographicStructure, CompositionBeyond16BitsIsRefused) {
    Structure structure;
    // 65536 is one more than 16 bits can hold and would wrap to 0. The list itself is accepted;
    // the refusal comes when the composition is asked for.
    std::vector<CrystallographicAtom> atoms(65536, CrystallographicAtom(IonicAtomicNumber("O2-"), UnitCell::Vector()));
    structure.setAtoms(std::move(atoms));
    try {
        (void)structure.getChemicalComposition();
        FAIL() << "no exception";
    } catch (const System::ExceptionServices::InvalidOperationException& e) {
        EXPECT_EQ(e.getMethodName(), "getChemicalComposition");
        EXPECT_EQ(e.getMessage(), "Number of atoms of an element exceeds 65535.");
    }
    // Removing one atom through the modifiable list leaves 65535, the largest count that fits. The
    // composition is counted from the atoms anew on each of these calls.
    structure.getAtoms().pop_back();
    EXPECT_EQ(structure.getChemicalComposition().toString(), "O_65535");
}

TEST(CrystallographicStructure, NonPositivePrecisionThrowsBeforeAnyChange) {
    using Operation = void (Structure::*)(double);
    // Default arguments are not available through a member pointer, so the precision is passed
    // explicitly. The four operations share one signature and must refuse a bad precision in the
    // same way.
    const Operation operations[] = {&Structure::reduceUnitCell, &Structure::convertToPrimitiveStructure,
                                    &Structure::convertToConventionalStructure, &Structure::identifySymmetry};
    for (const Operation operation : operations) {
        for (const double precision : {0.0, -1.0}) {
            Structure structure = tenorite();
            // Brings the structure into a state unlike the reset one: symmetry known, group 15. A
            // reset made before the precision check would then be noticed.
            structure.identifySymmetry();
            const UnitCell::Matrix cell = structure.getUnitCell().getLatticeMatrix();
            try {
                (structure.*operation)(precision);
                FAIL() << "no exception";
            } catch (const System::ExceptionServices::ArgumentOutOfRangeException& e) {
                // The exception comes from the symmetry search and is passed on unchanged. The
                // search must therefore be constructed before the structure is modified.
                EXPECT_EQ(e.getClassName(), "class RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher");
                EXPECT_EQ(e.getMethodName(), " constructor");
                EXPECT_EQ(e.getMessage(), "Input precision is not more than zero.");
            }
            EXPECT_TRUE(structure.isSymmetryKnown());
            EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), 15);
            EXPECT_EQ(structure.getAtoms().size(), 8u);
            EXPECT_EQ(structure.getUnitCell().getLatticeMatrix(), cell);
        }
    }
}

}  // namespace
