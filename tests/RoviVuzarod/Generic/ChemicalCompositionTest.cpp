/*
 * Checks a composition, an ordered map from a species to its count, through its text, equality,
 * order, reduction, hash and limits. Small builders turn symbol and count pairs into compositions
 * by repeated add calls, so the tests also exercise accumulation and key ordering. Entries with a
 * zero count run through many of the cases: text, order and the chemical system see them, while
 * equality and the hash do not. The last test sums the atom sites of crystals read from a data
 * file and compares the result with formulas parsed from the same line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "RoviVuzarod/Generic/ChemicalComposition.hpp"
#include "RoviVuzarod/Generic/ChemicalSystem.hpp"
#include "System/Fnv1aHash.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RoviVuzarod::Generic {
// GoogleTest finds this overload through the argument's namespace when it prints a failed
// comparison. The empty case is handled apart because toString throws on an empty composition, and
// a failing expectation would then end in an exception instead of a readable message.
template <typename T>
void PrintTo(const ChemicalComposition<T>& composition, std::ostream* os) {
    *os << (composition.empty() ? std::string("(empty)") : composition.toString());
}
}  // namespace RoviVuzarod::Generic

namespace {

using RoviVuzarod::Generic::AtomicNumber;
using RoviVuzarod::Generic::ChemicalComposition;
using RoviVuzarod::Generic::ChemicalCompositionHash;
using RoviVuzarod::Generic::ChemicalSystem;
using RoviVuzarod::Generic::IonicAtomicNumber;
using System::Fnv1aHash;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;

using Elements = ChemicalComposition<AtomicNumber>;
using Ions = ChemicalComposition<IonicAtomicNumber>;

constexpr const char* elementsClass =
    "class RoviVuzarod::Generic::ChemicalComposition<class RoviVuzarod::Generic::AtomicNumber>";

// A requested species: an ion with a constraint that takes no part in order or equality.
struct Species {
    IonicAtomicNumber ion;
    int constraint = -1;
    // The map treats two species as the same key when neither is less than the other, so leaving
    // constraint out of this comparison is what merges species that share an ion.
    bool operator<(const Species& other) const { return ion < other.ion; }
};

// Adds the pairs in the order given, so callers can vary the insertion order. A symbol listed
// twice would accumulate into one entry, and an unknown symbol or a negative count throws from
// here.
Elements elements(std::initializer_list<std::pair<const char*, int>> entries) {
    Elements composition;
    for (const auto& [symbol, count] : entries) composition.add(AtomicNumber(std::string_view(symbol)), count);
    return composition;
}

Ions ions(std::initializer_list<std::pair<const char*, int>> entries) {
    Ions composition;
    for (const auto& [text, count] : entries) composition.add(IonicAtomicNumber(std::string_view(text)), count);
    return composition;
}

// E names the exception family expected, since a bad argument and a bad state are reported by
// different types. An exception outside E passes through and fails the test.
template <typename E, typename F>
void expectError(F&& action, const std::string& className, const std::string& method, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(e.getClassName(), className);
        EXPECT_EQ(e.getMethodName(), method);
        EXPECT_EQ(e.getMessage(), message);
    }
}

TEST(ChemicalComposition, TextsInKeyOrder) {
    // Ascending atomic number, whatever the order of insertion.
    EXPECT_EQ(elements({{"O", 3}, {"Fe", 2}}).toString(), "O_3_Fe_2");
    EXPECT_EQ(elements({{"Fe", 2}, {"O", 3}}).toString(), "O_3_Fe_2");
    EXPECT_EQ(elements({{"O", 2}, {"Si", 1}}).toString(), "O_2_Si_1");
    EXPECT_EQ(ions({{"O2-", 3}, {"Fe3+", 2}}).toString(), "O2-_3_Fe3+_2");
    // The text comes from the parsed ion, not from the input: "Na+" is written back as "Na1+".
    // Sodium (11) precedes chlorine (17) although it was added second.
    EXPECT_EQ(ions({{"Cl-", 1}, {"Na+", 1}}).toString(), "Na1+_1_Cl1-_1");
    // Ions of one element are separate keys ordered by charge, so Fe2+ comes before Fe3+, and both
    // follow oxygen.
    EXPECT_EQ(ions({{"Fe2+", 1}, {"Fe3+", 2}, {"O2-", 4}}).toString(), "O2-_4_Fe2+_1_Fe3+_2");
}

TEST(ChemicalComposition, AddAccumulatesAndKeepsZeroEntries) {
    Elements composition;
    composition.add(AtomicNumber(26), 2);
    composition.add(AtomicNumber(26), 3);
    EXPECT_EQ(composition.toString(), "Fe_5");
    EXPECT_EQ(composition.size(), 1u);
    // Adding zero still creates an entry, which then shows in the text as "O_0".
    composition.add(AtomicNumber(8), 0);
    EXPECT_EQ(composition.toString(), "O_0_Fe_5");
    EXPECT_EQ(composition.getCount(AtomicNumber(8)), 0);
    // An absent key also counts as 0, so getCount cannot tell a zero entry from a missing one.
    EXPECT_EQ(composition.getCount(AtomicNumber(1)), 0);
    EXPECT_EQ(composition.getNumberOfAtoms(), 5);
}

// Zero entries are skipped on either side, so a composition holding nothing but zeros equals an
// empty one. What remains must match in both key and count.
TEST(ChemicalComposition, EqualityIgnoresZeroCounts) {
    EXPECT_EQ(elements({{"Fe", 2}, {"O", 0}}), elements({{"Fe", 2}}));
    EXPECT_EQ(elements({{"O", 0}}), Elements());
    EXPECT_EQ(elements({{"Fe", 2}, {"O", 3}}), elements({{"O", 3}, {"Fe", 2}}));
    EXPECT_NE(elements({{"Fe", 2}, {"O", 3}}), elements({{"Fe", 2}, {"O", 4}}));
    EXPECT_NE(elements({{"Fe", 2}, {"O", 3}}), elements({{"Fe", 2}, {"S", 3}}));
    EXPECT_NE(elements({{"Fe", 2}, {"O", 3}}), elements({{"Fe", 2}}));
    EXPECT_NE(ions({{"Fe2+", 1}}), ions({{"Fe3+", 1}}));
}

TEST(ChemicalComposition, Reduction) {
    // Counts are divided by their greatest common divisor: 24, 16, 24 and 96 share 8, which gives
    // Ca 3, Al 2, Si 3 and O 12. A zero entry stays and does not affect the divisor, so Fe 2 with
    // O 0 becomes Fe 1 with O 0. A lone element always reduces to 1.
    const struct {
        Elements composition;
        const char* reduced;
    } cases[] = {{elements({{"Fe", 4}, {"O", 6}}), "O_3_Fe_2"},
                 {elements({{"Fe", 2}, {"O", 0}}), "O_0_Fe_1"},
                 {elements({{"Na", 7}}), "Na_1"},
                 {elements({{"Si", 24}, {"O", 48}}), "O_2_Si_1"},
                 {elements({{"Ca", 24}, {"Al", 16}, {"Si", 24}, {"O", 96}}), "O_12_Al_2_Si_3_Ca_3"},
                 {elements({{"Fe", 2}, {"O", 3}}), "O_3_Fe_2"},
                 {elements({{"H", 65535}, {"O", 65535}}), "H_1_O_1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.composition.getReducedChemicalComposition().toString(), c.reduced);
    }
}

TEST(ChemicalComposition, EmptyAndAllZeroCompositionsRefuseTextAndReduction) {
    const Elements empty;
    expectError<InvalidOperationException>([&] { (void)empty.toString(); }, elementsClass, "toString",
                                           "This is invalid.");
    expectError<InvalidOperationException>([&] { (void)empty.getReducedChemicalComposition(); }, elementsClass,
                                           "getReducedChemicalComposition", "This is invalid.");
    // An all-zero composition has entries to write, so its text is accepted, but it offers no
    // non-zero count to divide by, so reduction is refused just as for an empty one.
    const Elements zeros = elements({{"Fe", 0}, {"O", 0}});
    EXPECT_EQ(zeros.toString(), "O_0_Fe_0");
    expectError<InvalidOperationException>([&] { (void)zeros.getReducedChemicalComposition(); }, elementsClass,
                                           "getReducedChemicalComposition", "This is invalid.");
    expectError<InvalidOperationException>(
        [] { (void)ChemicalSystem<AtomicNumber>().toString(); },
        "class RoviVuzarod::Generic::ChemicalSystem<class RoviVuzarod::Generic::AtomicNumber>", "toString",
        "This is invalid.");
}

// The order compares total atoms first and looks at the entries only when the totals are equal.
TEST(ChemicalComposition, OrderByTotalThenEntries) {
    // 4 atoms before 5 atoms, whatever the entries.
    EXPECT_LT(elements({{"Fm", 4}}), elements({{"H", 5}}));
    EXPECT_FALSE(elements({{"H", 5}}) < elements({{"Fm", 4}}));
    // Equal totals: the first differing (key, count) pair decides, key first.
    EXPECT_LT(elements({{"H", 1}, {"O", 3}}), elements({{"He", 4}}));
    EXPECT_LT(elements({{"H", 1}, {"O", 3}}), elements({{"H", 2}, {"O", 2}}));
    EXPECT_LT(elements({{"H", 2}, {"O", 2}}), elements({{"H", 2}, {"S", 2}}));
    EXPECT_FALSE(elements({{"H", 2}, {"O", 2}}) < elements({{"H", 2}, {"O", 2}}));
    // A composition whose pairs are a prefix of the other's is the lesser.
    EXPECT_LT(elements({{"H", 4}}), elements({{"H", 4}, {"O", 0}}));
    EXPECT_FALSE(elements({{"H", 4}, {"O", 0}}) < elements({{"H", 4}}));
}

TEST(ChemicalComposition, OrderComparesTotalsBeyond16Bits) {
    // 80000 atoms must not wrap to 14464 and sort before 20000.
    const Elements large = elements({{"Fe", 40000}, {"O", 40000}});
    const Elements small = elements({{"Fe", 20000}});
    // getNumberOfAtoms refuses totals above 65535, but the comparison must still give an answer
    // for such a composition, so it needs a wider sum that does not throw.
    EXPECT_LT(small, large);
    EXPECT_FALSE(large < small);
}

TEST(ChemicalComposition, CountsRefuseOverflowInsteadOfWrapping) {
    Elements composition;
    composition.add(AtomicNumber(26), 65535);
    EXPECT_EQ(composition.getNumberOfAtoms(), 65535);
    expectError<ArgumentOutOfRangeException>([&] { composition.add(AtomicNumber(26), 1); }, elementsClass, "add",
                                             "Argument value is too large.");
    // The refused add left the stored count as it was; 65535 is the largest count one entry can
    // hold.
    EXPECT_EQ(composition.getCount(AtomicNumber(26)), 65535);
    expectError<ArgumentOutOfRangeException>([&] { composition.add(AtomicNumber(8), 65536); }, elementsClass, "add",
                                             "Argument value is too large.");
    expectError<ArgumentOutOfRangeException>([&] { composition.add(AtomicNumber(8), -1); }, elementsClass, "add",
                                             "Argument value is less than zero.");
    // Neither refused add left an oxygen entry behind, so the arguments are checked before a key
    // is created.
    EXPECT_EQ(composition.size(), 1u);
    // Each entry now fits in its own range, but their sum is 65536, one above the limit for the
    // total. The failure therefore belongs to the query and is reported as an invalid operation,
    // not as a bad argument.
    composition.add(AtomicNumber(8), 1);
    expectError<InvalidOperationException>([&] { (void)composition.getNumberOfAtoms(); }, elementsClass,
                                           "getNumberOfAtoms", "Number of atoms is too large.");
}

TEST(ChemicalComposition, ToChemicalSystemKeepsEveryKey) {
    EXPECT_EQ(elements({{"O", 3}, {"Fe", 2}}).toChemicalSystem().toString(), "O_Fe");
    // The count plays no part in the conversion: oxygen with count 0 still becomes a member of the
    // system.
    const auto system = elements({{"Fe", 2}, {"O", 0}, {"Si", 1}}).toChemicalSystem();
    EXPECT_EQ(system.toString(), "O_Si_Fe");
    EXPECT_EQ(system.size(), 3u);
}

TEST(ChemicalSystem, InsertionKeepsOneOfEachInAscendingOrder) {
    ChemicalSystem<AtomicNumber> system;
    EXPECT_TRUE(system.insert(AtomicNumber(26)));
    EXPECT_TRUE(system.insert(AtomicNumber(8)));
    // A repeated insert returns false and leaves the system as it was, so the later text holds
    // iron once.
    EXPECT_FALSE(system.insert(AtomicNumber(26)));
    EXPECT_TRUE(system.insert(AtomicNumber(1)));
    EXPECT_EQ(system.toString(), "H_O_Fe");
    EXPECT_TRUE(system.contains(AtomicNumber(8)));
    EXPECT_FALSE(system.contains(AtomicNumber(9)));
    EXPECT_EQ(system, elements({{"Fe", 1}, {"H", 2}, {"O", 1}}).toChemicalSystem());
}

// The hashed text differs from toString: each entry contributes atomic number, charge and count,
// each followed by an underscore, in key order. Three O2- give "8_-2_3_" and two Fe3+ give
// "26_3_2_". Because the keys are sorted, insertion order cannot change the hash.
TEST(ChemicalCompositionHash, IsFnv1aOfTheIonCountText) {
    const ChemicalCompositionHash<IonicAtomicNumber> hash;
    EXPECT_EQ(hash(ions({{"Fe3+", 2}, {"O2-", 3}})), Fnv1aHash::compute("8_-2_3_26_3_2_"));
    EXPECT_EQ(hash(ions({{"Na+", 1}, {"Cl-", 1}})), Fnv1aHash::compute("11_1_1_17_-1_1_"));
    EXPECT_EQ(hash(ions({{"O2-", 3}, {"Fe3+", 2}})), hash(ions({{"Fe3+", 2}, {"O2-", 3}})));
    EXPECT_NE(hash(ions({{"Fe3+", 2}, {"O2-", 3}})), hash(ions({{"Fe2+", 2}, {"O2-", 3}})));
}

// Unordered containers require equal keys to have equal hashes. Equality ignores zero counts, so
// the hash must skip them too; otherwise the lookup of withZero below could miss the entry stored
// under without.
TEST(ChemicalCompositionHash, AgreesWithEqualityOnZeroCounts) {
    const ChemicalCompositionHash<IonicAtomicNumber> hash;
    const Ions withZero = ions({{"Fe3+", 2}, {"S2-", 0}, {"O2-", 3}});
    const Ions without = ions({{"Fe3+", 2}, {"O2-", 3}});
    ASSERT_EQ(withZero, without);
    EXPECT_EQ(hash(withZero), hash(without));
    std::unordered_map<Ions, int, ChemicalCompositionHash<IonicAtomicNumber>> table;
    table[without] = 1;
    EXPECT_EQ(table.count(withZero), 1u);
    EXPECT_EQ(hash(ions({{"O2-", 0}})), hash(Ions()));
}

TEST(ChemicalComposition, SpeciesKeyedByTheirIon) {
    ChemicalComposition<Species> species;
    species.add(Species{IonicAtomicNumber("Cl-"), 6}, 1);
    species.add(Species{IonicAtomicNumber("Na+"), 6}, 1);
    // Same ion, other constraint: the existing key.
    species.add(Species{IonicAtomicNumber("Na+"), 4}, 1);
    EXPECT_EQ(species.size(), 2u);
    // The map keeps the key it stored first, so the constraint stays 6 after the add with 4; only
    // the count grows, to 2.
    EXPECT_EQ(species.begin()->first.constraint, 6);
    EXPECT_EQ(species.toString(), "Na1+_2_Cl1-_1");
    ChemicalComposition<Species> other;
    other.add(Species{IonicAtomicNumber("Na+"), 0}, 2);
    other.add(Species{IonicAtomicNumber("Cl-"), 0}, 1);
    EXPECT_EQ(species, other);
    EXPECT_EQ(ChemicalCompositionHash<Species>()(species), ChemicalCompositionHash<Species>()(other));
    // The hash is built from the ion and the count alone, so a composition of species and one of
    // plain ions with the same content give the same value.
    EXPECT_EQ(ChemicalCompositionHash<Species>()(species),
              ChemicalCompositionHash<IonicAtomicNumber>()(ions({{"Na+", 2}, {"Cl-", 1}})));
}

// "Fe4 O6" or "Al2Si2H4O9": element symbols, each with an optional count.
Elements parseFormula(const std::string& formula) {
    Elements composition;
    std::size_t i = 0;
    while (i < formula.size()) {
        if (formula[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        // A lower-case letter belongs to the symbol before it, so "Co" is one element and "CO" is
        // two.
        if (end < formula.size() && formula[end] >= 'a' && formula[end] <= 'z') ++end;
        const std::string symbol = formula.substr(i, end - i);
        int count = 0;
        bool hasDigits = false;
        while (end < formula.size() && formula[end] >= '0' && formula[end] <= '9') {
            count = count * 10 + (formula[end++] - '0');
            hasDigits = true;
        }
        // hasDigits separates a missing count, which means 1, from a written 0, which stays 0. A
        // symbol that appears twice in the formula accumulates through add.
        composition.add(AtomicNumber(std::string_view(symbol)), hasDigits ? count : 1);
        i = end;
    }
    return composition;
}

// Atom sites of real crystals summed into ion and element compositions, checked against the
// conventional-cell and reduced formulas computed independently for the same files.
TEST(ChemicalComposition, RealCrystalsFromTheirAtomSites) {
    std::ifstream file(TAVRIN_TEST_DATA_DIR "/generic/ionic-crystal-compositions.tsv");
    ASSERT_TRUE(file.is_open());
    std::string line;
    int crystals = 0;
    while (std::getline(file, line)) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
        // Each line holds a name, the atom types, the sites, the conventional formula and the
        // reduced formula. An empty last field would yield only four entries, because getline
        // finds nothing after the final tab, so an absent formula is written as "-". A blank line
        // fails here.
        ASSERT_EQ(fields.size(), 5u) << line;
        SCOPED_TRACE(fields[0]);
        Ions ionic;
        Elements elemental;
        long long charge = 0;
        std::istringstream sites(fields[2]);
        for (std::string site; sites >> site;) {
            // A site reads as an ion text, a colon and a multiplicity: "Fe3+:4" would add four
            // Fe3+ ions.
            const auto colon = site.find(':');
            const IonicAtomicNumber ion(std::string_view(site).substr(0, colon));
            const int multiplicity = std::stoi(site.substr(colon + 1));
            ionic.add(ion, multiplicity);
            // Charges are dropped here, so Fe2+ and Fe3+ sites, separate in ionic, merge into a
            // single iron count.
            elemental.add(ion.getAtomicNumber(), multiplicity);
            charge += static_cast<long long>(ion.getOxidationState().getValue()) * multiplicity;
        }
        // Charges weighted by multiplicity must cancel over the whole cell, which catches a wrong
        // sign or a wrong multiplicity that the element counts alone might not show.
        EXPECT_EQ(charge, 0);
        const Elements conventional = parseFormula(fields[3]);
        EXPECT_EQ(elemental, conventional);
        EXPECT_EQ(elemental.toString(), conventional.toString());
        EXPECT_EQ(ionic.getNumberOfAtoms(), conventional.getNumberOfAtoms());
        EXPECT_EQ(elemental.toChemicalSystem(), conventional.toChemicalSystem());
        if (fields[4] != "-") {
            // The reference writes peroxides as X2O2, so its formula is reduced once more.
            const Elements reduced = elemental.getReducedChemicalComposition();
            EXPECT_EQ(reduced, parseFormula(fields[4]).getReducedChemicalComposition());
            // Reducing an already reduced composition must change nothing, since its counts no
            // longer share a divisor above 1.
            EXPECT_EQ(reduced.getReducedChemicalComposition(), reduced);
        }
        ++crystals;
    }
    // Without this check an empty data file would pass, because the loop would run no expectation.
    EXPECT_GT(crystals, 0);
}

}  // namespace
