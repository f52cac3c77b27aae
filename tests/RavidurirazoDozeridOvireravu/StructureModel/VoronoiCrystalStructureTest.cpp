// Voronoi structure: expansion of CIF sites, candidate search, short-distance test and removals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiTestSupport.hpp"
#include "RoviVuzarod/Crystallography/IO/CifTestSupport.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using namespace VoronoiTest;
using RoviVuzarod::Crystallography::AtomSite;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Crystallography::Symmetry::CrystallographicSymmetryOperation;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;

// The occupancy goes in without any check here, so ConstructionFailures can hand the structure
// constructor a value above one. The charge is narrowed to 16 bits, which is ample for the small
// ion charges used below.
AtomSite makeSite(const char* element, int charge, const Vector& fractional, double occupancy = 1.0) {
    AtomSite site;
    site.setAtomicNumber(RoviVuzarod::Generic::AtomicNumber(std::string_view(element)));
    site.setFormalCharge(static_cast<std::int16_t>(charge));
    site.setPosition(fractional);
    site.setSiteOccupancy(occupancy);
    return site;
}

// The operations are stored exactly as given, the identity included only if the caller lists it.
// An empty list is therefore possible, and ConstructionFailures uses one to provoke an error.
CrystallographicInformation makeInformation(const Matrix& lattice, const std::vector<AtomSite>& sites,
                                            const std::vector<CrystallographicSymmetryOperation>& operations) {
    CrystallographicInformation information;
    information.setUnitCell(UnitCell(lattice));
    information.setAtomSites(sites);
    information.setSymmetryOperations(operations);
    return information;
}

// The edges are in angstrom while atom positions in the structure are Cartesian and in bohr. A
// fractional step of 0.02 along the first edge is 0.02 * 5 = 0.1 angstrom, which is how the
// distances quoted in the tests below come about.
const Matrix monoclinic = latticeFromParameters(5.0, 6.0, 7.0, 90.0, 104.0, 90.0);

// Every real crystal expands to the atom count and composition of its conventional cell.
TEST(VoronoiCrystalStructureTest, RealCrystalsExpandToTheirConventionalCells) {
    const auto references = TavrinTest::readCifReferences(dataPath("cif/reference.jsonl"));
    // Stops the test if the reference list is short or empty; otherwise the loop would run over
    // few or no crystals and still pass.
    ASSERT_GE(references.size(), 80u);
    for (const auto& reference : references) {
        const auto information =
            RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(dataPath("cif/" + reference.file));
        const VoronoiCrystalStructure structure(information);
        EXPECT_EQ(structure.getAtoms().size(), reference.atomsConventional) << reference.file;
        // The same atoms, in the same order, as the expansion that compares every pair.
        const auto expanded = TavrinTest::expandBySymmetry(information);
        // This has to be an ASSERT because the loop below indexes both lists with the same i and
        // would read past the end of the shorter one.
        ASSERT_EQ(structure.getAtoms().size(), expanded.size()) << reference.file;
        for (std::size_t i = 0; i < expanded.size(); ++i) {
            EXPECT_EQ(structure.getAtoms()[i].getIon(), expanded[i].ion) << reference.file << " atom " << i;
            for (std::size_t k = 0; k < 3; ++k) {
                // Positions get a tolerance of 1e-9 per component because the two expansions may
                // round differently, whereas the ions above must match exactly.
                EXPECT_NEAR(structure.getAtoms()[i].getPosition()[k], expanded[i].cartesian[k], 1e-9);
            }
        }
        // Counting goes by element symbol, so ions of one element with different charges share an
        // entry. Comparing the maps then fails on a wrong count as well as on a missing or extra
        // element.
        std::map<std::string, unsigned> counts;
        for (const VoronoiAtom& atom : structure.getAtoms()) {
            ++counts[atom.getIon().getAtomicNumber().toElementSymbol().toString()];
            EXPECT_EQ(atom.getSiteOccupancy(), 1.0);
        }
        EXPECT_EQ(counts, TavrinTest::parseFormula(reference.formulaConventional)) << reference.file;
        // Distances are passed in bohr, so half an angstrom is multiplied by bohrPerAngstrom
        // first. No two expanded atoms, periodic images included, may lie closer than that.
        EXPECT_FALSE(structure.hasInfeasibleInteratomicDistance(0.5 * bohrPerAngstrom)) << reference.file;
    }
}

// Each block checks one side of the merging rule: images of one site, two sites of the same
// element, and two sites of different elements.
TEST(VoronoiCrystalStructureTest, ConstructionKeepsTheFirstImageOfAnElement) {
    const std::vector<CrystallographicSymmetryOperation> operations = {
        CrystallographicSymmetryOperation("x", "y", "z"), CrystallographicSymmetryOperation("-x", "-y", "-z"),
        CrystallographicSymmetryOperation("x+1/2", "y", "z")};
    // A special position: all three images of (0, 0, 0) are two distinct places (0, 0, 0) and (1/2, 0, 0).
    {
        const VoronoiCrystalStructure structure(
            makeInformation(monoclinic, {makeSite("Na", 1, Vector{0.0, 0.0, 0.0})}, operations));
        ASSERT_EQ(structure.getAtoms().size(), 2u);
        // Atoms follow the order of the operations. The inversion maps the origin onto itself and
        // adds nothing, so index 1 holds the image of x+1/2. The tolerance covers the trip from
        // fractional to Cartesian coordinates and back.
        EXPECT_NEAR(structure.getUnitCell().toFractionalPosition(structure.getAtoms()[1].getPosition())[0], 0.5, 1e-12);
    }
    // Fe2+ then Fe3+ 0.1 angstrom apart across the cell edge: one atom, the Fe2+ with its occupancy.
    {
        const std::vector<CrystallographicSymmetryOperation> identity = {CrystallographicSymmetryOperation()};
        // Taken directly, the x coordinates differ by 0.98, or 4.9 angstrom. Through the cell edge
        // 0.999 is equivalent to -0.001, which leaves 0.02 * 5 = 0.1 angstrom. The sites merge
        // only if the comparison uses the nearest periodic image and ignores the charge.
        const VoronoiCrystalStructure structure(makeInformation(
            monoclinic,
            {makeSite("Fe", 2, Vector{0.999, 0.3, 0.3}, 0.6), makeSite("Fe", 3, Vector{0.019, 0.3, 0.3}, 0.4)},
            identity));
        ASSERT_EQ(structure.getAtoms().size(), 1u);
        EXPECT_EQ(structure.getAtoms()[0].getIon().getOxidationState().getValue(), 2);
        // The occupancy of the dropped site is discarded, not added: the result is 0.6 and not 0.6
        // + 0.4 = 1.0. Swapping the two sites in the input would keep Fe3+ with 0.4 instead.
        EXPECT_DOUBLE_EQ(structure.getAtoms()[0].getSiteOccupancy(), 0.6);
    }
    // Different elements on one place are all kept; a coordinate of -1e-17 wraps to 0, not to 1.
    {
        const std::vector<CrystallographicSymmetryOperation> identity = {CrystallographicSymmetryOperation()};
        // Adding 1 to -1e-17 gives exactly 1.0 in double precision, so a plain wrap would put Fe
        // one whole edge away from Co. The exact comparison of positions below detects that.
        const VoronoiCrystalStructure structure(makeInformation(
            monoclinic, {makeSite("Fe", 2, Vector{-1e-17, 0.5, 0.5}), makeSite("Co", 2, Vector{0.0, 0.5, 0.5})},
            identity));
        ASSERT_EQ(structure.getAtoms().size(), 2u);
        EXPECT_EQ(structure.getAtoms()[0].getPosition(), structure.getAtoms()[1].getPosition());
    }
}

// Failures are caught by hand where the method, message and class matter, because EXPECT_THROW
// checks the type alone. FAIL() returns from the test and throws nothing, so the catch blocks
// cannot swallow it.
TEST(VoronoiCrystalStructureTest, ConstructionFailures) {
    const std::vector<CrystallographicSymmetryOperation> identity = {CrystallographicSymmetryOperation()};
    try {
        VoronoiCrystalStructure structure(makeInformation(monoclinic, {makeSite("Na", 1, Vector{0, 0, 0})}, {}));
        FAIL() << "no operations accepted";
    } catch (const ArgumentOutOfRangeException& exception) {
        EXPECT_EQ(exception.getMethodName(), "constructor");
        EXPECT_EQ(exception.getMessage(), "Arugment crystallographic information has no symmetry operations.");
        EXPECT_NE(exception.getClassName().find("VoronoiCrystalStructure"), std::string::npos);
    }
    // An occupancy of exactly one is the largest accepted value; the next case shows that there is
    // no tolerance above it.
    EXPECT_NO_THROW(
        VoronoiCrystalStructure(makeInformation(monoclinic, {makeSite("Na", 1, Vector{0, 0, 0}, 1.0)}, identity)));
    try {
        VoronoiCrystalStructure structure(
            makeInformation(monoclinic, {makeSite("Na", 1, Vector{0, 0, 0}, 1.0000001)}, identity));
        FAIL() << "occupancy above one accepted";
    } catch (const ArgumentOutOfRangeException& exception) {
        // The range check sits in the atom's setter and its exception passes through the structure
        // constructor unchanged, hence the method and class names of the atom.
        EXPECT_EQ(exception.getMethodName(), "setSiteOccupancy");
        EXPECT_EQ(exception.getMessage(), "Argument value is more than one.");
        EXPECT_NE(exception.getClassName().find("VoronoiAtom"), std::string::npos);
    }
    VoronoiAtom atom(RoviVuzarod::Generic::IonicAtomicNumber("Na+"));
    // Every ordered comparison with NaN is false, so a check written only as "value > 1" would let
    // it through. The line below also shows that a rejected value leaves the previous occupancy in
    // place.
    EXPECT_THROW(atom.setSiteOccupancy(std::nan("")), ArgumentOutOfRangeException);
    EXPECT_EQ(atom.getSiteOccupancy(), 1.0);
}

// Indices are 16-bit: 65535 atoms are accepted, one more fails with its count, never wrapping.
TEST(VoronoiCrystalStructureTest, AtomCountIsLimitedTo65535) {
    // One grid point per angstrom gives 41 * 41 * 40 = 67240 places, enough for the 65536 sites
    // needed. The points are far enough apart that none are merged, which the exact count of 65535
    // further down confirms.
    const Matrix lattice = latticeFromParameters(41.0, 41.0, 40.0, 90.0, 90.0, 90.0);
    std::vector<AtomSite> sites;
    // All three loops repeat the size test, since stopping only the innermost one would let the
    // outer loops go on adding sites. The grid ends partway through the layer k = 38.
    for (int k = 0; k < 40 && sites.size() < 65536; ++k) {
        for (int j = 0; j < 41 && sites.size() < 65536; ++j) {
            for (int i = 0; i < 41 && sites.size() < 65536; ++i) {
                sites.push_back(makeSite("O", -2, Vector{i / 41.0, j / 41.0, k / 40.0}));
            }
        }
    }
    const std::vector<CrystallographicSymmetryOperation> identity = {CrystallographicSymmetryOperation()};
    try {
        VoronoiCrystalStructure structure(makeInformation(lattice, sites, identity));
        FAIL() << "65536 atoms accepted";
    } catch (const ArgumentOutOfRangeException& exception) {
        EXPECT_NE(exception.getMessage().find("more than 65535 atoms"), std::string::npos) << exception.toString();
    }
    // Removing one site gives the largest accepted structure, so the two constructions test both
    // sides of the limit.
    sites.pop_back();
    VoronoiCrystalStructure structure(makeInformation(lattice, sites, identity));
    ASSERT_EQ(structure.getAtoms().size(), 65535u);

    // Appending through getAtoms() bypasses the count check of the constructor. The search has to
    // check the count again before it narrows indices to 16 bits, where index 65536 would become
    // 0.
    structure.getAtoms().emplace_back(RoviVuzarod::Generic::IonicAtomicNumber("O2-"));
    try {
        structure.identifyNeighbours();
        FAIL() << "65536 atoms searched";
    } catch (const ArgumentOutOfRangeException& exception) {
        EXPECT_NE(exception.getMessage().find("65536 atoms"), std::string::npos) << exception.toString();
    }
}

// Both ratios and the radius are tested at their limits. Zero is allowed for the radius and the
// extension ratio, but the boundary ratio must be strictly greater than one: 1.0 throws and
// 1.0000001 is kept.
TEST(VoronoiCrystalStructureTest, SettersRejectOutOfRangeValuesAndKeepTheOldOne) {
    VoronoiCrystalStructure structure;
    // The radius is in bohr and equals 3 angstrom, which gives the candidate range of 2R = 6
    // angstrom used in the other tests.
    EXPECT_EQ(structure.getMaximumBondingRadius(), 5.66917837387731);
    EXPECT_EQ(structure.getChemicalBondExtensionRatio(), 0.1);
    EXPECT_EQ(structure.getChemicalBondBoundaryRatio(), 1.5);
    EXPECT_THROW(structure.setMaximumBondingRadius(-1e-9), ArgumentOutOfRangeException);
    EXPECT_THROW(structure.setChemicalBondExtensionRatio(-0.5), ArgumentOutOfRangeException);
    EXPECT_THROW(structure.setChemicalBondBoundaryRatio(1.0), ArgumentOutOfRangeException);
    EXPECT_THROW(structure.setMaximumBondingRadius(std::nan("")), ArgumentOutOfRangeException);
    // Read after the failed calls, including the NaN one, to show that validation comes before
    // assignment.
    EXPECT_EQ(structure.getMaximumBondingRadius(), 5.66917837387731);
    EXPECT_EQ(structure.getChemicalBondBoundaryRatio(), 1.5);
    structure.setMaximumBondingRadius(0.0);
    structure.setChemicalBondExtensionRatio(0.0);
    structure.setChemicalBondBoundaryRatio(1.0000001);
    EXPECT_EQ(structure.getChemicalBondBoundaryRatio(), 1.0000001);
    try {
        structure.setMaximumBondingRadius(-1.0);
    } catch (const ArgumentOutOfRangeException& exception) {
        EXPECT_EQ(exception.getMessage(), "Argument value is less than zero.");
        EXPECT_EQ(exception.getMethodName(), "setMaximumBondingRadius");
    }
}

// Compares the translation box, the neighbours in the cell and the translated neighbours of each
// atom with a direct search. The vectors are compared element by element, so order counts too. A
// failed ASSERT leaves only this helper; the calling test is marked as failed but continues.
void expectSameAsDirectSearch(const VoronoiCrystalStructure& structure, const std::string& what) {
    // Built anew on every call from the current structure, so it cannot carry results over from
    // before a change.
    const DirectSearch direct{structure};
    for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        ASSERT_EQ(structure.getLatticeTranslations(index), direct.box(i)) << what << " atom " << i;
        ASSERT_EQ(structure.getNeighbourIndices(index), direct.inCell(i)) << what << " atom " << i;
        ASSERT_EQ(structure.getTranslatedNeighbours(index), direct.translated(i)) << what << " atom " << i;
    }
}

// The cell list finds exactly the candidates of the direct search, in its order, on random
// triclinic cells: small cells (many translations), large ones (many bins), atoms outside the cell.
TEST(VoronoiCrystalStructureTest, CandidateSearchEqualsTheDirectSearch) {
    // The fixed seed makes failures repeatable. The generator is shared by all cases, so adding or
    // reordering a case changes the lattices and atoms of those after it.
    std::mt19937 random(20240611);
    struct Case {
        double minimumEdge;
        double maximumEdge;
        int atoms;
        double radius;  // angstrom
        double spread;  // fractional coordinates drawn from [-spread, 1 + spread)
    };
    // With 2R = 6 angstrom, edges of 1.2 to 3.0 need several cells in each direction, while edges
    // of 12 to 20 hold many atoms within one cell. A spread of 1.5 draws coordinates from [-1.5,
    // 2.5), and the last case uses the smallest radius the setter accepts, zero.
    const Case cases[] = {
        {1.2, 3.0, 3, 3.0, 0.0},     {3.0, 8.0, 12, 3.0, 0.0},    {3.0, 8.0, 12, 1.5, 1.5},
        {12.0, 20.0, 300, 2.0, 0.0}, {12.0, 20.0, 200, 3.0, 0.3}, {5.0, 6.0, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        for (int repeat = 0; repeat < 4; ++repeat) {
            const Matrix lattice = randomTriclinicLattice(random, c.minimumEdge, c.maximumEdge);
            std::uniform_real_distribution<double> coordinate(-c.spread, 1.0 + c.spread);
            std::vector<FractionalAtom> atoms;
            for (int i = 0; i < c.atoms; ++i) {
                atoms.push_back(
                    {i % 2 == 0 ? "Mg2+" : "O2-", Vector{coordinate(random), coordinate(random), coordinate(random)}});
            }
            VoronoiCrystalStructure structure = makeStructure(lattice, atoms);
            // The case radius replaces the default before the first search, and the direct search
            // reads it from the same structure.
            structure.setMaximumBondingRadius(c.radius * bohrPerAngstrom);
            expectSameAsDirectSearch(structure, "case " + std::to_string(c.atoms) + " atoms");
        }
    }
}

// The candidates are kept per atom list, cell and radius, and follow every change of them.
TEST(VoronoiCrystalStructureTest, CandidatesFollowChangesOfAtomsCellAndRadius) {
    std::mt19937 random(7);
    VoronoiCrystalStructure structure =
        makeStructure(randomTriclinicLattice(random, 4.0, 6.0),
                      {{"Na+", Vector{0.1, 0.2, 0.3}}, {"Cl-", Vector{0.6, 0.6, 0.7}}, {"Cl-", Vector{0.3, 0.9, 0.1}}});
    expectSameAsDirectSearch(structure, "initial");

    // The atom is changed through the reference from getAtoms(), so no setter of the structure
    // runs that could discard the kept candidates. The change must still be noticed at the next
    // query.
    structure.getAtoms()[1].setPosition(structure.getAtoms()[0].getPosition() + Vector{0.5, 0.0, 0.0});
    expectSameAsDirectSearch(structure, "moved atom");
    // The move left the two atoms 0.5 bohr apart, just under the limit of 0.6, so candidates from
    // before the move would not be enough for a reliable answer.
    EXPECT_TRUE(structure.hasInfeasibleInteratomicDistance(0.6));

    // The cell is also edited in place through a reference, again without a call on the structure
    // itself.
    structure.getUnitCell().setLatticeMatrix(randomTriclinicLattice(random, 3.0, 4.0));
    expectSameAsDirectSearch(structure, "new cell");

    structure.setMaximumBondingRadius(1.0 * bohrPerAngstrom);
    expectSameAsDirectSearch(structure, "new radius");

    structure.getAtoms().pop_back();
    expectSameAsDirectSearch(structure, "removed atom");

    // The structure already holds candidates when it is copied. The copy is changed and searched
    // first and the original checked afterwards, so any shared state would show up in the second
    // check.
    VoronoiCrystalStructure copy = structure;
    copy.getAtoms().emplace_back(RoviVuzarod::Generic::IonicAtomicNumber("K+"), Vector{1.0, 1.0, 1.0});
    expectSameAsDirectSearch(copy, "copy with an added atom");
    expectSameAsDirectSearch(structure, "original after the copy changed");

    // With no atoms left there is no pair to find, so even a limit of 10 gives false, whereas
    // asking for index 0 is an error and not an empty list.
    structure.clear();
    EXPECT_FALSE(structure.hasInfeasibleInteratomicDistance(10.0));
    EXPECT_THROW(structure.getNeighbourIndices(0), ArgumentOutOfRangeException);
}

// A cell that is degenerate or far too small for the radius fails before the search starts.
TEST(VoronoiCrystalStructureTest, UnboundedTranslationBoxesFail) {
    struct Case {
        const char* what;
        Matrix lattice;
        Vector fractional;
        const char* message;
    };
    // Each case reaches a different limit with 2R = 6 angstrom. The tiny cell needs about 6 / 0.02
    // = 300 cells each way, too many in total; the flat one needs 6 / 1e-4 = 60000 along one edge.
    // In the singular cell the third row is the sum of the other two, so its volume is zero.
    const Case cases[] = {
        {"tiny cell", latticeFromParameters(0.02, 0.03, 0.02, 80.0, 95.0, 100.0), Vector{0.1, 0.2, 0.3},
         "more than 1000000"},
        {"flat cell", latticeFromParameters(5.0, 5.0, 1e-4, 90.0, 90.0, 90.0), Vector{0.1, 0.2, 0.3},
         "beyond 16383 cells"},
        {"singular cell", latticeFromRows(Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{1, 1, 0}), Vector{0.1, 0.2, 0.3},
         "not finite"},
        {"atom far outside", latticeFromParameters(5.0, 5.0, 5.0, 90.0, 90.0, 90.0), Vector{0.5, 20000.0, 0.5},
         "beyond 16383 cells"},
    };
    for (const Case& c : cases) {
        VoronoiCrystalStructure structure = makeStructure(Matrix(), {});
        const UnitCell cell(c.lattice);
        // Positions are handed over in Cartesian form as row vector times lattice matrix. This
        // needs no inverse and so works for the singular cell too.
        structure.setStructure(cell, std::vector<VoronoiAtom>{VoronoiAtom(
                                         RoviVuzarod::Generic::IonicAtomicNumber("Na+"), c.fractional * c.lattice)});
        // The three entry points are called in turn on the same structure. A failed search must
        // not leave anything behind that lets the next call succeed.
        for (int call = 0; call < 3; ++call) {
            try {
                if (call == 0) structure.getLatticeTranslations(0);
                if (call == 1) structure.hasInfeasibleInteratomicDistance(1.0);
                if (call == 2) structure.identifyNeighbours();
                FAIL() << c.what << " call " << call;
            } catch (const InvalidOperationException& exception) {
                EXPECT_NE(exception.getMessage().find(c.message), std::string::npos)
                    << c.what << ": " << exception.toString();
            }
        }
    }
}

// Boxes small enough to pass, but so many candidates that the face selection would never end.
TEST(VoronoiCrystalStructureTest, CellsTooSmallForTheirAtomsFail) {
    const RoviVuzarod::Generic::IonicAtomicNumber sodium("Na+");
    struct Case {
        const char* what;
        Matrix lattice;
        std::size_t atoms;
    };
    // A sphere of 6 angstrom has a volume of about 905 cubic angstrom. The second cell has a
    // little under 10, so its 200 atoms give roughly 18000 candidates each. The first cell needs
    // about 6 / 0.2 = 30 cells each way, which stays below the limit of 1000000 translations.
    const Case cases[] = {
        {"one atom in a tiny cell", latticeFromParameters(0.2, 0.25, 0.2, 80.0, 95.0, 100.0), 1},
        {"many atoms in a small cell", latticeFromParameters(2.0, 2.5, 2.0, 80.0, 95.0, 100.0), 200},
    };
    for (const Case& c : cases) {
        std::vector<VoronoiAtom> atoms;
        for (std::size_t j = 0; j < c.atoms; ++j) {
            // Spreads the atoms along a line in the cell with t in [0, 1), so no two of them
            // coincide.
            const double t = static_cast<double>(j) / static_cast<double>(c.atoms);
            atoms.emplace_back(sodium, Vector{t, 0.5 * t, 0.25} * c.lattice);
        }
        VoronoiCrystalStructure structure = makeStructure(Matrix(), {});
        structure.setStructure(UnitCell(c.lattice), atoms);
        // Shows that the translation box is accepted, so the failure that follows comes from the
        // number of candidates and not from the box limits.
        EXPECT_NO_THROW(structure.getLatticeTranslations(0)) << c.what;
        try {
            structure.identifyNeighbours();
            FAIL() << c.what;
        } catch (const InvalidOperationException& exception) {
            EXPECT_EQ(exception.getMethodName(), "identifyNeighbours");
            EXPECT_NE(exception.getMessage().find("candidates per atom"), std::string::npos) << exception.toString();
        }
    }
}

TEST(VoronoiCrystalStructureTest, ShortDistanceTestIsStrictAndLimitedToTheCandidates) {
    // Two atoms exactly 2 bohr apart in a monoclinic cell.
    VoronoiCrystalStructure structure = makeStructure(monoclinic, {{"Na+", Vector{0, 0, 0}}, {"Cl-", Vector{0, 0, 0}}});
    // The positions are set directly in bohr because small integers are exact in binary. Going
    // through fractional coordinates could round the distance away from exactly 2 and blur the
    // strict comparison.
    structure.getAtoms()[0].setPosition(Vector{1.0, 2.0, 3.0});
    structure.getAtoms()[1].setPosition(Vector{1.0, 4.0, 3.0});
    EXPECT_FALSE(structure.hasInfeasibleInteratomicDistance(2.0));
    // The next double above 2.0 is already enough, so the test is "distance < limit" without any
    // tolerance.
    EXPECT_TRUE(structure.hasInfeasibleInteratomicDistance(std::nextafter(2.0, 3.0)));
    // A negative limit matches nothing. Comparing squares alone would go wrong here, since (-5)^2
    // = 25 is greater than 2^2 = 4.
    EXPECT_FALSE(structure.hasInfeasibleInteratomicDistance(-5.0));
    // Candidates lie closer than 2R = 6 angstrom: a pair at 6 angstrom or more is never tested.
    VoronoiCrystalStructure far = makeStructure(latticeFromParameters(30, 30, 30, 90, 90, 90),
                                                {{"Na+", Vector{0.1, 0.5, 0.5}}, {"Cl-", Vector{0.3001, 0.5, 0.5}}});
    // The atoms are 0.2001 * 30 = 6.003 angstrom apart, well below the limit of 10 but just
    // outside the candidate range. A limit above 2R therefore does not widen the search.
    EXPECT_FALSE(far.hasInfeasibleInteratomicDistance(10.0 * bohrPerAngstrom));
    // Moves the second atom to 5.99 angstrom from the first, whose x is 0.1 * 30 = 3; the value 15
    // is the fraction 0.5 of the 30 angstrom edge. The pair is now a candidate and the same call
    // returns true.
    far.getAtoms()[1].setPosition(Vector{0.1 * 30 + 5.99, 15.0, 15.0} * bohrPerAngstrom);
    EXPECT_TRUE(far.hasInfeasibleInteratomicDistance(10.0 * bohrPerAngstrom));
    EXPECT_EQ(far.getNeighbourIndices(0), std::vector<std::uint16_t>{1});
}

// Both atoms of a close pair go, whatever their occupancies, and the return value tells whether
// anything was removed.
TEST(VoronoiCrystalStructureTest, RemovalOfOverlappingAtoms) {
    // Na and Cl 0.2 angstrom apart are both removed; K far away stays, rebuilt with occupancy 1.
    VoronoiCrystalStructure structure = makeStructure(
        monoclinic,
        {{"Na+", Vector{0.1, 0.1, 0.1}, 0.5}, {"K+", Vector{0.5, 0.5, 0.5}, 0.7}, {"Cl-", Vector{0.14, 0.1, 0.1}}});
    EXPECT_TRUE(structure.removeAtomsWithinDistance(0.5 * bohrPerAngstrom));
    ASSERT_EQ(structure.getAtoms().size(), 1u);
    EXPECT_EQ(structure.getAtoms()[0].getIon().toString(), "K1+");
    EXPECT_EQ(structure.getAtoms()[0].getSiteOccupancy(), 1.0);
    // A second call finds nothing more to remove and returns false.
    EXPECT_FALSE(structure.removeAtomsWithinDistance(0.5 * bohrPerAngstrom));

    // An edge shorter than the distance puts every atom next to its own image.
    VoronoiCrystalStructure thin = makeStructure(latticeFromParameters(1.5, 6.0, 6.0, 90, 95, 90),
                                                 {{"Na+", Vector{0, 0, 0}}, {"Cl-", Vector{0.5, 0.5, 0.5}}});
    // Na and Cl are more than 4 angstrom apart, so neither is removed because of the other. Each
    // lies 1.5 angstrom from its own image along the short edge, which is below the limit of 2.
    EXPECT_TRUE(thin.removeAtomsWithinDistance(2.0 * bohrPerAngstrom));
    EXPECT_TRUE(thin.getAtoms().empty());
}

TEST(VoronoiCrystalStructureTest, RemovalOfCompetingPartiallyOccupiedAtoms) {
    const double distance = 0.5 * bohrPerAngstrom;
    // Mixed occupation of Fe and Co on one place (both partial) and a partial O next to a full Mg.
    VoronoiCrystalStructure structure = makeStructure(monoclinic, {{"Fe2+", Vector{0.2, 0.2, 0.2}, 0.5},
                                                                   {"Co2+", Vector{0.2, 0.2, 0.2}, 0.5},
                                                                   {"Mg2+", Vector{0.7, 0.7, 0.7}, 0.999},
                                                                   {"O2-", Vector{0.71, 0.7, 0.7}, 0.998},
                                                                   {"O2-", Vector{0.5, 0.9, 0.1}, 0.3}});
    EXPECT_TRUE(structure.removePartiallyOccupiedAtomsWithinDistance(distance));
    ASSERT_EQ(structure.getAtoms().size(), 3u);
    EXPECT_EQ(structure.getAtoms()[0].getIon().toString(), "Mg2+");
    EXPECT_EQ(structure.getAtoms()[1].getIon().toString(), "O2-");
    EXPECT_EQ(structure.getAtoms()[2].getIon().toString(), "O2-");
    for (const VoronoiAtom& atom : structure.getAtoms()) {
        EXPECT_EQ(atom.getSiteOccupancy(), 1.0);
    }

    // Nothing removed: all atoms stay, but none is partial any more.
    VoronoiCrystalStructure apart =
        makeStructure(monoclinic, {{"Fe2+", Vector{0.2, 0.2, 0.2}, 0.5}, {"Co2+", Vector{0.6, 0.2, 0.2}, 0.5}});
    // False means only that no atom was removed, not that the structure is unchanged: both
    // occupancies go from 0.5 to 1. The atoms are 0.4 * 5 = 2 angstrom apart, beyond the limit of
    // 0.5.
    EXPECT_FALSE(apart.removePartiallyOccupiedAtomsWithinDistance(distance));
    ASSERT_EQ(apart.getAtoms().size(), 2u);
    EXPECT_EQ(apart.getAtoms()[0].getSiteOccupancy(), 1.0);
    EXPECT_EQ(apart.getAtoms()[1].getSiteOccupancy(), 1.0);
}

// Back from the optimal model: the same cell, ions and positions in order, nothing else carried over.
TEST(VoronoiCrystalStructureTest, RoundTripThroughTheOptimalModel) {
    VoronoiCrystalStructure original = loadCif("libavogadro-data_CuO-Tenorite.cif");
    // A radius other than the default of 3 angstrom is needed here; otherwise the later check
    // could not tell a reset radius from one that was carried over.
    original.setMaximumBondingRadius(2.0 * bohrPerAngstrom);
    // Fills the neighbour lists of the original, so that finding them empty after the round trip
    // means something. The last check in the loop confirms that they were filled.
    original.identifyNeighbours();
    const RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure optimal(original);
    const VoronoiCrystalStructure back(optimal);
    // Lattice and positions are compared exactly, so the round trip must copy the numbers and not
    // convert them through fractional coordinates or other units.
    EXPECT_EQ(back.getUnitCell().getLatticeMatrix(), original.getUnitCell().getLatticeMatrix());
    EXPECT_EQ(back.getMaximumBondingRadius(), VoronoiCrystalStructure::defaultMaximumBondingRadius);
    ASSERT_EQ(back.getAtoms().size(), original.getAtoms().size());
    for (std::size_t i = 0; i < back.getAtoms().size(); ++i) {
        EXPECT_EQ(back.getAtoms()[i].getIon(), original.getAtoms()[i].getIon());
        EXPECT_EQ(back.getAtoms()[i].getPosition(), original.getAtoms()[i].getPosition());
        EXPECT_EQ(back.getAtoms()[i].getSiteOccupancy(), 1.0);
        EXPECT_TRUE(back.getAtoms()[i].getNeighbours().empty());
        EXPECT_FALSE(original.getAtoms()[i].getNeighbours().empty());
    }
}

}  // namespace
