/*
 * Checks how the analyzer reads its parameter block, counts distinct atomic environments for each
 * ion and compares the counts with the configured maxima. The tests pass key lines to initialized
 * and hand the resulting analyzer the optimal structure that analyse derives from a crystal. The
 * switches choose the features by which two atoms are told apart, so switching features off can
 * merge environments and lower the counts. The maxima do not change the counts; they decide what
 * isFeasible returns.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/AtomicEnvironmentAnalyzer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RavidurirazoDozeridOvireravu/Analysis/ExtractionAnalyzerTestSupport.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Analysis::AtomicEnvironmentAnalyzer;
using namespace ExtractionTest;

// The header line of the parameter block; initialized puts it before the keys of each test.
const std::string block = "&CRYSTAL_EXTRACTION_ATOMIC_ENVIRONMENT_CONSTRAINTS\n";

// An exception thrown by initialize passes through to the caller, which the test of invalid switch
// words relies on.
AtomicEnvironmentAnalyzer initialized(const std::string& lines) {
    AtomicEnvironmentAnalyzer analyzer;
    analyzer.initialize(parameters(block + lines));
    return analyzer;
}

// Keys the counts by the ion's text, so that expected tables can be written as "Y3+" or "O2-". The
// text includes the charge, which keeps Fe2+ and Fe3+ in separate entries.
std::map<std::string, std::uint64_t> countsByIon(const AtomicEnvironmentAnalyzer& analyzer,
                                                 const OptimalCrystalStructure& structure) {
    std::map<std::string, std::uint64_t> counts;
    for (const auto& [ion, count] : analyzer.getAtomicEnvironments(structure)) counts[ion.toString()] = count;
    return counts;
}

TEST(AtomicEnvironmentAnalyzer, ReadsSwitchesAndMaximaWithUnlimitedDefaults) {
    // A block with only its header must leave all switches on and the maxima unlimited.
    const AtomicEnvironmentAnalyzer none = initialized("");
    EXPECT_TRUE(none.isSiteLabelIdentified());
    EXPECT_TRUE(none.isSiteSymmetryIdentified());
    EXPECT_TRUE(none.areCoordinationsIdentified());
    EXPECT_TRUE(none.areCoordinationPolyhedraLinkingsIdentified());
    EXPECT_EQ(none.getMaximumNumberOfAtomicEnvironments(), AtomicEnvironmentAnalyzer::unlimited);
    EXPECT_EQ(none.getMaximumNumberOfEnvironmentsPerCationicElement(), AtomicEnvironmentAnalyzer::unlimited);

    // The per-species keys start with the total key: lookups match whole keys, so the order does not matter.
    const AtomicEnvironmentAnalyzer read = initialized(
        "Identify.Site.Label off\n"
        "Identify.Coordination.Polyhedra.Linkings OFF\n"
        "Maximum.Number.of.Atomic.Environments.Per.Anionic.Element 2\n"
        "Maximum.Number.of.Atomic.Environments 7\n"
        "Maximum.Number.of.Cationic.Environments 18446744073709551615\n"
        "Maximum.Number.of.Anionic.Environments -1\n");
    // Both "off" and "OFF" switch a feature off, while the two switches not named in the block
    // stay on.
    EXPECT_FALSE(read.isSiteLabelIdentified());
    EXPECT_TRUE(read.isSiteSymmetryIdentified());
    EXPECT_TRUE(read.areCoordinationsIdentified());
    EXPECT_FALSE(read.areCoordinationPolyhedraLinkingsIdentified());
    // The anionic per-element line comes first in the block and begins with this key. A lookup by
    // prefix would return its 2 here instead of 7.
    EXPECT_EQ(read.getMaximumNumberOfAtomicEnvironments(), 7u);
    EXPECT_EQ(read.getMaximumNumberOfEnvironmentsPerAnionicElement(), 2u);
    // This is 2^64 - 1, the largest 64-bit unsigned value, which must be read without overflow.
    // The -1 on the next key stands for no limit.
    EXPECT_EQ(read.getMaximumNumberOfCationicEnvironments(), 18446744073709551615u);
    EXPECT_EQ(read.getMaximumNumberOfAnionicEnvironments(), AtomicEnvironmentAnalyzer::unlimited);
    EXPECT_EQ(read.getMaximumNumberOfEnvironmentsPerElement(), AtomicEnvironmentAnalyzer::unlimited);
}

TEST(AtomicEnvironmentAnalyzer, SwitchWithoutValueKeepsItAndOtherWordsEndTheRun) {
    // The key is present but has no word after it, so the default, on, remains.
    EXPECT_TRUE(initialized("Identify.Site.Symmetry\n").isSiteSymmetryIdentified());
    try {
        initialized("Identify.Coordinations yes\n");
        FAIL() << "a switch word outside the six was accepted";
    } catch (const System::IO::InvalidFileException& exception) {
        // The report must name the class, the method and the reason; the searches check that each
        // text is present, not where it stands.
        EXPECT_NE(exception.toString().find("AtomicEnvironmentAnalyzer"), std::string::npos);
        EXPECT_NE(exception.toString().find("toNecessity"), std::string::npos);
        EXPECT_NE(exception.toString().find("Could not read necessity texts."), std::string::npos);
    }
}

// One environment per crystallographic site in these crystals (sites as in their CIF files).
TEST(AtomicEnvironmentAnalyzer, CountsOneEnvironmentPerSiteOfRealCrystals) {
    // No keys are given, so all four features are compared and no maximum applies.
    const AtomicEnvironmentAnalyzer analyzer = initialized("");
    const std::map<std::string, std::map<std::string, std::uint64_t>> expected = {
        {spinel, {{"Mg2+", 1}, {"Al3+", 1}, {"O2-", 1}}},
        {perovskite, {{"Ti4+", 1}, {"Sr2+", 1}, {"O2-", 1}}},
        {rutile, {{"Ti4+", 1}, {"O2-", 1}}},
        {corundum, {{"Al3+", 1}, {"O2-", 1}}},
        {bixbyite, {{"Y3+", 2}, {"O2-", 1}}},
    };
    for (const auto& [file, counts] : expected) {
        // Whole maps are compared, so a missing ion, an additional ion or a wrong count each fail.
        // The file is printed to tell the crystals apart.
        EXPECT_EQ(countsByIon(analyzer, analyse(file).optimal), counts) << file;
    }
}

TEST(AtomicEnvironmentAnalyzer, LimitsTotalsAndSpecies) {
    const OptimalCrystalStructure yttria = analyse(bixbyite).optimal;  // Y3+ 2, O2- 1
    struct Case {
        const char* lines;
        bool feasible;
    };
    // Maxima are inclusive: the total is 2 + 1 = 3, so a limit of 3 passes and 2 fails. The limit
    // per element fails at 1 because Y3+ has 2, while the anionic one passes at 1 because O2- has
    // 1. A maximum of 0 is a real limit, not a way to write unlimited.
    const Case cases[] = {
        {"", true},
        {"Maximum.Number.of.Atomic.Environments 3\n", true},
        {"Maximum.Number.of.Atomic.Environments 2\n", false},
        {"Maximum.Number.of.Cationic.Environments 2\n", true},
        {"Maximum.Number.of.Cationic.Environments 1\n", false},
        {"Maximum.Number.of.Anionic.Environments 0\n", false},
        {"Maximum.Number.of.Atomic.Environments.Per.Element 1\n", false},
        {"Maximum.Number.of.Atomic.Environments.Per.Anionic.Element 1\n", true},
        {"Maximum.Number.of.Atomic.Environments.Per.Cationic.Element 1\n", false},
        {"Maximum.Number.of.Atomic.Environments.Per.Cationic.Element 2\n", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(initialized(c.lines).isFeasible(yttria), c.feasible) << c.lines;
    }
    // A structure without atoms has 0 environments, which satisfies even a maximum of 0.
    EXPECT_TRUE(initialized("Maximum.Number.of.Atomic.Environments 0\n").isFeasible(OptimalCrystalStructure()));
}

TEST(AtomicEnvironmentAnalyzer, CountsIonsOfOneElementWithDifferentChargesApart) {
    // Spinel with Fe2+ on the tetrahedral and Fe3+ on the octahedral site.
    CrystallographicInformation information = loadInformation(spinel);
    for (auto& site : information.getAtomSites()) {
        // A positive charge selects the Mg2+ and Al3+ sites. Only the atomic number is replaced,
        // so they become Fe2+ and Fe3+, and the oxygen sites stay as they are.
        if (site.getFormalCharge() > 0) {
            site.setAtomicNumber(RoviVuzarod::Generic::AtomicNumber(static_cast<std::uint16_t>(26)));
        }
    }
    // The sites must be changed before this call, since the ions in the optimal structure come
    // from the information passed in.
    const OptimalCrystalStructure ferrite = analyse(information).optimal;
    const AtomicEnvironmentAnalyzer analyzer =
        initialized("Maximum.Number.of.Atomic.Environments.Per.Cationic.Element 1\n");
    EXPECT_EQ(countsByIon(analyzer, ferrite),
              (std::map<std::string, std::uint64_t>{{"Fe2+", 1}, {"Fe3+", 1}, {"O2-", 1}}));
    // The limit per cationic element applies to each ion separately: Fe2+ and Fe3+ have one
    // environment each, so 1 is enough although both are iron.
    EXPECT_TRUE(analyzer.isFeasible(ferrite));
    // The limit on all cations adds them up, and 1 + 1 = 2 exceeds 1.
    EXPECT_FALSE(initialized("Maximum.Number.of.Cationic.Environments 1\n").isFeasible(ferrite));
}

TEST(AtomicEnvironmentAnalyzer, SwitchesChooseTheComparedFeatures) {
    const OptimalCrystalStructure salt = analyse(halite).optimal;
    // Na and Cl sites differ by label and by their coordinating ions, not by site symmetry (both m-3m).
    EXPECT_EQ(countsByIon(initialized(""), salt), (std::map<std::string, std::uint64_t>{{"Na1+", 1}, {"Cl1-", 1}}));
    const std::string symmetryOnly =
        "Identify.Site.Label OFF\nIdentify.Coordinations OFF\nIdentify.Coordination.Polyhedra.Linkings OFF\n";
    // With equal site symmetry as the only feature, Na and Cl fall into one environment. It is
    // counted under Na1+, and Cl1- gets no entry at all rather than a count of 0.
    EXPECT_EQ(countsByIon(initialized(symmetryOnly), salt), (std::map<std::string, std::uint64_t>{{"Na1+", 1}}));
    const std::string coordinationsOnly =
        "Identify.Site.Label OFF\nIdentify.Site.Symmetry OFF\nIdentify.Coordination.Polyhedra.Linkings OFF\n";
    // Na is coordinated by Cl and Cl by Na, so this feature alone separates the two sites again.
    EXPECT_EQ(countsByIon(initialized(coordinationsOnly), salt).size(), 2u);

    // All off: the whole of bixbyite is one environment, counted for its first atom's species.
    const AtomicEnvironmentAnalyzer allOff = initialized(symmetryOnly + "Identify.Site.Symmetry OFF\n");
    const OptimalCrystalStructure yttria = analyse(bixbyite).optimal;
    // Uses the analyzer's own map instead of countsByIon, because its key is compared with an ion
    // below, not with text.
    const auto counts = allOff.getAtomicEnvironments(yttria);
    // An assertion that stops the test is needed here, because the next lines dereference begin(),
    // which is not allowed on an empty map.
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.begin()->first, yttria.getAtoms().front().getIon());
    EXPECT_EQ(counts.begin()->second, 1u);
}

TEST(AtomicEnvironmentAnalyzer, LabelsSplitAtomsThatOtherwiseAgree) {
    // Bixbyite suits this test because one ion, Y3+, occupies two different sites, so the labels
    // must split atoms of the same species.
    const OptimalCrystalStructure yttria = analyse(bixbyite).optimal;
    const std::string labelOnly =
        "Identify.Site.Symmetry OFF\nIdentify.Coordinations OFF\nIdentify.Coordination.Polyhedra.Linkings OFF\n";
    // The two Y sites (8b and 24d) keep their two labels whatever else is compared.
    EXPECT_EQ(countsByIon(initialized(labelOnly), yttria),
              (std::map<std::string, std::uint64_t>{{"Y3+", 2}, {"O2-", 1}}));
}

}  // namespace
