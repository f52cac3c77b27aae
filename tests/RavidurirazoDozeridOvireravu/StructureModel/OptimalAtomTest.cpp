// Tests of the optimal atom: sorted environment lists, equality of sites, order and atom fingerprints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiAtom.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom;
using RoviVuzarod::Generic::IonicAtomicNumber;
using System::ExceptionServices::InvalidOperationException;

// The text names element and charge, as in "Fe3+" or "O2-".
IonicAtomicNumber ion(const char* text) { return IonicAtomicNumber(text); }

// Builds an atom at the default position with the three symmetry texts set and the environment
// lists still empty. The texts are needed because the comparison operators throw for an atom that
// has none of them, as EqualityAndOrderPassOnCrystallographicFailures shows.
OptimalAtom site(const char* ionText, const char* label, const char* siteSymmetry, const char* wyckoff = "a") {
    OptimalAtom atom(ion(ionText), OptimalAtom::Vector());
    atom.setSiteLabel(label);
    atom.setSiteSymmetrySymbol(siteSymmetry);
    atom.setWyckoffSymbol(wyckoff);
    return atom;
}

// Runs the call and turns its outcome into one text, "method | message", so that a single
// EXPECT_EQ checks both parts of the exception. An exception that is not an
// InvalidOperationException is not caught here and leaves the helper.
template <typename Call>
std::string messageOf(Call call) {
    try {
        call();
    } catch (const InvalidOperationException& exception) {
        return exception.getMethodName() + " | " + exception.getMessage();
    }
    // A call that does not throw yields this text, so a missing exception shows up as a plain
    // mismatch in the expectation.
    return "no exception";
}

// The constructor takes over ion and position only. The symmetry texts stay empty until a caller
// sets them, and the lists stay empty because one Voronoi atom without identified neighbours has
// nothing to share.
TEST(OptimalAtom, TakesIonAndPositionOfVoronoiAtomWithEmptyEnvironment) {
    RavidurirazoDozeridOvireravu::StructureModel::VoronoiAtom voronoi(ion("Fe3+"),
                                                                      OptimalAtom::Vector{1.5, -2.0, 3.25});
    voronoi.setSiteOccupancy(0.5);
    const OptimalAtom atom(voronoi);
    EXPECT_EQ(atom.getIon(), ion("Fe3+"));
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(atom.getPosition(), (OptimalAtom::Vector{1.5, -2.0, 3.25}));
    EXPECT_TRUE(atom.getSiteLabel().empty());
    EXPECT_TRUE(atom.getSiteSymmetrySymbol().isEmpty());
    EXPECT_TRUE(atom.getWyckoffSymbol().isEmpty());
    EXPECT_TRUE(atom.getCoordinations().empty());
    EXPECT_TRUE(atom.getVertexSharings().empty());
    EXPECT_TRUE(atom.getEdgeSharings().empty());
    EXPECT_TRUE(atom.getFaceSharings().empty());
}

TEST(OptimalAtom, KeepsEveryListSortedByIonOrder) {
    OptimalAtom atom(ion("Ti4+"), OptimalAtom::Vector());
    // The ions go in unsorted and O2- twice: the list must sort on insertion and keep duplicates,
    // since each entry stands for one bonded neighbour.
    for (const char* text : {"O2-", "F1-", "O2-", "Fe3+", "Fe2+"}) {
        atom.addCoordination(ion(text));
    }
    // The order goes by atomic number and then by charge: O (8), F (9), Fe (26), with Fe2+ before
    // Fe3+.
    EXPECT_EQ(atom.getCoordinations(),
              (std::vector<IonicAtomicNumber>{ion("O2-"), ion("O2-"), ion("F1-"), ion("Fe2+"), ion("Fe3+")}));

    atom.addVertexSharing(ion("Ti4+"), ion("O2-"));
    atom.addVertexSharing(ion("Mg2+"), ion("F1-"));
    atom.addVertexSharing(ion("Mg2+"), ion("O2-"));
    // The centre, given first, is compared before the bridge: both Mg2+ entries precede Ti4+, and
    // between them the O2- bridge precedes F1-.
    EXPECT_EQ(atom.getVertexSharings(),
              (std::vector<OptimalAtom::VertexSharing>{
                  {ion("Mg2+"), ion("O2-")}, {ion("Mg2+"), ion("F1-")}, {ion("Ti4+"), ion("O2-")}}));

    // The smaller bridge goes first whichever order it was found in.
    atom.addEdgeSharing(ion("Ti4+"), ion("F1-"), ion("O2-"));
    atom.addEdgeSharing(ion("Ti4+"), ion("O2-"), ion("O2-"));
    atom.addEdgeSharing(ion("Mg2+"), ion("O2-"), ion("F1-"));
    // Centre first, then the two bridges in turn. The entry added as Ti4+ with F1-, O2- is stored
    // as O2-, F1- and so lands behind Ti4+ with O2-, O2-.
    EXPECT_EQ(atom.getEdgeSharings(), (std::vector<OptimalAtom::EdgeSharing>{{ion("Mg2+"), ion("O2-"), ion("F1-")},
                                                                             {ion("Ti4+"), ion("O2-"), ion("O2-")},
                                                                             {ion("Ti4+"), ion("O2-"), ion("F1-")}}));

    // Same centre: bridge lists compare lexicographically, a shorter prefix first.
    atom.addFaceSharing(ion("Ti4+"), {ion("O2-"), ion("O2-"), ion("O2-"), ion("O2-")});
    // These bridges are stored sorted as O2-, O2-, F1-, which is what the comparison with the
    // other lists works on.
    atom.addFaceSharing(ion("Ti4+"), {ion("F1-"), ion("O2-"), ion("O2-")});
    atom.addFaceSharing(ion("Ti4+"), {ion("O2-"), ion("O2-"), ion("O2-")});
    ASSERT_EQ(atom.getFaceSharings().size(), 3u);
    // The three lists differ at the third or fourth bridge: O,O,O is a prefix of O,O,O,O and goes
    // first, while O,O,F comes last because F1- follows O2- at the third place. The length alone
    // does not decide, as the list of four precedes one of three.
    EXPECT_EQ(atom.getFaceSharings()[0].bridges, (std::vector<IonicAtomicNumber>{ion("O2-"), ion("O2-"), ion("O2-")}));
    EXPECT_EQ(atom.getFaceSharings()[1].bridges,
              (std::vector<IonicAtomicNumber>{ion("O2-"), ion("O2-"), ion("O2-"), ion("O2-")}));
    EXPECT_EQ(atom.getFaceSharings()[2].bridges, (std::vector<IonicAtomicNumber>{ion("O2-"), ion("O2-"), ion("F1-")}));
}

// Equality is settled by the site first. Once two atoms claim to be the same site, a difference in
// their environments is a contradiction and is reported by an exception instead of the result
// false.
TEST(OptimalAtom, EqualSitesMustHaveEqualEnvironments) {
    OptimalAtom left = site("O2-", "O1", "m..");
    OptimalAtom right = site("O2-", "O1", "m..");
    // Both atoms get one entry in each of the four lists, so that each later case can differ from
    // this state in a single list.
    for (OptimalAtom* atom : {&left, &right}) {
        atom->addCoordination(ion("Ti4+"));
        atom->addVertexSharing(ion("O2-"), ion("Ti4+"));
        atom->addEdgeSharing(ion("O2-"), ion("Ti4+"), ion("Ti4+"));
        atom->addFaceSharing(ion("O2-"), {ion("Ti4+"), ion("Ti4+"), ion("Ti4+")});
    }
    EXPECT_TRUE(left == right);
    // Another label: unequal without looking at the environment.
    OptimalAtom other = site("O2-", "O2", "m..");
    EXPECT_FALSE(left == other);

    // The operator is a free function, so its reported name carries the namespace and no class.
    const std::string method = "RavidurirazoDozeridOvireravu::StructureModel::operator==";
    // A change that makes one list differ, with the message that the comparison must then give.
    // The lambdas capture nothing and therefore convert to a plain function pointer.
    struct Case {
        void (*change)(OptimalAtom&);
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](OptimalAtom& a) { a.addCoordination(ion("Ti3+")); },
         "Could not compare optimal atoms since coordination is different."},
        {[](OptimalAtom& a) { a.addVertexSharing(ion("O2-"), ion("Ti4+")); },
         "Could not compare optimal atoms since number of vertex sharings is different."},
        {[](OptimalAtom& a) { a.addEdgeSharing(ion("O2-"), ion("Ti4+"), ion("Ti4+")); },
         "Could not compare optimal atoms since number of edge sharings is different."},
        {[](OptimalAtom& a) {
             a.addFaceSharing(ion("O2-"), {ion("Ti4+"), ion("Ti4+"), ion("Ti4+"), ion("Ti4+")});
         },
         "Could not compare optimal atoms since number of face sharings is different."},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from piling up, so the message can be
        // traced to one list.
        OptimalAtom changed = right;
        c.change(changed);
        // The result is discarded with a cast to void, as the comparison is run only for its
        // exception.
        EXPECT_EQ(messageOf([&] { (void)(left == changed); }), method + " | " + c.message);
    }
    // Same ions, different face bridges (not only a different number).
    OptimalAtom changed = site("O2-", "O1", "m..");
    changed.addCoordination(ion("Ti4+"));
    changed.addVertexSharing(ion("O2-"), ion("Ti4+"));
    changed.addEdgeSharing(ion("O2-"), ion("Ti4+"), ion("Ti4+"));
    // Both atoms now have one face sharing with three bridges, but one bridge is Ti3+ instead of
    // Ti4+. The contents are compared too, and the message is the same as for a different count.
    changed.addFaceSharing(ion("O2-"), {ion("Ti4+"), ion("Ti4+"), ion("Ti3+")});
    EXPECT_EQ(messageOf([&] { (void)(left == changed); }),
              method + " | Could not compare optimal atoms since number of face sharings is different.");
}

// The exceptions raised by the crystallographic base comparison must arrive unchanged, which the
// method names in the RoviVuzarod namespace prove.
TEST(OptimalAtom, EqualityAndOrderPassOnCrystallographicFailures) {
    // Has neither label, site symmetry nor Wyckoff symbol, which makes it invalid for both
    // comparisons.
    const OptimalAtom unlabelled(ion("O2-"), OptimalAtom::Vector());
    const OptimalAtom labelled = site("O2-", "O1", "1");
    EXPECT_EQ(messageOf([&] { (void)(unlabelled == labelled); }),
              "RoviVuzarod::Crystallography::operator== | Could not equal static atoms since atoms are invalid.");
    EXPECT_EQ(
        messageOf([&] { (void)isBefore(unlabelled, labelled); }),
        "RoviVuzarod::Crystallography::operator< | Could not compare crystallographic atoms since atoms are invalid.");
}

TEST(OptimalAtom, OrderFallsBackOnListLengths) {
    OptimalAtom oxygen = site("O2-", "O1", "m..");
    OptimalAtom sodium = site("Na1+", "Na1", "-1");
    // The ion decides before the site symmetry: as text "-1" sorts before "m..", so a comparison
    // that began with the symmetry would put sodium first.
    EXPECT_TRUE(isBefore(oxygen, sodium));
    EXPECT_FALSE(isBefore(sodium, oxygen));

    // Same ion and site symmetry: fewer coordinations, then fewer vertex, edge, face sharings.
    OptimalAtom a = site("O2-", "O1", "m..");
    OptimalAtom b = site("O2-", "O2", "m..");
    // The labels O1 and O2 differ, yet neither atom goes before the other: the label takes no part
    // in this order.
    EXPECT_FALSE(isBefore(a, b));
    EXPECT_FALSE(isBefore(b, a));
    // From here on each step adds an entry to the list that ranks just above the last one, and the
    // order flips each time. First b has one face sharing and a has none, so a goes first.
    b.addFaceSharing(ion("O2-"), {ion("Ti4+"), ion("Ti4+"), ion("Ti4+")});
    EXPECT_TRUE(isBefore(a, b));
    // Now a has 1 edge and 0 face sharings against 0 and 1 for b. The edge count is compared
    // earlier, so b goes first although it has more face sharings.
    a.addEdgeSharing(ion("O2-"), ion("Ti4+"), ion("Ti4+"));
    EXPECT_TRUE(isBefore(b, a));
    b.addVertexSharing(ion("O2-"), ion("Ti4+"));
    EXPECT_TRUE(isBefore(a, b));
    // The coordination count outranks the three sharing counts: a has 1 coordination, b has 0, and
    // b goes first despite its extra vertex and face sharings.
    a.addCoordination(ion("Ti4+"));
    EXPECT_TRUE(isBefore(b, a));
    // The site symmetry text decides before any length.
    OptimalAtom c = site("O2-", "O3", "-1");
    EXPECT_TRUE(isBefore(c, a));
}

TEST(OptimalAtom, FingerprintsWithoutSharings) {
    OptimalAtom atom = site("Ca2+", "Ca1", "m-3m");
    // Eight equal ions stay eight entries, which the short text reports as the coordination
    // number.
    for (int i = 0; i < 8; ++i) atom.addCoordination(ion("F1-"));
    EXPECT_EQ(atom.getFingerprint(),
              "\tSite.Symmetry.Symbol\t\tm-3m\n"
              "\tCoordination.Number\t\t8\n"
              "\tNumber.of.Vertex.Sharings\t0\n"
              "\tNumber.of.Edge.Sharings\t\t0\n"
              "\tNumber.of.Face.Sharings\t\t0\n");
    // An empty list still gets its line, with nothing after the tabs, so the text has the same
    // five lines for each atom.
    EXPECT_EQ(atom.getDetailedFingerprint(),
              "\tSite.Symmetry.Symbol\t\tm-3m\n"
              "\tCoordinations\t\tF1-, F1-, F1-, F1-, F1-, F1-, F1-, F1-\n"
              "\tVertex.Sharings\t\t\n"
              "\tEdge.Sharings\t\t\n"
              "\tFace.Sharings\t\t\n");
}

TEST(OptimalAtom, DetailedFingerprintListsSortedEntries) {
    OptimalAtom atom = site("Ti4+", "Ti1", "mmm.");
    atom.addCoordination(ion("O2-"));
    atom.addCoordination(ion("F1-"));
    // The two numbers are atomic number and charge. Cu (29) sorts behind O (8) and F (9).
    atom.addCoordination(IonicAtomicNumber(29, 0));  // neutral: bare symbol
    atom.addVertexSharing(ion("Ti4+"), ion("O2-"));
    atom.addEdgeSharing(ion("Ti4+"), ion("F1-"), ion("O2-"));
    // Added second but listed first, as Mg2+ sorts before Ti4+.
    atom.addEdgeSharing(ion("Mg2+"), ion("O2-"), ion("O2-"));
    atom.addFaceSharing(ion("Ti4+"), {ion("F1-"), ion("O2-"), ion("O2-")});
    // The short text gives list lengths only: 3 coordinations, although they are three different
    // ions, and 2 edge sharings, although they lead to different centres.
    EXPECT_EQ(atom.getFingerprint(),
              "\tSite.Symmetry.Symbol\t\tmmm.\n"
              "\tCoordination.Number\t\t3\n"
              "\tNumber.of.Vertex.Sharings\t1\n"
              "\tNumber.of.Edge.Sharings\t\t2\n"
              "\tNumber.of.Face.Sharings\t\t1\n");
    // A sharing is written as its bridges in angle brackets, joined by an underscore, followed by
    // the centre. Entries are joined by a comma and a blank, in the sorted order of the lists.
    EXPECT_EQ(atom.getDetailedFingerprint(),
              "\tSite.Symmetry.Symbol\t\tmmm.\n"
              "\tCoordinations\t\tO2-, F1-, Cu\n"
              "\tVertex.Sharings\t\t=<O2->=Ti4+\n"
              "\tEdge.Sharings\t\t=<O2-_O2->=Mg2+, =<O2-_F1->=Ti4+\n"
              "\tFace.Sharings\t\t=<O2-_O2-_F1->=Ti4+\n");
}

// Both texts start with the site symmetry, so they refuse an atom that has none instead of
// printing an empty field.
TEST(OptimalAtom, NoFingerprintWithoutSiteSymmetry) {
    const OptimalAtom atom(ion("O2-"), OptimalAtom::Vector());
    EXPECT_EQ(messageOf([&] { (void)atom.getFingerprint(); }), "getFingerprint | Site symmetry symbol is empty.");
    EXPECT_EQ(messageOf([&] { (void)atom.getDetailedFingerprint(); }),
              "getDetailedFingerprint | Site symmetry symbol is empty.");
    // Repeats the call to read the class name through the IException interface. That the call
    // throws is already checked above, so this block needs no branch for a missing exception.
    try {
        (void)atom.getFingerprint();
    } catch (const System::ExceptionServices::IException& exception) {
        EXPECT_EQ(exception.getClassName(), "class RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom");
    }
}

}  // namespace
