// Tracing, constraining and pruning of the distance constrainer, its setters and predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiTestSupport.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using namespace BooleanTest;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;

// Ratios with exact binary products: x = 1.5, T = 4, C = 2.
TestConstrainer makeStructure(const Matrix& lattice, const std::vector<AtomSpec>& specs) {
    TestConstrainer structure;
    // The default ratio 1.3 has no exact binary form. With 1.5 a cut-off such as 2 * 1.5 * 3 = 9
    // comes out exact, so tests can place atoms right at a bound and rely on the strict
    // comparison.
    structure.setExclusiveRadiusRatio(1.5);
    setAtoms(structure, lattice, specs);
    return structure;
}

// Gives one string per atom, in atom order, so an expected list also fixes which atom holds which
// partner. As the expected values show, ion, cov and rep name partners in the same cell, a leading
// t marks partners in other cells, and "-" stands for an atom without partners.
std::vector<std::string> relationsOf(const TestConstrainer& structure) {
    std::vector<std::string> result;
    for (const BooleanAtom& atom : structure.getAtoms()) {
        result.push_back(relations(atom));
    }
    return result;
}

// Keeps the order of the pairs, so comparing the result with an expected list checks the order of
// the traced or constrained list as well as its content.
std::vector<std::string> texts(const std::vector<AtomPairTranslation>& pairs) {
    std::vector<std::string> result;
    for (const AtomPairTranslation& pair : pairs) {
        result.push_back(text(pair));
    }
    return result;
}

// The order matters. Tracing drops the old partners and both pair lists and fills the traced list,
// the update picks from that list the pairs within the constrainer cut-offs, and constraining then
// turns distances into bonds and repulsions. Constraining straight after tracing would find no
// image pairs, because tracing leaves the constrained list empty.
void refresh(TestConstrainer& structure) {
    structure.traceInteratomicDistances();
    structure.updateConstrainedPairs();
    structure.constrainInteratomicDistances();
}

// Covers three kinds of argument: values that are taken, values that are ignored without an error,
// and values that are refused with an exception. The accepted values set in the first part are
// compared again at the end, to show that a refused call changed nothing.
TEST(InteratomicDistanceConstrainerTest, SettersRefuseAndKeepAsDocumented) {
    TestConstrainer structure;
    EXPECT_EQ(structure.getFeasibleErrorRate(), 0.0);
    EXPECT_EQ(structure.getExclusiveRadiusRatio(), 1.3);
    EXPECT_EQ(structure.getInteratomicDistanceTracerCutoffRatio(), 4.0);
    EXPECT_EQ(structure.getInteratomicDistanceConstrainerCutoffRatio(), 2.0);

    structure.setFeasibleErrorRate(0.1);
    // An error rate of 0 is ignored rather than stored, so the rate stays 0.1. Once a rate has
    // been set, this setter does not bring back the initial 0.
    structure.setFeasibleErrorRate(0.0);
    EXPECT_EQ(structure.getFeasibleErrorRate(), 0.1);
    // Unlike the two cut-off ratios below, this ratio takes exactly 1 as a real value.
    structure.setExclusiveRadiusRatio(1.0);
    EXPECT_EQ(structure.getExclusiveRadiusRatio(), 1.0);
    structure.setInteratomicDistanceTracerCutoffRatio(6.0);
    // A cut-off ratio of exactly 1 leaves the earlier 6 in place, while anything below 1 throws,
    // as the cases further down show. The constrainer ratio behaves the same way.
    structure.setInteratomicDistanceTracerCutoffRatio(1.0);
    EXPECT_EQ(structure.getInteratomicDistanceTracerCutoffRatio(), 6.0);
    structure.setInteratomicDistanceConstrainerCutoffRatio(3.0);
    structure.setInteratomicDistanceConstrainerCutoffRatio(1.0);
    EXPECT_EQ(structure.getInteratomicDistanceConstrainerCutoffRatio(), 3.0);

    struct Case {
        std::function<void()> call;
        const char* method;
        const char* message;
    };
    // Each call passes a value below its setter's limit: less than 0 for the error rate, less than
    // 1 for the three ratios. The method name is listed too because the exception must report the
    // setter that was called.
    const Case cases[] = {
        {[&] { structure.setFeasibleErrorRate(-0.1); }, "setFeasibleErrorRate", "Argument value is less than zero."},
        {[&] { structure.setExclusiveRadiusRatio(0.99); }, "setExclusiveRadiusRatio",
         "Argument value is less than one."},
        {[&] { structure.setInteratomicDistanceTracerCutoffRatio(0.5); }, "setInteratomicDistanceTracerCutoffRatio",
         "Argument value is less than one."},
        {[&] { structure.setInteratomicDistanceConstrainerCutoffRatio(-1.0); },
         "setInteratomicDistanceConstrainerCutoffRatio", "Argument value is less than one."},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached only when the setter threw nothing, so a missing exception fails the test
            // and names the setter.
            ADD_FAILURE() << c.method;
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getMethodName(), c.method);
            EXPECT_EQ(e.getMessage(), c.message);
            // The exception must carry the name of the concrete class, TestConstrainer, on which
            // the setter was called. A substring is enough, so any qualification around the name
            // does not matter.
            EXPECT_NE(e.getClassName().find("TestConstrainer"), std::string::npos) << e.getClassName();
        }
    }
    // The refused calls must leave the four values as the accepted calls set them, which requires
    // each setter to check its argument before storing it.
    EXPECT_EQ(structure.getFeasibleErrorRate(), 0.1);
    EXPECT_EQ(structure.getExclusiveRadiusRatio(), 1.0);
    EXPECT_EQ(structure.getInteratomicDistanceTracerCutoffRatio(), 6.0);
    EXPECT_EQ(structure.getInteratomicDistanceConstrainerCutoffRatio(), 3.0);
}

// Every predicate is false exactly at its bound and true a sixteenth of a bohr on the allowed side.
// Radius sums: cmin 2, cmax 3, imin 3, imax 4, rep 2.5; x = 1.5, T = 4, C = 2, e as given.
TEST(InteratomicDistanceConstrainerTest, PredicatesAreStrictAtTheirBounds) {
    enum class Side { below, above };  // the side on which the predicate holds
    // One predicate with the single bound under test. The side tells in which direction the
    // distance has to move from the bound for the predicate to become true, and translated cases
    // measure to an image of atom 1 instead of atom 1 itself.
    struct Case {
        const char* name;
        double errorRate;
        double bound;
        Side side;
        bool translated;
        std::function<bool(const TestConstrainer&)> test;
    };
    const LatticeTranslation t(1, 0, 0);
    // The bounds follow from the radius sums. Windows run from |1 - e| * min to (1 + e) * max:
    // covalent with e = 0.5 gives 0.5 * 2 = 1 and 1.5 * 3 = 4.5, and with e = 1.5 the absolute
    // value gives 1 again. Exclusions hold beyond (1 - e) * x * max, so 0.5 * 1.5 * 3 = 2.25 for
    // covalent. Constrainer cut-offs are C * sum, exclusion cut-offs C * x * sum. Tracer cut-offs
    // are T * x * sum, as in 4 * 1.5 * 4 = 24 for ionic, but T * 2.5 = 10 for repulsion.
    const std::vector<Case> cases = {
        {"covalent window lower", 0.5, 1.0, Side::above, false, [](auto& s) { return s.isCovalentBondFeasible(0, 1); }},
        {"covalent window upper", 0.5, 4.5, Side::below, false, [](auto& s) { return s.isCovalentBondFeasible(0, 1); }},
        {"covalent window e = 1.5", 1.5, 1.0, Side::above, false,
         [](auto& s) { return s.isCovalentBondFeasible(0, 1); }},
        {"covalent window upper e = 1.5", 1.5, 7.5, Side::below, false,
         [](auto& s) { return s.isCovalentBondFeasible(0, 1); }},
        {"translated covalent window lower", 0.5, 1.0, Side::above, true,
         [t](auto& s) { return s.isTranslatedCovalentBondFeasible(0, 1, t); }},
        {"translated covalent window upper", 0.5, 4.5, Side::below, true,
         [t](auto& s) { return s.isTranslatedCovalentBondFeasible(0, 1, t); }},
        {"ionic window lower", 0.5, 1.5, Side::above, false, [](auto& s) { return s.isIonicBondFeasible(0, 1); }},
        {"ionic window upper", 0.5, 6.0, Side::below, false, [](auto& s) { return s.isIonicBondFeasible(0, 1); }},
        {"translated ionic window lower", 0.5, 1.5, Side::above, true,
         [t](auto& s) { return s.isTranslatedIonicBondFeasible(0, 1, t); }},
        {"translated ionic window upper", 0.5, 6.0, Side::below, true,
         [t](auto& s) { return s.isTranslatedIonicBondFeasible(0, 1, t); }},
        {"repulsion", 0.5, 1.25, Side::above, false, [](auto& s) { return s.isIonicRepulsionFeasible(0, 1); }},
        {"covalent exclusion", 0.5, 2.25, Side::above, false,
         [](auto& s) { return s.isCovalentExclusionFeasible(0, 1); }},
        {"ionic exclusion", 0.5, 3.0, Side::above, false, [](auto& s) { return s.isIonicExclusionFeasible(0, 1); }},
        {"covalent constrainer cut-off", 0.0, 6.0, Side::below, false,
         [](auto& s) { return s.isWithinCovalentConstrainerCutoff(0, 1); }},
        {"covalent constrainer cut-off by shift", 0.0, 6.0, Side::below, true,
         [](auto& s) {
             // This overload takes a Cartesian shift instead of a lattice translation. Row 0 of
             // the lattice matrix is the cell vector along a, so the shift reaches the same image
             // as the translation (1, 0, 0).
             return s.isWithinCovalentConstrainerCutoff(0, 1, s.getUnitCell().getLatticeMatrix().getRow(0));
         }},
        {"ionic constrainer cut-off", 0.0, 8.0, Side::below, false,
         [](auto& s) { return s.isWithinIonicConstrainerCutoff(0, 1); }},
        {"repulsion constrainer cut-off", 0.0, 5.0, Side::below, false,
         [](auto& s) { return s.isWithinRepulsionConstrainerCutoff(0, 1); }},
        {"covalent exclusion cut-off", 0.0, 9.0, Side::below, false,
         [](auto& s) { return s.isWithinCovalentExclusionCutoff(0, 1); }},
        {"ionic exclusion cut-off", 0.0, 12.0, Side::below, false,
         [](auto& s) { return s.isWithinIonicExclusionCutoff(0, 1); }},
        {"covalent tracer cut-off", 0.0, 18.0, Side::below, true,
         [t](auto& s) { return s.isWithinCovalentTracerCutoff(0, 1, t); }},
        {"ionic tracer cut-off", 0.0, 24.0, Side::below, true,
         [t](auto& s) { return s.isWithinIonicTracerCutoff(0, 1, t); }},
        {"repulsion tracer cut-off", 0.0, 10.0, Side::below, true,
         [t](auto& s) { return s.isWithinRepulsionTracerCutoff(0, 1, t); }},
    };
    // A power of two, so dividing a coordinate by the edge and multiplying it back loses no bits,
    // and the distance at step 0 is exactly the bound.
    const double edge = 64.0;
    for (const Case& c : cases) {
        // Step 0 puts the partner on the bound, where the predicate must be false. Step 0.0625 is
        // exact in binary and moves it to the allowed side: an upper bound of 4.5 is tried at 4.5
        // (false) and at 4.4375 (true).
        for (const double step : {0.0, 0.0625}) {
            const double distance = c.bound + (c.side == Side::above ? step : -step);
            // Partner along a; a translated case puts it one cell back and looks at its image.
            const double x = 8.0 + distance - (c.translated ? edge : 0.0);
            // Atom 0 sits at 0.125 * 64 = 8. For a translated case with distance 4.5, x is 8 + 4.5
            // - 64 = -51.5, outside the cell, and its image one cell further along a lies at 12.5,
            // which is 4.5 from atom 0.
            TestConstrainer structure =
                makeStructure(cubic(edge), {{"Na+", Vector{0.125, 0.25, 0.25}}, {"Cl-", Vector{x / edge, 0.25, 0.25}}});
            structure.setFeasibleErrorRate(c.errorRate);
            EXPECT_EQ(c.test(structure), step != 0.0) << c.name << " at distance " << distance;
        }
    }
    // With e = 1 the lower bounds vanish.
    TestConstrainer structure =
        makeStructure(cubic(edge), {{"Si", Vector{0.125, 0.25, 0.25}}, {"Si", Vector{0.125 + 1e-6, 0.25, 0.25}}});
    // The atoms are 64 * 1e-6 = 6.4e-5 bohr apart, which passes only because the factor 1 - e is
    // now 0. With the initial rate of 0 the covalent window would begin at 2.
    structure.setFeasibleErrorRate(1.0);
    EXPECT_TRUE(structure.isCovalentBondFeasible(0, 1));
    EXPECT_TRUE(structure.isIonicRepulsionFeasible(0, 1));
    EXPECT_TRUE(structure.isCovalentExclusionFeasible(0, 1));
}

// One fixture per pair relation, in a cubic cell of 32 bohr (x = 1.5, C = 2): ionic bonds within 8,
// covalent bonds within 6, like pairs constrained across cells within 5 (9 when both allow covalent
// bonds), opposite pairs within 12, pairs with a neutral atom within 9.
TEST(InteratomicDistanceConstrainerTest, PairRelationsFromDistancesAndCoordinationNumbers) {
    const double e = 1.0 / 32.0;  // one bohr in fractional units
    // The fields are the atoms, the relations expected for each atom and the image pairs expected
    // in the constrained list. The last one defaults to empty, so a case that leaves it out still
    // asserts that no image pair came within its cut-off.
    struct Case {
        const char* name;
        std::vector<AtomSpec> atoms;
        std::vector<std::string> expected;
        std::vector<std::string> constrained = {};
    };
    // The numbers after a position are the covalent and ionic coordination numbers; 0 forbids that
    // kind of bond. Like charges inside the cell repel at any distance unless they bond, while
    // images repel only when they are listed. With Na+ at 1 and 27.5, the image at -4.5 is 5.5
    // away, beyond 5, and gets no entry. With the second at 28.5 the image is 4.5 away and
    // repelled. Mg2+ may bond covalently, so at 5.5, within 6, the image is bonded instead.
    const std::vector<Case> cases = {
        {"ionic bond", {{"Na+", Vector{8 * e, 0.25, 0.25}}, {"Cl-", Vector{15 * e, 0.25, 0.25}}}, {"ion{1}", "ion{0}"}},
        {"ionic exclusion at the cut-off",
         {{"Na+", Vector{8 * e, 0.25, 0.25}}, {"Cl-", Vector{16 * e, 0.25, 0.25}}},
         {"-", "-"}},
        {"ionic exclusion by coordination number 0",
         {{"Na+", Vector{8 * e, 0.25, 0.25}}, {"Cl-", Vector{12 * e, 0.25, 0.25}, -1, 0}},
         {"-", "-"}},
        {"covalent bond with a neutral atom",
         {{"Si", Vector{8 * e, 0.25, 0.25}}, {"O2-", Vector{13 * e, 0.25, 0.25}}},
         {"cov{1}", "cov{0}"}},
        {"covalent exclusion at the cut-off",
         {{"Si", Vector{8 * e, 0.25, 0.25}}, {"Si", Vector{14 * e, 0.25, 0.25}}},
         {"-", "-"}},
        {"covalent exclusion by coordination number 0",
         {{"Si", Vector{8 * e, 0.25, 0.25}, 0}, {"Si", Vector{12 * e, 0.25, 0.25}}},
         {"-", "-"}},
        {"like charges far apart repel",
         {{"Na+", Vector{8 * e, 0.25, 0.25}, 0}, {"Na+", Vector{22 * e, 0.25, 0.25}, 0}},
         {"rep{1}", "rep{0}"}},
        {"like charges allowing covalent bonds bond",
         {{"Mg2+", Vector{8 * e, 0.25, 0.25}}, {"Mg2+", Vector{13.5 * e, 0.25, 0.25}}},
         {"cov{1}", "cov{0}"}},
        {"like charges close with one coordination number 0 repel",
         {{"O2-", Vector{8 * e, 0.25, 0.25}, 0}, {"O2-", Vector{11 * e, 0.25, 0.25}}},
         {"rep{1}", "rep{0}"}},
        {"ionic bond across the cell boundary",
         {{"Na+", Vector{1 * e, 0.25, 0.25}}, {"Cl-", Vector{29 * e, 0.25, 0.25}}},
         {"tion{1(-1,0,0)}", "tion{0(1,0,0)}"},
         {"0-1(-1,0,0)"}},
        {"like pair bonded across the boundary as inside",
         {{"Mg2+", Vector{1 * e, 0.25, 0.25}}, {"Mg2+", Vector{27.5 * e, 0.25, 0.25}}},
         {"rep{1} tcov{1(-1,0,0)}", "rep{0} tcov{0(1,0,0)}"},
         {"0-1(-1,0,0)"}},
        {"like pair that cannot bond keeps the repulsion bound",
         {{"Na+", Vector{1 * e, 0.25, 0.25}, 0}, {"Na+", Vector{27.5 * e, 0.25, 0.25}, 0}},
         {"rep{1}", "rep{0}"}},
        {"like pair repelled across the boundary",
         {{"Na+", Vector{1 * e, 0.25, 0.25}, 0}, {"Na+", Vector{28.5 * e, 0.25, 0.25}, 0}},
         {"rep{1} trep{1(-1,0,0)}", "rep{0} trep{0(1,0,0)}"},
         {"0-1(-1,0,0)"}},
        {"three atoms: two ionic bonds and a repulsion",
         {{"Cl-", Vector{1 * e, 0.25, 0.25}, 0},
          {"Na+", Vector{8 * e, 0.25, 0.25}},
          {"Cl-", Vector{15 * e, 0.25, 0.25}, 0}},
         {"ion{1} rep{2}", "ion{0 2}", "ion{1} rep{0}"}},
        {"three atoms: a neutral atom bonds both ions, the ions bond each other",
         {{"Si", Vector{8 * e, 8 * e, 0.25}},
          {"O2-", Vector{12 * e, 8 * e, 0.25}},
          {"Mg2+", Vector{8 * e, 12 * e, 0.25}}},
         {"cov{1 2}", "cov{0} ion{2}", "cov{0} ion{1}"}},
    };
    for (const Case& c : cases) {
        // With an edge of 32 and cut-offs of at most 12, image pairs come into play only for atoms
        // near opposite faces, so the cases in the middle of the cell test the pairs inside it
        // alone.
        TestConstrainer structure = makeStructure(cubic(32.0), c.atoms);
        refresh(structure);
        EXPECT_EQ(relationsOf(structure), c.expected) << c.name;
        EXPECT_EQ(texts(structure.getConstrainedPairs()), c.constrained) << c.name;
    }
}

// An atom alone in a small cell relates to its own images; each image pair is listed once.
TEST(InteratomicDistanceConstrainerTest, OwnImages) {
    // The six nearest images, sorted by u, then v, then w, as the partner text lists them. Both a
    // translation and its opposite appear, because each end of an image pair records the other.
    const std::string axes = "0(-1,0,0) 0(0,-1,0) 0(0,0,-1) 0(0,0,1) 0(0,1,0) 0(1,0,0)";
    {
        // Neutral: images at 5 are within C·Σcmax = 6, face diagonals (7.07) are not.
        TestConstrainer structure = makeStructure(cubic(5.0), {{"Si", Vector{0.5, 0.5, 0.5}}});
        refresh(structure);
        EXPECT_EQ(relationsOf(structure), std::vector<std::string>{"tcov{" + axes + "}"});
        // A pair of an atom with its own image by t is the same pair as the one by -t, so the list
        // keeps only the translation that sorts above zero. The partner entries for both
        // directions come from that one pair.
        for (const AtomPairTranslation& pair : structure.getTracedPairs()) {
            EXPECT_EQ(pair.i, 0);
            EXPECT_EQ(pair.j, 0);
            EXPECT_GT(pair.translation, LatticeTranslation()) << text(pair);
        }
        // The list runs in ascending order of translation, and (0,0,1) is the first one above
        // zero.
        EXPECT_EQ(texts(structure.getConstrainedPairs()).front(), "0-0(0,0,1)");
        EXPECT_EQ(structure.getConstrainedPairs().size(), 13u);  // 3 axes, 6 face and 4 body diagonals within 9
    }
    {
        // Charged without covalent bonds: repulsions within C·Σrep = 5.
        TestConstrainer structure = makeStructure(cubic(4.0), {{"Na+", Vector{0.5, 0.5, 0.5}, 0}});
        // With an edge of 4 the axis images are repelled, while the face diagonals at 5.66 lie
        // outside 5 and are not listed.
        refresh(structure);
        EXPECT_EQ(relationsOf(structure), std::vector<std::string>{"trep{" + axes + "}"});
    }
    {
        // Charged and allowed covalent bonds: bonded to images at 5.5, within C·Σcmax = 6 but beyond
        // C·Σrep = 5.
        TestConstrainer structure = makeStructure(cubic(5.5), {{"Mg2+", Vector{0.5, 0.5, 0.5}}});
        // When both atoms allow covalent bonds, like pairs are listed within C * max(rep, x *
        // cmax) = 2 * max(2.5, 4.5) = 9. The 12 face diagonals at 7.78 are therefore listed but
        // lie too far to bond, and become repulsions. The body diagonals at 9.53 are beyond the
        // list.
        refresh(structure);
        EXPECT_EQ(relationsOf(structure), std::vector<std::string>{"tcov{" + axes +
                                                                   "} trep{0(-1,-1,0) 0(-1,0,-1) 0(-1,0,1) 0(-1,1,0) "
                                                                   "0(0,-1,-1) 0(0,-1,1) 0(0,1,-1) 0(0,1,1) 0(1,-1,0) "
                                                                   "0(1,0,-1) 0(1,0,1) 0(1,1,0)}"});
    }
}

// The traced list is exactly the pairs found by trying every translation far around each atom with
// the cut-off of its charge class, in order; the constrained list is its part within the constrainer
// cut-offs, also after the atoms have moved. Small cells of a few atoms, whose cut-offs span many cells,
// and larger cells of many atoms (which the tracer searches through bins).
TEST(InteratomicDistanceConstrainerTest, TracerAgreesWithBruteForceOnSkewedCells) {
    // The fixed seed makes runs repeatable. The engine's sequence is set by the C++ standard but
    // the results of the distributions are not, so the cells and atoms of a given trial can differ
    // between standard libraries.
    std::mt19937 random(20260311);
    // The species are chosen so that pairs reach each branch of the cut-off below: both charge
    // signs, a neutral atom, and ions with and without covalent bonds (Na+ and Cl- have covalent
    // coordination number 0, Mg2+ and O2- do not). The radii differ between species, so using the
    // wrong radius or the wrong atom shows up in the list.
    const std::vector<AtomSpec> species = {
        {"Na+", Vector{}, 0, 6, 1.5, 2.0, 1.6, 2.1, 1.9},   {"Cl-", Vector{}, 0, 6, 1.6, 1.9, 2.8, 3.3, 2.2},
        {"Mg2+", Vector{}, -1, 4, 1.1, 1.6, 1.2, 1.5, 1.4}, {"O2-", Vector{}, 2, -1, 1.0, 1.3, 2.3, 2.6, 1.2},
        {"Si", Vector{}, 4, 0, 1.9, 2.2, 1.0, 1.0, 1.0},
    };
    std::uniform_int_distribution<std::size_t> pick(0, species.size() - 1);
    std::uniform_real_distribution<double> coordinate(0.0, 1.0);

    // Computes the expected cut-off of a pair independently of the constrainer. The same formula
    // serves both lists, with the tracer ratio or the constrainer ratio passed in. For Mg2+ with
    // Mg2+ at x = 1.3 and ratio 2 it is 2 * max(2.8, 1.3 * 3.2) = 8.32.
    const auto pairCutoff = [](const TestConstrainer& s, const BooleanAtom& a, const BooleanAtom& b, double ratio) {
        const double x = s.getExclusiveRadiusRatio();
        const int sa = a.ion.getOxidationState().getValue();
        const int sb = b.ion.getOxidationState().getValue();
        const double rep = a.ionicRepulsionRadius.get() + b.ionicRepulsionRadius.get();
        const double cmax = a.covalentRadius.getMaximum() + b.covalentRadius.getMaximum();
        // Neutral atoms must be handled first. The sign test on the next line counts 0 as not
        // positive, so Si beside Na+ would otherwise be taken for a pair of opposite charges.
        if (sa == 0 || sb == 0) return ratio * x * cmax;
        if ((sa > 0) != (sb > 0)) return ratio * x * (a.ionicRadius.getMaximum() + b.ionicRadius.getMaximum());
        const bool covalent = a.coordinationNumberConstraint.getCovalentCoordinationNumber() != 0 &&
                              b.coordinationNumberConstraint.getCovalentCoordinationNumber() != 0;
        return covalent ? ratio * std::max(rep, x * cmax) : ratio * rep;
    };

    // The last cell is a needle: its third axis lies almost in the plane of the other two.
    for (int trial = 0; trial < 15; ++trial) {
        // Trials 0 to 11 use small cells with 2 to 8 atoms, 12 and 13 use larger cells with 150
        // atoms, and 14 is the needle with 3.
        const bool many = trial == 12 || trial == 13;
        const bool needle = trial == 14;
        // In the needle the third vector minus the first is (0, 0, 0.07), so the images by (-n, 0,
        // n) are stacked 0.07 bohr apart, and a cut-off of 14 bohr spans 200 of them in each
        // direction. Large opposite translations thus give short distances, which a search limited
        // to neighbouring cells would miss.
        const Matrix lattice = needle ? rows(Vector{80, 0, 0}, Vector{0, 80, 0}, Vector{80, 0, 0.07})
                               : many ? VoronoiTest::randomTriclinicLattice(random, 14.0, 20.0)
                                      : VoronoiTest::randomTriclinicLattice(random, 2.5, 6.0);
        std::vector<AtomSpec> specs;
        const int count = many ? 150 : (needle ? 3 : 2 + trial % 7);
        for (int n = 0; n < count; ++n) {
            AtomSpec spec = species[pick(random)];
            spec.fractional = Vector{coordinate(random), coordinate(random), coordinate(random)};
            specs.push_back(spec);
        }
        TestConstrainer structure;
        setAtoms(structure, lattice, specs);
        // Alternating the ratio changes the cut-offs from trial to trial. The needle, with its
        // many close images, takes the smaller one, which keeps the brute-force loops shorter.
        structure.setInteratomicDistanceTracerCutoffRatio(trial % 2 == 0 && !needle ? 4.0 : 2.5);
        structure.traceInteratomicDistances();
        structure.updateConstrainedPairs();

        const Matrix inverse = VovaRudeduz::LinearAlgebra::inverse(lattice);
        const auto& atoms = structure.getAtoms();
        // Measures from atom i to the image of atom j by t; the rows of the lattice matrix are the
        // cell vectors. The atoms are captured by reference, so after they are moved further down
        // the same function measures their new positions.
        const auto squaredDistance = [&](std::size_t i, std::size_t j, const LatticeTranslation& t) {
            double sum = 0.0;
            for (std::size_t r = 0; r < 3; ++r) {
                const double d =
                    (atoms[j].position[r] + (lattice(0, r) * t.u + lattice(1, r) * t.v + lattice(2, r) * t.w)) -
                    atoms[i].position[r];
                sum += d * d;
            }
            return sum;
        };
        // Appends the image pairs of i and j within the tracer cut-off by trying every translation
        // in a block around zero. With own set, i and j are the same atom and only half of the
        // translations count.
        const auto images = [&](std::size_t i, std::size_t j, bool own, std::vector<std::string>& out) {
            const double cutoff =
                pairCutoff(structure, atoms[i], atoms[j], structure.getInteratomicDistanceTracerCutoffRatio());
            int reach[3];
            for (std::size_t k = 0; k < 3; ++k) {
                // The k-th fractional coordinate of a displacement is its product with column k of
                // the inverse, so within the cut-off it is at most the cut-off times the length of
                // that column. The extra 2 covers the offset between two atoms inside the cell,
                // which is below one cell. An edge of 5 and a cut-off of 18 give ceil(18 * 0.2) +
                // 2 = 6.
                const double column = std::sqrt(inverse(0, k) * inverse(0, k) + inverse(1, k) * inverse(1, k) +
                                                inverse(2, k) * inverse(2, k));
                reach[k] = static_cast<int>(std::ceil(cutoff * column)) + 2;
            }
            for (int u = -reach[0]; u <= reach[0]; ++u) {
                for (int v = -reach[1]; v <= reach[1]; ++v) {
                    for (int w = -reach[2]; w <= reach[2]; ++w) {
                        const LatticeTranslation t(static_cast<std::int16_t>(u), static_cast<std::int16_t>(v),
                                                   static_cast<std::int16_t>(w));
                        // The zero translation is the pair inside the cell, which the traced list
                        // does not hold. For an atom's own images t and -t are the same pair, so
                        // the negative half is dropped.
                        if (t.isZero() || (own && t < LatticeTranslation())) continue;
                        if (squaredDistance(i, j, t) < cutoff * cutoff) {
                            out.push_back(text(
                                AtomPairTranslation(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j), t)));
                        }
                    }
                }
            }
        };
        // The expected order is all pairs of different atoms by i and then j, followed by each
        // atom's own images, with translations ascending within a pair. The texts are compared as
        // sequences, so a tracer that finds the right pairs in another order fails as well.
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            for (std::size_t j = i + 1; j < atoms.size(); ++j) {
                images(i, j, false, expected);
            }
        }
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            images(i, i, true, expected);
        }
        // An assertion that ends the test, since the checks below filter this same traced list and
        // would mean nothing if it were wrong.
        ASSERT_EQ(texts(structure.getTracedPairs()), expected) << "trial " << trial;
        EXPECT_FALSE(expected.empty());

        // The first round checks the constrained list at the starting positions, the second after
        // the atoms have been shifted. Nothing is traced again in between, so the second round
        // shows that the update works from the old traced list and the current positions.
        for (int moved = 0; moved < 2; ++moved) {
            std::vector<std::string> constrained;
            for (const AtomPairTranslation& pair : structure.getTracedPairs()) {
                const double cutoff = pairCutoff(structure, atoms[pair.i], atoms[pair.j],
                                                 structure.getInteratomicDistanceConstrainerCutoffRatio());
                // Filtering the traced list in place of searching again keeps its order, which the
                // constrained list must share.
                if (squaredDistance(pair.i, pair.j, pair.translation) < cutoff * cutoff) {
                    constrained.push_back(text(pair));
                }
            }
            EXPECT_EQ(texts(structure.getConstrainedPairs()), constrained) << "trial " << trial;
            // Shift the atoms a little and refresh the constrained list from the same traced list.
            std::normal_distribution<double> jitter(0.0, 0.3);
            for (BooleanAtom& atom : structure.getAtoms()) {
                atom.position += Vector{jitter(random), jitter(random), jitter(random)};
            }
            structure.updateConstrainedPairs();
        }
    }
}

// Atoms outside the cell: the traced list is that of the boxes of getLatticeTranslations, pair by pair
// with each pair's own cut-off, as the list is defined.
TEST(InteratomicDistanceConstrainerTest, TracerFollowsThePairBoxesForAtomsOutsideTheCell) {
    std::mt19937 random(7);
    // Fractional coordinates from -2 to 3 put atoms up to two cells outside the unit cell, which
    // the brute-force test above does not cover.
    std::uniform_real_distribution<double> coordinate(-2.0, 3.0);
    const char* ions[] = {"Na+", "Cl-", "Si", "O2-"};
    // Five atoms in small cells, then many in larger ones (searched through bins).
    for (int trial = 0; trial < 8; ++trial) {
        const bool many = trial >= 6;
        const Matrix lattice = many ? VoronoiTest::randomTriclinicLattice(random, 14.0, 20.0)
                                    : VoronoiTest::randomTriclinicLattice(random, 2.5, 5.0);
        std::vector<AtomSpec> specs;
        for (int n = 0; n < (many ? 140 : 5); ++n) {
            // The covalent coordination number is -1 for even n and 0 for odd n. In even trials
            // Na+ and Si may bond covalently while Cl- and O2- may not, and in odd trials it is
            // the reverse, so like pairs use both the covalent and the plain repulsion cut-off.
            specs.push_back({ions[(n + trial) % 4], Vector{coordinate(random), coordinate(random), coordinate(random)},
                             static_cast<std::int16_t>(n % 2 - 1)});
        }
        TestConstrainer structure;
        setAtoms(structure, lattice, specs);
        structure.traceInteratomicDistances();

        const Matrix inverse = VovaRudeduz::LinearAlgebra::inverse(lattice);
        const auto& atoms = structure.getAtoms();
        const double T = structure.getInteratomicDistanceTracerCutoffRatio();
        const double x = structure.getExclusiveRadiusRatio();
        std::vector<std::string> expected;
        // Builds the expected entries of one pair from the definition of the list: the box of
        // translations around atom a for this pair's own cut-off, then the distance test. The
        // roles are not symmetric, because the box belongs to the first atom.
        const auto add = [&](std::uint16_t a, std::uint16_t i) {
            const BooleanAtom& p = atoms[a];
            const BooleanAtom& q = atoms[i];
            const int sp = p.ion.getOxidationState().getValue();
            const int sq = q.ion.getOxidationState().getValue();
            const double rep = p.ionicRepulsionRadius.get() + q.ionicRepulsionRadius.get();
            const double cmax = p.covalentRadius.getMaximum() + q.covalentRadius.getMaximum();
            // The value for pairs with a neutral atom. It is replaced only when both atoms are
            // charged.
            double R = T * x * cmax;
            if (sp != 0 && sq != 0) {
                const bool covalent = p.coordinationNumberConstraint.allowsCovalentBonds() &&
                                      q.coordinationNumberConstraint.allowsCovalentBonds();
                R = (sp > 0) != (sq > 0) ? T * x * (p.ionicRadius.getMaximum() + q.ionicRadius.getMaximum())
                                         : (covalent ? T * std::max(rep, x * cmax) : T * rep);
            }
            // The box depends on atom a and R but not on where atom i lies. If i is outside the
            // cell, an image of it may be closer than R although its translation is not in the
            // box; such an image is not expected in the list.
            for (const LatticeTranslation& t : structure.getLatticeTranslations(a, inverse, R)) {
                if (t.isZero() || (a == i && t < LatticeTranslation())) continue;
                if (structure.getSquaredDistance(a, i, t) < R * R) {
                    expected.push_back(text(AtomPairTranslation(a, i, t)));
                }
            }
        };
        // Pairs of different atoms come first and own images after them, the order in which the
        // tracer has to return them.
        for (std::uint16_t a = 0; a < atoms.size(); ++a) {
            for (std::uint16_t i = a + 1; i < atoms.size(); ++i) add(a, i);
        }
        for (std::uint16_t a = 0; a < atoms.size(); ++a) add(a, a);
        EXPECT_EQ(texts(structure.getTracedPairs()), expected) << "trial " << trial;
    }
}

TEST(InteratomicDistanceConstrainerTest, LatticeTranslationsOfTheBox) {
    // The cut-off of 1 is 0.1 of the edge, so the box spans the fractional ranges -0.05 to 0.15,
    // 0.4 to 0.6 and 0.85 to 1.05. Rounded down, these give u from -1 to 0, v = 0 and w from 0 to
    // 1.
    TestConstrainer structure = makeStructure(cubic(10.0), {{"Na+", Vector{0.05, 0.5, 0.95}}});
    const Matrix inverse = VovaRudeduz::LinearAlgebra::inverse(cubic(10.0));
    std::vector<std::string> found;
    for (const LatticeTranslation& t : structure.getLatticeTranslations(0, inverse, 1.0)) {
        found.push_back(text(t));
    }
    // The zero translation is part of the box, so code that wants only images has to skip it. The
    // last index runs fastest.
    EXPECT_EQ(found, (std::vector<std::string>{"(-1,0,0)", "(-1,0,1)", "(0,0,0)", "(0,0,1)"}));
}

// A missing radius (the largest double), a huge radius or a degenerate cell ends the trace with an
// error naming the atom and its cut-off, and leaves the structure without constraints.
TEST(InteratomicDistanceConstrainerTest, UnboundedTracerBoxesFail) {
    // Still a finite number, but multiplied by the cut-off ratios it overflows to infinity, which
    // is how a missing radius is noticed.
    const double largest = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        Matrix lattice;
        AtomSpec odd;
        const char* message;
    };
    // The unmodified ionic cut-off is 4 * 1.5 * 4 = 24. In the flat cell it spans 24 / 1e-5 = 2.4
    // million cells, beyond the limit for one index. In the tiny cell it spans only 240 cells each
    // way, which is within that limit, but the box then holds about 480 cubed translations, over
    // 100 million. The distant atom exceeds the index limit through its position alone.
    const Case cases[] = {
        {"missing radius", cubic(10.0), {"Cl-", Vector{0.5, 0.5, 0.5}, -1, -1, 1.0, 1.5, 1.5, largest}, "not finite"},
        {"huge radius", cubic(10.0), {"Cl-", Vector{0.5, 0.5, 0.5}, -1, -1, 1.0, 1.5, 1.5, 1e7}, "beyond 16383"},
        {"flat cell",
         rows(Vector{10, 0, 0}, Vector{0, 10, 0}, Vector{0, 0, 1e-5}),
         {"Cl-", Vector{0.5, 0.5, 0.5}},
         "beyond 16383"},
        {"tiny cell", cubic(0.1), {"Cl-", Vector{0.5, 0.5, 0.5}}, "more than 1000000"},
        {"atom far outside", cubic(10.0), {"Cl-", Vector{0.5, 20000.0, 0.5}}, "beyond 16383"},
    };
    for (const Case& c : cases) {
        TestConstrainer structure = makeStructure(c.lattice, {{"Na+", Vector{0.25, 0.25, 0.25}}, c.odd});
        // Plants a bond before tracing, so the check after the exception can tell a structure that
        // was cleared from one that had no partners to begin with.
        structure.getAtoms()[0].ionicBonds.insert(1);
        try {
            structure.traceInteratomicDistances();
            ADD_FAILURE() << c.name;
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(e.getMethodName(), "traceInteratomicDistances");
            EXPECT_NE(e.getMessage().find(c.message), std::string::npos) << c.name << ": " << e.getMessage();
            EXPECT_NE(e.getMessage().find("atom "), std::string::npos) << e.getMessage();
            EXPECT_NE(e.getMessage().find("cut-off"), std::string::npos) << e.getMessage();
        }
        // The failed trace must leave neither a partial pair list nor old partners, so that a
        // caller who catches the exception does not go on with relations that no longer match the
        // lists.
        EXPECT_TRUE(structure.getTracedPairs().empty()) << c.name;
        EXPECT_TRUE(structure.getAtoms()[0].ionicBonds.empty()) << c.name;
    }
    // The same checks guard the box of one atom.
    TestConstrainer structure = makeStructure(cubic(10.0), {{"Na+", Vector{0.5, 0.5, 0.5}}});
    const Matrix inverse = VovaRudeduz::LinearAlgebra::inverse(cubic(10.0));
    try {
        structure.getLatticeTranslations(0, inverse, largest);
        ADD_FAILURE();
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(e.getMessage().find("atom 0 for the cut-off"), std::string::npos) << e.getMessage();
    }
    // Infinity is refused as well as finite cut-offs that are too large. The next one, 1e6 in a
    // cell of edge 10, would span 100000 cells.
    EXPECT_THROW(structure.getLatticeTranslations(0, inverse, std::numeric_limits<double>::infinity()),
                 InvalidOperationException);
    EXPECT_THROW(structure.getLatticeTranslations(0, inverse, 1e6), InvalidOperationException);

    // A singular cell is refused before it is inverted.
    TestConstrainer flat =
        makeStructure(rows(Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{1, 1, 0}), {{"Na+", Vector{0.1, 0.2, 0.3}}});
    // The third cell vector is the sum of the first two, so the cell has no volume and no inverse.
    EXPECT_THROW(flat.traceInteratomicDistances(), InvalidOperationException);
}

TEST(InteratomicDistanceConstrainerTest, PruneBondsRemovesBondsThatLeftTheirWindows) {
    // Ionic window with e = 0.5: (1.5, 6). The bond formed at 4 stays at 5.9375 and goes at 6.
    for (const double distance : {5.9375, 6.0}) {
        TestConstrainer structure =
            makeStructure(cubic(32.0), {{"Na+", Vector{0.25, 0.25, 0.25}}, {"Cl-", Vector{0.375, 0.25, 0.25}}});
        structure.setFeasibleErrorRate(0.5);
        refresh(structure);
        // Confirms that the bond exists before the atom moves. Without this the case at 6 could
        // pass with no bond ever formed.
        ASSERT_EQ(relationsOf(structure), (std::vector<std::string>{"ion{1}", "ion{0}"}));
        // Moves atom 1 directly, in Cartesian coordinates, without tracing or constraining again.
        // Atom 0 stands at 8, so the bond now has exactly the tested length.
        structure.getAtoms()[1].position[0] = 8.0 + distance;
        structure.pruneBonds();
        const bool kept = distance < 6.0;
        // A pruned bond leaves both atoms without an entry: pruning removes the partner on each
        // side and puts no other relation in its place.
        EXPECT_EQ(relationsOf(structure),
                  kept ? (std::vector<std::string>{"ion{1}", "ion{0}"}) : (std::vector<std::string>{"-", "-"}));
    }
    // Translated ionic bonds and covalent bonds with their own images; repulsions are never pruned.
    {
        // Ionic window with e = 0: (3, 4); both chlorides bonded to images, 3.5 and 3.64 away.
        TestConstrainer structure = makeStructure(cubic(32.0), {{"Na+", Vector{1.0 / 32, 0.25, 0.25}},
                                                                {"Cl-", Vector{29.5 / 32, 0.25, 0.25}, 0},
                                                                {"Cl-", Vector{29.5 / 32, 0.25, 9.0 / 32}, 0}});
        refresh(structure);
        // The chlorides are 28.5 bohr from the sodium inside the cell, so the only ionic bonds are
        // those to the images at -2.5. The second one is sqrt(3.5 * 3.5 + 1) = 3.64 away.
        ASSERT_EQ(relationsOf(structure)[0], "tion{1(-1,0,0) 2(-1,0,0)}");
        structure.getAtoms()[2].position[0] -= 3.0;  // 6.6 from the image
        structure.pruneBonds();
        EXPECT_EQ(relationsOf(structure),
                  (std::vector<std::string>{"tion{1(-1,0,0)}", "rep{2} tion{0(1,0,0)}", "rep{1}"}));
    }
    {
        // Covalent window (2, 3): images along a at 2.5 stay, those along b and c at 5 go, and each
        // removed image bond takes its mirror entry with it.
        TestConstrainer structure =
            makeStructure(rows(Vector{2.5, 0, 0}, Vector{0, 5, 0}, Vector{0, 0, 5}), {{"Si", Vector{0.5, 0.5, 0.5}}});
        refresh(structure);
        // The constrainer bonds neutral pairs up to C * cmax = 6, far wider than the window (2,
        // 3). Here that takes in 16 images, including (2,0,0) at 5 and (1,1,0) at 5.59, which
        // gives pruning something to remove.
        ASSERT_GT(structure.getAtoms()[0].translatedCovalentBonds.size(), 6u);
        structure.pruneBonds();
        EXPECT_EQ(relationsOf(structure), std::vector<std::string>{"tcov{0(-1,0,0) 0(1,0,0)}"});
    }
}

TEST(InteratomicDistanceConstrainerTest, ClearingAndTracingKeepingBonds) {
    TestConstrainer structure =
        makeStructure(cubic(32.0), {{"Na+", Vector{1.0 / 32, 0.25, 0.25}}, {"Cl-", Vector{29.0 / 32, 0.25, 0.25}}});
    // A bond planted by hand over 28 bohr, far beyond the ionic cut-off of 8. Constraining would
    // not create it, so finding it afterwards proves that it was kept.
    structure.getAtoms()[0].ionicBonds.insert(1);
    structure.getAtoms()[1].ionicBonds.insert(0);
    // This variant also fills the constrained list, with no separate update: the image pair 4 bohr
    // apart is listed straight away. The plain trace at the end of this test leaves that list
    // empty.
    structure.traceInteratomicDistancesKeepingBonds();
    EXPECT_EQ(relationsOf(structure), (std::vector<std::string>{"ion{1}", "ion{0}"}));
    EXPECT_FALSE(structure.getTracedPairs().empty());
    EXPECT_EQ(texts(structure.getConstrainedPairs()), std::vector<std::string>{"0-1(-1,0,0)"});

    // Tracing again keeping bonds does not duplicate the lists.
    const std::size_t traced = structure.getTracedPairs().size();
    structure.traceInteratomicDistancesKeepingBonds();
    EXPECT_EQ(structure.getTracedPairs().size(), traced);

    // Drops the partners of the atoms as well as both pair lists, so nothing from the earlier
    // trace stays behind.
    structure.clearConstraints();
    EXPECT_EQ(relationsOf(structure), (std::vector<std::string>{"-", "-"}));
    EXPECT_TRUE(structure.getTracedPairs().empty());
    EXPECT_TRUE(structure.getConstrainedPairs().empty());

    // The plain trace does the opposite of the keeping one: the planted bond goes, the traced list
    // is built again with the same number of pairs, and the constrained list stays empty until it
    // is updated.
    structure.getAtoms()[0].ionicBonds.insert(1);
    structure.traceInteratomicDistances();
    EXPECT_EQ(relationsOf(structure)[0], "-");
    EXPECT_EQ(structure.getTracedPairs().size(), traced);
    EXPECT_TRUE(structure.getConstrainedPairs().empty());
}

// Constraining after the atoms moved since the constrained list was refreshed measures where they are now:
// the image pair stays listed (within 12) but is bonded only within 8.
TEST(InteratomicDistanceConstrainerTest, ConstrainingMeasuresTheCurrentPositions) {
    TestConstrainer structure =
        makeStructure(cubic(32.0), {{"Na+", Vector{1.0 / 32, 0.25, 0.25}}, {"Cl-", Vector{29.0 / 32, 0.25, 0.25}}});
    refresh(structure);
    EXPECT_EQ(relationsOf(structure), (std::vector<std::string>{"tion{1(-1,0,0)}", "tion{0(1,0,0)}"}));

    const Vector near = structure.getAtoms()[1].position;
    structure.getAtoms()[1].position = near - Vector{6.0, 0.0, 0.0};  // 10 from the image of atom 0
    // Clears the old bonds by hand, so that whatever the atoms hold afterwards comes from the
    // constraining below.
    for (BooleanAtom& atom : structure.getAtoms()) atom.clearPartners();
    structure.constrainInteratomicDistances();
    // The list is unchanged because constraining does not refresh it. The listed pair is measured
    // again at 10 bohr, and since that is not below 8 it gets no bond.
    EXPECT_EQ(texts(structure.getConstrainedPairs()), std::vector<std::string>{"0-1(-1,0,0)"});
    EXPECT_EQ(relationsOf(structure), (std::vector<std::string>{"-", "-"}));

    // Refreshed while the image is 10 bohr away, the list still holds the pair, as its cut-off is
    // 12. When the atom then moves back to 4 bohr, constraining finds the pair in the list and
    // bonds it again.
    structure.updateConstrainedPairs();
    structure.getAtoms()[1].position = near;
    for (BooleanAtom& atom : structure.getAtoms()) atom.clearPartners();
    structure.constrainInteratomicDistances();
    EXPECT_EQ(relationsOf(structure), (std::vector<std::string>{"tion{1(-1,0,0)}", "tion{0(1,0,0)}"}));
}

// Indices are 16-bit: more than 65536 atoms are refused, and the structure keeps what it had.
TEST(InteratomicDistanceConstrainerTest, RefusesMoreThan65536Atoms) {
    TestConstrainer structure = makeStructure(cubic(10.0), {{"Na+", Vector{0.5, 0.5, 0.5}}});
    const RoviVuzarod::Crystallography::UnitCell cell(cubic(20.0));
    // With 65537 atoms the last index would be 65536, one more than 16 bits can hold.
    std::vector<BooleanAtom> many(65537);
    try {
        // Passes a copy, so the vector is still whole for the second call, which moves it. Both
        // ways of handing over the atoms must be refused.
        structure.setStructure(cell, many);
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.getMethodName(), "setStructure");
        EXPECT_EQ(e.getMessage(), "The number of atoms (65537) is more than 65536.");
    }
    EXPECT_THROW(structure.setStructure(cell, std::move(many)), ArgumentOutOfRangeException);
    // The old atom and the old cell are both still there, so the count has to be checked before
    // either of them is replaced.
    EXPECT_EQ(structure.getAtoms().size(), 1u);
    EXPECT_EQ(structure.getUnitCell().getLatticeMatrix(), cubic(10.0));

    // The limit itself is allowed: 65536 atoms have the indices 0 to 65535.
    structure.setStructure(cell, std::vector<BooleanAtom>(65536));
    EXPECT_EQ(structure.getAtoms().size(), 65536u);
    // The atoms can be changed through the reference, so their number can grow past the limit
    // after the structure was set. Tracing therefore has to check the count again before it forms
    // 16-bit indices.
    structure.getAtoms().emplace_back();
    EXPECT_THROW(structure.traceInteratomicDistances(), ArgumentOutOfRangeException);
}

}  // namespace
