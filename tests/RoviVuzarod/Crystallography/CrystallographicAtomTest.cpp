/*
 * Checks ordering and equality of atoms that carry a site label, a site symmetry and a Wyckoff
 * letter. Both operators demand that these three texts are present, and they throw when two atoms
 * share a label but contradict each other in their site data. Equality means "same site" and is
 * decided by the label, while the order looks at atomic number, charge and site symmetry. Two
 * atoms can therefore be unequal although neither is less than the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystallographicAtom.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using RoviVuzarod::Crystallography::CrystallographicAtom;
using RoviVuzarod::Generic::IonicAtomicNumber;
using System::ExceptionServices::InvalidOperationException;

CrystallographicAtom makeAtom(const char* ion, const char* label, const char* siteSymmetry, const char* wyckoff,
                              double x = 0.0) {
    CrystallographicAtom atom(IonicAtomicNumber(ion), CrystallographicAtom::Vector{x, 0.0, 0.0});
    atom.setSiteLabel(label);
    atom.setSiteSymmetrySymbol(siteSymmetry);
    // An empty Wyckoff text is not handed to the setter; the symbol stays as constructed. The
    // incomplete atoms below rely on this.
    if (wyckoff[0] != '\0') {
        atom.setWyckoffSymbol(wyckoff);
    }
    return atom;
}

// Joins method name and message so that one string comparison covers both. Other exception types
// pass through to the test framework, and a missing exception yields a text that matches no
// expected message.
std::string messageOf(const auto& action) {
    try {
        action();
    } catch (const InvalidOperationException& e) {
        // The operators are free functions: the class name is empty and the method name carries
        // the namespace instead.
        EXPECT_EQ(e.getClassName(), "");
        return e.getMethodName() + ": " + e.getMessage();
    }
    return "no exception";
}

TEST(CrystallographicAtom, OrderByAtomicNumberChargeThenSiteSymmetry) {
    const CrystallographicAtom oxygen = makeAtom("O2-", "O1", "1", "e");
    const CrystallographicAtom sodium = makeAtom("Na+", "Na1", "1", "a");
    // The atomic number decides first: 8 for oxygen is below 11 for sodium, whatever the charges
    // are.
    EXPECT_TRUE(oxygen < sodium);
    EXPECT_FALSE(sodium < oxygen);

    const CrystallographicAtom oxygenMinus = makeAtom("O-", "O3", "1", "e");
    EXPECT_TRUE(oxygen < oxygenMinus);  // charge compared signed

    const CrystallographicAtom centred = makeAtom("O2-", "O2", "-1", "b");
    EXPECT_TRUE(centred < oxygen);  // "-1" before "1"
    EXPECT_FALSE(oxygen < centred);

    const CrystallographicAtom prefix = makeAtom("O2-", "O4", "m", "c");
    const CrystallographicAtom longer = makeAtom("O2-", "O5", "m..", "c");
    // The symmetry symbols compare as text, so a symbol that is the beginning of another one comes
    // first.
    EXPECT_TRUE(prefix < longer);

    // Position and Wyckoff letter do not enter the order.
    const CrystallographicAtom elsewhere = makeAtom("O2-", "O6", "1", "f", 3.0);
    // O1 and O6 are equivalent in this order although they are different sites. A std::set using
    // operator< would keep only one of them, so the order must not stand in for operator==.
    EXPECT_FALSE(oxygen < elsewhere);
    EXPECT_FALSE(elsewhere < oxygen);

    std::vector<CrystallographicAtom> atoms{sodium, oxygenMinus, oxygen, centred};
    // The sort calls the throwing operator on pairs of its choice, so the list must hold complete
    // atoms without contradictory labels.
    std::sort(atoms.begin(), atoms.end());
    EXPECT_EQ(atoms[0].getSiteLabel(), "O2");
    EXPECT_EQ(atoms[1].getSiteLabel(), "O1");
    EXPECT_EQ(atoms[2].getSiteLabel(), "O3");
    EXPECT_EQ(atoms[3].getSiteLabel(), "Na1");
}

TEST(CrystallographicAtom, OrderRefusesInconsistentOrIncompleteAtoms) {
    const CrystallographicAtom oxygen = makeAtom("O2-", "O1", "1", "e");
    EXPECT_EQ(messageOf([&] { (void)(oxygen < makeAtom("Fe3+", "O1", "1", "e")); }),
              "RoviVuzarod::Crystallography::operator<: Site labels are same insplite of different atomic numbers.");
    // The operands are swapped: the contradiction must be found before the atomic numbers decide,
    // whichever side is the smaller.
    EXPECT_EQ(messageOf([&] { (void)(makeAtom("Fe3+", "O1", "1", "e") < oxygen); }),
              "RoviVuzarod::Crystallography::operator<: Site labels are same insplite of different atomic numbers.");
    EXPECT_EQ(messageOf([&] { (void)(oxygen < makeAtom("O2-", "O1", "-1", "e")); }),
              "RoviVuzarod::Crystallography::operator<: Site labels are the same inspite of different site symmetry.");
    // Each of the three atoms lacks exactly one text: label, site symmetry or Wyckoff letter. One
    // missing text is enough for refusal, on the right of < as well as on the left of ==.
    for (const CrystallographicAtom& incomplete :
         {makeAtom("O2-", "", "1", "e"), makeAtom("O2-", "O2", "", "e"), makeAtom("O2-", "O2", "1", "")}) {
        EXPECT_EQ(messageOf([&] { (void)(oxygen < incomplete); }),
                  "RoviVuzarod::Crystallography::operator<: Could not compare crystallographic atoms since atoms "
                  "are invalid.");
        EXPECT_EQ(messageOf([&] { (void)(incomplete == oxygen); }),
                  "RoviVuzarod::Crystallography::operator==: Could not equal static atoms since atoms are invalid.");
    }
}

TEST(CrystallographicAtom, EqualityIsSameSiteIgnoringPosition) {
    const CrystallographicAtom oxygen = makeAtom("O2-", "O1", "1", "e");
    EXPECT_TRUE(oxygen == makeAtom("O2-", "O1", "1", "e", 4.0));
    EXPECT_FALSE(oxygen == makeAtom("O2-", "O2", "1", "e"));
    // Different elements with different labels are simply different sites; the exception is kept
    // for a shared label.
    EXPECT_FALSE(oxygen == makeAtom("Na+", "Na1", "1", "e"));
    EXPECT_EQ(messageOf([&] { (void)(oxygen == makeAtom("Na+", "O1", "1", "e")); }),
              "RoviVuzarod::Crystallography::operator==: Site labels are same insplite of different atomic numbers.");
    // With the same label, another Wyckoff letter or site symmetry is a contradiction, so the
    // comparison throws instead of returning false.
    EXPECT_EQ(messageOf([&] { (void)(oxygen == makeAtom("O2-", "O1", "1", "d")); }),
              "RoviVuzarod::Crystallography::operator==: Could not equal static atoms.");
    EXPECT_EQ(messageOf([&] { (void)(oxygen == makeAtom("O2-", "O1", "-1", "e")); }),
              "RoviVuzarod::Crystallography::operator==: Could not equal static atoms.");
}

TEST(CrystallographicAtom, ClearSymmetryInformationEmptiesAllThreeTexts) {
    CrystallographicAtom atom = makeAtom("O2-", "O1", "1", "e", 2.0);
    EXPECT_TRUE(atom.hasSymmetryInformation());
    atom.clearSymmetryInformation();
    EXPECT_FALSE(atom.hasSymmetryInformation());
    EXPECT_EQ(atom.getSiteLabel(), "");
    EXPECT_TRUE(atom.getSiteSymmetrySymbol().isEmpty());
    EXPECT_TRUE(atom.getWyckoffSymbol().isEmpty());
    // Clearing concerns the symmetry texts alone; position and ion stay.
    EXPECT_EQ(atom.getPosition()[0], 2.0);
    EXPECT_EQ(atom.getIon(), IonicAtomicNumber("O2-"));
}

}  // namespace
