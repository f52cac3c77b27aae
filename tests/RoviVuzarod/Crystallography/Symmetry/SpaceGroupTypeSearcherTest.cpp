// Space-group searches on built cells: ions, precisions, failures and concurrent use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SymmetryTestStructures.hpp"
#include "System/ExceptionServices/ApplicationException.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using RoviVuzarod::Crystallography::CrystallographicAtom;
using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber;
using RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher;
using RoviVuzarod::Generic::IonicAtomicNumber;
using SymmetryTestStructures::bohrPerAngstrom;
using SymmetryTestStructures::orthogonalCell;
using SymmetryTestStructures::TaggedAtom;
using SymmetryTestStructures::volumeInCubicAngstrom;
using System::ExceptionServices::ApplicationException;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;
using Vector = UnitCell::Vector;

// Expected exactly as the exceptions report it, with the leading word class; expectFailure
// compares the whole string.
const std::string searcherClass = "class RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher";

const IonicAtomicNumber fe2(26, 2);
const IonicAtomicNumber fe3(26, 3);
const IonicAtomicNumber o2(8, -2);
const IonicAtomicNumber na(11, 1);

// The conversions under test change cell and atoms in place, so the tests copy a whole Structure
// whenever they need the state from before a call.
struct Structure {
    UnitCell cell;
    std::vector<TaggedAtom> atoms;
};

// Atoms at fractional positions, tagged with their index.
Structure makeStructure(const UnitCell& cell, const std::vector<std::pair<IonicAtomicNumber, Vector>>& atoms) {
    Structure structure{cell, {}};
    for (const auto& [ion, fractional] : atoms) {
        // The size is read before the atom is added, so tags run 0, 1, 2 in input order and can
        // later index the input atoms.
        structure.atoms.emplace_back(ion, cell.toCartesianPosition(fractional),
                                     static_cast<int>(structure.atoms.size()));
    }
    return structure;
}

// Rock-salt iron oxide (a = 4.3 angstrom) in its cube, the iron layers z = 0 and z = 1/2 of the given ions.
Structure ironOxide(const IonicAtomicNumber& lowerLayer, const IonicAtomicNumber& upperLayer) {
    // Passing the same ion twice gives plain rock salt. Two different ions remove the translations
    // that join the layers, such as (1/2, 0, 1/2), but keep (1/2, 1/2, 0) within a layer.
    return makeStructure(orthogonalCell(4.3, 4.3, 4.3), {{lowerLayer, {0.0, 0.0, 0.0}},
                                                         {upperLayer, {0.5, 0.0, 0.5}},
                                                         {lowerLayer, {0.5, 0.5, 0.0}},
                                                         {upperLayer, {0.0, 0.5, 0.5}},
                                                         {o2, {0.5, 0.0, 0.0}},
                                                         {o2, {0.0, 0.5, 0.0}},
                                                         {o2, {0.0, 0.0, 0.5}},
                                                         {o2, {0.5, 0.5, 0.5}}});
}

// Two sodium atoms of a cube (a = 4 angstrom), the second moved from the body centre by shift along c:
// body-centred cubic at a coarse precision, tetragonal at a fine one.
Structure pseudoBodyCentred(double shift) {
    // The shift is fractional, so 0.03 moves the atom by 0.03 * 4 = 0.12 angstrom. The vector
    // between the atoms, applied once more to the second, misses the first by twice that, 0.24
    // angstrom, so the error in the pseudo translation counts double.
    return makeStructure(orthogonalCell(4.0, 4.0, 4.0), {{na, {0.0, 0.0, 0.0}}, {na, {0.5, 0.5, 0.5 + shift}}});
}

// Exception has to be named by the caller, while Call is deduced. An exception of an unrelated
// type is not caught here; it leaves the test body and GoogleTest reports it as a failure. A
// caught one is swallowed, so the statements after the call still run and can check that nothing
// was changed.
template <typename Exception, typename Call>
void expectFailure(Call call, const std::string& methodName, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.getClassName(), searcherClass);
        EXPECT_EQ(exception.getMethodName(), methodName);
        EXPECT_EQ(exception.getMessage(), message);
    }
}

TEST(SpaceGroupTypeSearcher, PrecisionMustBeAboveZero) {
    // The precision is in bohr: the default is 0.3 angstrom * 1.8897261246257702.
    EXPECT_DOUBLE_EQ(SpaceGroupTypeSearcher().getPrecision(), 0.566917837387731);
    // NaN compares false with everything, so a guard written as precision <= 0 would let it
    // through; the constructor has to refuse it as well.
    for (const double precision : {0.0, -1e-9, std::nan("")}) {
        expectFailure<ArgumentOutOfRangeException>([precision] { SpaceGroupTypeSearcher searcher(precision); },
                                                   " constructor", "Input precision is not more than zero.");
    }
}

TEST(SpaceGroupTypeSearcher, SpglibCellIsTransposedAndNumbersDistinctIons) {
    // The rows are the lattice vectors a, b and c. The matrix is deliberately not symmetric,
    // because a symmetric one would look the same with and without the transposition.
    UnitCell::Matrix m;
    m(0, 0) = 5.0;
    m(1, 0) = -2.5;
    m(1, 1) = 4.0;
    m(2, 0) = 1.0;
    m(2, 1) = 0.5;
    m(2, 2) = 7.0;
    const Structure structure = makeStructure(
        UnitCell(m), {{fe2, {0.1, 0.2, 0.3}}, {o2, {1.25, -0.5, 0.0}}, {fe3, {0.5, 0.5, 0.5}}, {fe2, {0.0, 0.0, 0.0}}});

    const auto cell = SpaceGroupTypeSearcher::toSpglibCell(structure.cell, structure.atoms);

    EXPECT_EQ(cell.atomCount, 4);
    // lattice[i][j] is m(j, i): [0][1] reads m(1, 0) = -2.5, [1][0] reads the unset m(0, 1) = 0
    // and [1][2] reads m(2, 1) = 0.5.
    EXPECT_DOUBLE_EQ(cell.lattice[0][1], -2.5);  // column 1 is the second lattice vector
    EXPECT_DOUBLE_EQ(cell.lattice[1][0], 0.0);
    EXPECT_DOUBLE_EQ(cell.lattice[1][2], 0.5);
    // Types count from 1 in order of first appearance, and a repeated ion gets its earlier number,
    // so the fourth atom is type 1 again. Fe2+ and Fe3+ get different types although they are one
    // element. The ion of type t is species[t - 1].
    EXPECT_EQ(cell.types, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(cell.species, (std::vector<IonicAtomicNumber>{fe2, o2, fe3}));
    // Positions are not wrapped.
    EXPECT_NEAR(cell.positions[1][0], 1.25, 1e-12);
    EXPECT_NEAR(cell.positions[1][1], -0.5, 1e-12);
    EXPECT_NEAR(cell.positions[0][2], 0.3, 1e-12);
}

TEST(SpaceGroupTypeSearcher, TwoChargesOfOneElementAreNeverOneOrbit) {
    const SpaceGroupTypeSearcher searcher;
    // Control: with one charge the cube is rock salt.
    Structure uniform = ironOxide(fe2, fe2);
    SpaceGroupNumber uniformNumber;
    searcher.identifySymmetry(uniform.cell, uniform.atoms, uniformNumber);
    EXPECT_EQ(uniformNumber.getValue(), 225);

    Structure mixed = ironOxide(fe2, fe3);
    SpaceGroupNumber number;
    searcher.identifySymmetry(mixed.cell, mixed.atoms, number);
    EXPECT_EQ(number.getValue(), 123);  // P4/mmm: layers of Fe2+ and Fe3+ alternate along c
    std::map<std::string, std::set<int>> chargesOfLabel;
    // Collecting the charges per label shows whether a label is shared: a set with two values
    // would mean that one orbit mixes both charges.
    for (const TaggedAtom& atom : mixed.atoms) {
        chargesOfLabel[atom.getSiteLabel()].insert(atom.getIon().getOxidationState().getValue());
    }
    // A missing label makes operator[] insert an empty set, so the comparison fails instead of
    // throwing.
    EXPECT_EQ(chargesOfLabel["Fe1"], (std::set<int>{2}));
    EXPECT_EQ(chargesOfLabel["Fe2"], (std::set<int>{3}));

    // The primitive cell holds one ion of each charge, each atom a copy of an input atom of its ion.
    Structure primitive = ironOxide(fe2, fe3);
    // The conversion replaces the atoms in place, so the tags of the new atoms can only be looked
    // up in a copy taken beforehand.
    const Structure input = primitive;
    SpaceGroupNumber primitiveNumber;
    searcher.convertToPrimitiveStructure(primitive.cell, primitive.atoms, primitiveNumber);
    EXPECT_EQ(primitiveNumber.getValue(), 123);
    // Only the centring (1/2, 1/2, 0) survives the two charges, so the cell halves and keeps 4 of
    // the 8 atoms. If the charges were ignored, the face-centred lattice would leave a quarter of
    // the volume and 2 atoms.
    ASSERT_EQ(primitive.atoms.size(), 4u);
    EXPECT_NEAR(volumeInCubicAngstrom(primitive.cell), 4.3 * 4.3 * 4.3 / 2.0, 1e-9);
    std::multiset<std::string> ions;
    for (const TaggedAtom& atom : primitive.atoms) {
        ions.insert(atom.getIon().toString());
        // The tag leads back to the input atom, so this fails if a conversion pairs the fields of
        // one atom with the ion of another.
        EXPECT_EQ(atom.getIon(), input.atoms[static_cast<std::size_t>(atom.tag)].getIon());
    }
    EXPECT_EQ(ions, (std::multiset<std::string>{"Fe2+", "Fe3+", "O2-", "O2-"}));

    // Written sites keep the two charges apart.
    Structure conventional = ironOxide(fe2, fe3);
    SpaceGroupNumber conventionalNumber;
    // This has to come first: it writes the symmetry texts on the atoms, and
    // getCrystallographicInformation throws for atoms without them.
    searcher.convertToConventionalStructure(conventional.cell, conventional.atoms, conventionalNumber);
    const auto information =
        searcher.getCrystallographicInformation(conventional.cell, conventional.atoms, conventionalNumber);
    std::map<std::string, int> chargeOfSite;
    std::multiset<int> ironCharges;
    for (const auto& site : information.getAtomSites()) {
        chargeOfSite[site.siteLabel()] = site.getFormalCharge();
        if (site.getAtomicNumber().getValue() == 26) {
            ironCharges.insert(site.getFormalCharge());
            // The conventional tetragonal cell is the primitive one, with a single iron of each
            // charge, so each iron is alone in its orbit.
            EXPECT_EQ(site.siteMultiplicity(), 1);
        }
    }
    // A repeated label would overwrite its map entry and leave fewer entries than sites, so equal
    // sizes prove the labels unique.
    EXPECT_EQ(chargeOfSite.size(), information.getAtomSites().size());
    EXPECT_EQ(ironCharges, (std::multiset<int>{2, 3}));
}

TEST(SpaceGroupTypeSearcher, PrimitiveCellUsesThePrecisionOfTheGroup) {
    // The pseudo body centre is 0.12 angstrom off: a lattice point at 0.3 angstrom, none at 0.1.
    const Structure structure = pseudoBodyCentred(0.03);
    const SpaceGroupTypeSearcher coarse(0.3 * bohrPerAngstrom);
    const SpaceGroupTypeSearcher fine(0.1 * bohrPerAngstrom);
    // At 0.3 angstrom the 0.24 angstrom misfit of the pseudo translation is tolerated and the cell
    // counts as body-centred cubic. This shows that the coarse result really differs from the fine
    // one tested below.
    EXPECT_EQ(coarse.getDataset(SpaceGroupTypeSearcher::toSpglibCell(structure.cell, structure.atoms))
                  .spaceGroupNumber.getValue(),
              229);

    Structure primitive = structure;
    SpaceGroupNumber number;
    fine.convertToPrimitiveStructure(primitive.cell, primitive.atoms, number);

    EXPECT_EQ(number.getValue(), 129);
    // Under group 129 the cell is already primitive, so both atoms and the full 4 * 4 * 4 = 64
    // cubic angstrom must remain. Reducing with a coarser precision than the group search would
    // merge the atoms and halve the cell.
    ASSERT_EQ(primitive.atoms.size(), 2u);
    EXPECT_NEAR(volumeInCubicAngstrom(primitive.cell), 64.0, 1e-9);
    const Vector difference = primitive.atoms[1].getPosition() - primitive.atoms[0].getPosition();
    // Even the nearest images of the two atoms are about 3.4 angstrom apart (2, 2 and 1.88 along
    // the axes), so a distance under 1 angstrom would mean one atom had been written twice.
    EXPECT_GT(std::sqrt(difference[0] * difference[0] + difference[1] * difference[1] + difference[2] * difference[2]),
              1.0 * bohrPerAngstrom);
}

TEST(SpaceGroupTypeSearcher, GroupFoundAtALargePrecisionIsWrittenWithItsOperations) {
    // Body-centred cubic only at precisions above 0.4 angstrom.
    Structure structure = pseudoBodyCentred(0.05);
    // The shift of 0.05 is 0.2 angstrom, which doubles to a misfit of 0.4; 0.5 angstrom lies above
    // it.
    const SpaceGroupTypeSearcher searcher(0.5 * bohrPerAngstrom);
    SpaceGroupNumber number;
    searcher.identifySymmetry(structure.cell, structure.atoms, number);
    ASSERT_EQ(number.getValue(), 229);

    const auto information = searcher.getCrystallographicInformation(structure.cell, structure.atoms, number);

    EXPECT_EQ(information.getSpaceGroupNumber().getValue(), 229);
    // 48 point operations times the 2 centring translations. Operations searched at a smaller
    // precision would belong to a tetragonal group and be fewer.
    EXPECT_EQ(information.getSymmetryOperations().size(), 96u);
    // Both atoms fall in one orbit through the centring, hence a single site of multiplicity 2.
    ASSERT_EQ(information.getAtomSites().size(), 1u);
    EXPECT_EQ(information.getAtomSites()[0].siteLabel(), "Na1");
    EXPECT_EQ(information.getAtomSites()[0].siteMultiplicity(), 2);
}

TEST(SpaceGroupTypeSearcher, RetriesWithSmallerPrecisions) {
    // Two atoms 0.11 angstrom apart: no dataset until the precision drops below that,
    // at 0.3 * 0.8^5 = 0.098 angstrom.
    Structure structure =
        makeStructure(orthogonalCell(10.0, 10.0, 10.0), {{na, {0.1, 0.2, 0.3}}, {na, {0.111, 0.2, 0.3}}});
    const SpaceGroupTypeSearcher searcher;
    const auto variables = searcher.getDataset(SpaceGroupTypeSearcher::toSpglibCell(structure.cell, structure.atoms));
    EXPECT_EQ(variables.spaceGroupNumber.getValue(), 123);
    // Each retry multiplies the precision by 0.8: 0.3, 0.24, 0.192, 0.154 and 0.123 angstrom all
    // exceed the 0.11 between the atoms, and the fifth reduction is the first below it. The
    // precision that worked is returned with the dataset.
    EXPECT_DOUBLE_EQ(variables.precision, 0.566917837387731 * std::pow(0.8, 5));
    // The retries work on a local value. The searcher keeps its own precision, so a later search
    // starts from the full one again.
    EXPECT_DOUBLE_EQ(searcher.getPrecision(), 0.566917837387731);
}

TEST(SpaceGroupTypeSearcher, OverlappingAtomsGiveNoDatasetAndChangeNothing) {
    // The two sodium atoms coincide, so no smaller precision can separate them and every retry
    // fails.
    Structure structure = makeStructure(orthogonalCell(5.0, 6.0, 7.0),
                                        {{na, {0.1, 0.2, 0.3}}, {na, {0.1, 0.2, 0.3}}, {o2, {0.5, 0.5, 0.5}}});
    const Structure before = structure;
    const SpaceGroupTypeSearcher searcher;
    const auto cell = SpaceGroupTypeSearcher::toSpglibCell(structure.cell, structure.atoms);
    const std::string message = "Could not obtain \"spglibDataset\".";

    // The message is the same for all three calls, but each must report its own method name.
    expectFailure<ApplicationException>([&] { searcher.getDataset(cell); }, "getDataset", message);
    expectFailure<ApplicationException>([&] { searcher.getConventionalOutputVariables(cell); },
                                        "getConventionalOutputVariables", message);
    expectFailure<ApplicationException>([&] { searcher.getSymmetryOperations(cell, SpaceGroupNumber(1)); },
                                        "getSymmetryOperations", message);

    // Starts at 5 and not at the default 1, so that a number overwritten before the failure would
    // be noticed.
    SpaceGroupNumber number(5);
    EXPECT_THROW(searcher.convertToPrimitiveStructure(structure.cell, structure.atoms, number), ApplicationException);
    EXPECT_THROW(searcher.convertToConventionalStructure(structure.cell, structure.atoms, number),
                 ApplicationException);
    EXPECT_THROW(searcher.identifySymmetry(structure.cell, structure.atoms, number), ApplicationException);
    EXPECT_EQ(number.getValue(), 5);
    EXPECT_EQ(structure.cell.getLatticeMatrix(), before.cell.getLatticeMatrix());
    ASSERT_EQ(structure.atoms.size(), before.atoms.size());
    for (std::size_t k = 0; k < before.atoms.size(); ++k) {
        EXPECT_EQ(structure.atoms[k].getPosition(), before.atoms[k].getPosition());
        // identifySymmetry also writes labels, so an empty label shows that it changed no atom
        // before it threw.
        EXPECT_TRUE(structure.atoms[k].getSiteLabel().empty());
    }
}

TEST(SpaceGroupTypeSearcher, CellWithoutAtomsGivesNoDataset) {
    const Structure empty = makeStructure(orthogonalCell(5.0, 6.0, 7.0), {});
    // Building the spglib cell from an empty atom list is allowed and must not throw; only the
    // search fails.
    const auto cell = SpaceGroupTypeSearcher::toSpglibCell(empty.cell, empty.atoms);
    expectFailure<ApplicationException>([&] { SpaceGroupTypeSearcher().getDataset(cell); }, "getDataset",
                                        "Could not obtain \"spglibDataset\".");
}

TEST(SpaceGroupTypeSearcher, FlatCellHasNoReducedCellAndStaysAsItIs) {
    UnitCell::Matrix m;
    m(0, 0) = 3.0;
    m(1, 0) = 6.0;  // b parallel to a
    m(2, 2) = 4.0;
    UnitCell cell(m);
    std::vector<TaggedAtom> atoms{TaggedAtom(na, Vector{1.0, 0.0, 1.0}, 0)};
    // The exception names getReducedUnitCell although the call is reduceUnitCell. With b = 2a the
    // cell has no volume, so there is no reduced cell to write back, and the exact comparisons
    // below require cell and atoms to be untouched.
    expectFailure<ApplicationException>([&] { SpaceGroupTypeSearcher().reduceUnitCell(cell, atoms); },
                                        "getReducedUnitCell", "Could not apply delaunay reduction.");
    EXPECT_EQ(cell.getLatticeMatrix(), m);
    EXPECT_EQ(atoms[0].getPosition(), (Vector{1.0, 0.0, 1.0}));
}

TEST(SpaceGroupTypeSearcher, RequiredGroupThatIsNeverFoundIsReportedOnStandardOutput) {
    const Structure rockSalt = ironOxide(fe2, fe2);
    const SpaceGroupTypeSearcher searcher;
    const auto cell = SpaceGroupTypeSearcher::toSpglibCell(rockSalt.cell, rockSalt.atoms);
    // 48 point operations times 4 face-centring translations. This control shows that the cell is
    // found when the right group is required, so the failure below comes from the number 221
    // alone.
    EXPECT_EQ(searcher.getSymmetryOperations(cell, SpaceGroupNumber(225)).size(), 192u);

    // Capturing starts just before the failing call. expectFailure swallows the expected
    // exception, so control reaches GetCapturedStdout, which ends the capture.
    testing::internal::CaptureStdout();
    expectFailure<ApplicationException>([&] { searcher.getSymmetryOperations(cell, SpaceGroupNumber(221)); },
                                        "getSymmetryOperations", "Could not find the argument space group number.");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Could not find the argument space group number."), std::string::npos);
    EXPECT_NE(output.find("getSymmetryOperations"), std::string::npos);
    EXPECT_EQ(output.back(), '\n');
}

TEST(SpaceGroupTypeSearcher, CrystallographicInformationNeedsSymmetryTexts) {
    Structure rockSalt = ironOxide(fe2, fe2);
    const SpaceGroupTypeSearcher searcher;
    // The number 225 is right for this cell. The call fails because the atoms come straight from
    // ironOxide and no search has written symmetry texts on them yet.
    expectFailure<InvalidOperationException>(
        [&] { searcher.getCrystallographicInformation(rockSalt.cell, rockSalt.atoms, SpaceGroupNumber(225)); },
        "getCrystallographicInformation", "Argument atoms do not have symmetry information.");
}

TEST(SpaceGroupTypeSearcher, GeneralPositionOfPmmmIsLetterCapitalA) {
    std::vector<std::pair<IonicAtomicNumber, Vector>> atoms;
    // The eight sign combinations of one point are its images under the three mirrors. No
    // coordinate is 0 or 1/2, so the point lies on no mirror and its site symmetry is 1. All eight
    // atoms form one orbit and share the label Na1.
    for (const double x : {0.11, -0.11}) {
        for (const double y : {0.23, -0.23}) {
            for (const double z : {0.31, -0.31}) {
                atoms.push_back({na, {x, y, z}});
            }
        }
    }
    // Three different edges keep the cell orthorhombic; equal ones could raise the symmetry above
    // Pmmm.
    Structure structure = makeStructure(orthogonalCell(3.0, 4.0, 5.0), atoms);
    SpaceGroupNumber number;
    SpaceGroupTypeSearcher(0.01).identifySymmetry(structure.cell, structure.atoms, number);
    EXPECT_EQ(number.getValue(), 47);
    for (const TaggedAtom& atom : structure.atoms) {
        // Pmmm has 27 Wyckoff positions, one more than the lower-case alphabet, so its last one,
        // the general position, continues with a capital.
        EXPECT_EQ(std::string(atom.getWyckoffSymbol()), "A");
        EXPECT_EQ(atom.getSiteSymmetrySymbol().getText(), "1");
        EXPECT_EQ(atom.getSiteLabel(), "Na1");
    }
}

TEST(SpaceGroupTypeSearcher, WorksFromSeveralThreadsAtOnce) {
    const std::vector<Structure> structures = {ironOxide(fe2, fe3), ironOxide(fe2, fe2), pseudoBodyCentred(0.03)};
    const SpaceGroupTypeSearcher searcher(0.1 * bohrPerAngstrom);
    std::vector<std::vector<std::string>> expected;
    // The expected results are computed on one thread before any other starts, so a difference
    // later can only come from running concurrently.
    for (const Structure& structure : structures) {
        Structure copy = structure;
        SpaceGroupNumber number;
        searcher.convertToPrimitiveStructure(copy.cell, copy.atoms, number);
        // A summary is the group number followed by label, ion and Wyckoff letter of each atom, so
        // a change in the order of the atoms counts as a mismatch too.
        std::vector<std::string> summary{std::to_string(number.getValue())};
        for (const TaggedAtom& atom : copy.atoms) {
            summary.push_back(atom.getSiteLabel() + atom.getIon().toString() + std::string(atom.getWyckoffSymbol()));
        }
        expected.push_back(summary);
    }

    constexpr std::size_t threadCount = 8;
    // Both vectors get their full size here and never grow while the threads run. Each thread
    // writes only to its own element, so no lock is needed.
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::string> failures(threadCount);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference, which holds because all threads are joined before those objects
        // go out of scope.
        threads.emplace_back([&, t] {
            // An exception that left the thread function would end the whole test program through
            // std::terminate, so it is kept as text and checked after the join.
            try {
                const SpaceGroupTypeSearcher own(0.1 * bohrPerAngstrom);
                for (int round = 0; round < 6; ++round) {
                    // The start is offset by the thread index, so threads work on different
                    // structures at the same time: thread 1 takes 1, 2, 0, 1, 2, 0. With 6 rounds
                    // and 3 structures, each thread converts each one twice.
                    const std::size_t s = (t + static_cast<std::size_t>(round)) % structures.size();
                    Structure copy = structures[s];
                    SpaceGroupNumber number;
                    own.convertToPrimitiveStructure(copy.cell, copy.atoms, number);
                    std::vector<std::string> summary{std::to_string(number.getValue())};
                    for (const TaggedAtom& atom : copy.atoms) {
                        summary.push_back(atom.getSiteLabel() + atom.getIon().toString() +
                                          std::string(atom.getWyckoffSymbol()));
                    }
                    mismatches[t] += summary != expected[s];
                }
            } catch (const std::exception& exception) {
                failures[t] = exception.what();
            } catch (...) {
                failures[t] = "unknown exception";
            }
        });
    }
    // The results may be read only after the joins, which make the writes of the threads visible
    // here.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < threadCount; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        // Checked besides the mismatches, because a thread that threw early may have counted none.
        EXPECT_EQ(failures[t], "") << "thread " << t;
    }
}

}  // namespace
