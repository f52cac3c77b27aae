// Element and ion replacement: reading the block, order of the variants, the charge test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ChemicalElementReplacer.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/MemberAccessException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::ChemicalElements::ChemicalElementReplacer;
using RoviVuzarod::Crystallography::AtomSite;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Generic::AtomicNumber;
using RoviVuzarod::Generic::OxidationState;

// Checks how replacement lines in a settings block become variants of a crystal: which lines are
// read, in what order the variants come, and which of them the total charge lets through. A test
// hands block text to makeReplacer, runs the replacer on a crystal and compares the sites through
// elementsOf as short texts such as "Zr Ba O". Variants are counted like an odometer: keys are
// digits sorted by atomic number, the lowest turns fastest, and the combination of all first
// substitutes comes last. The charge test then drops variants whose total is not on the list of
// feasible charges.
CrystallographicInformation loadCif(const std::string& name) {
    return RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(std::string(TAVRIN_TEST_DATA_DIR) + "/cif/" +
                                                                          name);
}

// The block under test sits between two others whose lines also look like replacements, so a
// reader that strayed out of its block would pick up Ca Mg or Ti Zr and change the results.
// blockLines must end with a newline, because the header of the next block is appended right
// behind it; an empty text gives a block without lines.
ChemicalElementReplacer makeReplacer(const std::string& blockLines) {
    ChemicalElementReplacer replacer;
    replacer.initialize(System::IO::StreamReader("&CRYSTAL_APPRAISAL_COMPUTER_SETTINGS\nCa Mg\n&" +
                                                 std::string(ChemicalElementReplacer::blockName) + "\n" + blockLines +
                                                 "&OTHER_BLOCK\nTi Zr\n"));
    return replacer;
}

// Cubic perovskite with Ca in place of Sr (the high-temperature form of CaTiO3 has the same structure).
CrystallographicInformation calciumTitanate() {
    CrystallographicInformation information = loadCif("libavogadro-data_SrTiO3-Tausonite.cif");
    for (AtomSite& site : information.getAtomSites()) {
        if (site.getAtomicNumber() == AtomicNumber("Sr")) {
            // Only the element changes, so the site keeps the charge, multiplicity and position
            // read for Sr. The total stays 4 + 2 - 3 * 2 = 0, the neutral start on which the
            // charge tests build.
            site.setAtomicNumber(AtomicNumber("Ca"));
        }
    }
    return information;
}

// Element symbols of the sites, in site order ("Ti Ca O").
std::string elementsOf(const CrystallographicInformation& information) {
    std::string text;
    for (const AtomSite& site : information.getAtomSites()) {
        text += (text.empty() ? "" : " ") + site.getAtomicNumber().toElementSymbol().toString();
    }
    return text;
}

// One text per variant in the order given, so comparing two such lists checks order and repeats as
// well as content.
std::vector<std::string> elementsOf(const std::vector<CrystallographicInformation>& variants) {
    std::vector<std::string> texts;
    for (const auto& variant : variants) {
        texts.push_back(elementsOf(variant));
    }
    return texts;
}

// Exception is named by the caller, Call is deduced. An exception of another type passes through
// and fails the test in the framework; a call that returns normally is reported by ADD_FAILURE.
template <typename Exception, typename Call>
void expectFailure(Call call, const std::string& className, const std::string& method, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.getClassName(), className);
        EXPECT_EQ(exception.getMethodName(), method);
        EXPECT_EQ(exception.getMessage(), message);
    }
}

TEST(ChemicalElementReplacer, FirstKeyIsTheFastestDigitAndTheFirstSubstitutesComeLast) {
    const CrystallographicInformation input = calciumTitanate();
    const auto variants = makeReplacer("Ca Sr Ba\nTi Zr Hf\n").replaceChemicalElements(input);
    // Sites of the file: Ti, then the A site, then O.
    EXPECT_EQ(elementsOf(variants), (std::vector<std::string>{"Zr Ba O", "Hf Sr O", "Hf Ba O", "Zr Sr O"}));
    // Only the elements change.
    for (const auto& variant : variants) {
        // A differing site count has to end the test here, since the loop below indexes both lists
        // with the same s.
        ASSERT_EQ(variant.getAtomSites().size(), input.getAtomSites().size());
        for (std::size_t s = 0; s < input.getAtomSites().size(); ++s) {
            const AtomSite& before = input.getAtomSites()[s];
            const AtomSite& after = variant.getAtomSites()[s];
            EXPECT_EQ(after.getFormalCharge(), before.getFormalCharge());
            EXPECT_EQ(after.siteMultiplicity(), before.siteMultiplicity());
            EXPECT_EQ(after.getSiteLabelIndex(), before.getSiteLabelIndex());
            EXPECT_EQ(after.getWyckoffSymbol().toString(), before.getWyckoffSymbol().toString());
            EXPECT_EQ(after.getPosition()[0], before.getPosition()[0]);
            EXPECT_EQ(after.getPosition()[2], before.getPosition()[2]);
        }
        EXPECT_EQ(variant.getUnitCell().getVolume(), input.getUnitCell().getVolume());
        EXPECT_EQ(variant.getSymmetryOperations().size(), input.getSymmetryOperations().size());
    }
    // Two lines for one key act as one line; an absent key with one substitute changes nothing.
    EXPECT_EQ(elementsOf(makeReplacer("Ca Sr\nTi Zr Hf\nCa Ba\nMg Zn\n").replaceChemicalElements(input)),
              elementsOf(variants));
}

TEST(ChemicalElementReplacer, AbsentKeyRepeatsTheVariantsInOdometerOrder) {
    // Mg (12) comes before Ca (20) and Ti (22), so it is the fastest digit.
    const auto variants = makeReplacer("Ca Sr Ba\nTi Zr Hf\nMg Zn Cd\n").replaceChemicalElements(calciumTitanate());
    // Three keys with two values each give 8 combinations. The Mg digit changes no site, so equal
    // variants follow each other and are not merged. Zr Sr is split: combination 1 (Cd) opens the
    // list and combination 0 (Zn) closes it.
    EXPECT_EQ(elementsOf(variants), (std::vector<std::string>{"Zr Sr O", "Zr Ba O", "Zr Ba O", "Hf Sr O", "Hf Sr O",
                                                              "Hf Ba O", "Hf Ba O", "Zr Sr O"}));
}

TEST(ChemicalElementReplacer, WithoutReplacementLinesTheInputComesBackUnchecked) {
    CrystallographicInformation charged = calciumTitanate();
    charged.getAtomSites().front().setFormalCharge(3);  // total -1: not feasible
    // Neither line gives a replacement: Single is no species, and Ti names no substitute.
    const ChemicalElementReplacer replacer = makeReplacer("Feasible.Total.Formal.Charges 0+\nSingle\nTi\n");
    EXPECT_FALSE(replacer.isFeasibleTotalFormalCharge(charged));
    // With nothing to replace, the charge test is skipped and the input is returned as the one
    // variant, although its total of 3 + 2 - 6 = -1 was refused just above.
    const auto variants = replacer.replaceChemicalElements(charged);
    ASSERT_EQ(variants.size(), 1u);
    EXPECT_EQ(variants.front().getAtomSites().front().getFormalCharge(), 3);
    EXPECT_EQ(elementsOf(variants.front()), "Ti Ca O");
    // A line whose first token is no species is ignored as well.
    EXPECT_TRUE(makeReplacer("Something Ca Sr\n").getAtomicNumberReplacements().empty());
}

TEST(ChemicalElementReplacer, ChargeTestKeepsOnlyFeasibleVariants) {
    // Element replacement keeps every charge: a neutral input keeps all variants, a charged one none.
    CrystallographicInformation charged = calciumTitanate();
    charged.getAtomSites().front().setFormalCharge(3);
    // Without a charge line only a total of 0 is feasible, so the Sr and the Ba variant, both at
    // -1, are dropped. The next check adds 1- to the list and gets both back.
    EXPECT_TRUE(makeReplacer("Ca Sr Ba\n").replaceChemicalElements(charged).empty());
    EXPECT_EQ(makeReplacer("Ca Sr Ba\nFeasible.Total.Formal.Charges 1- 0+\n").replaceChemicalElements(charged).size(),
              2u);
    // No sites, no variants.
    EXPECT_TRUE(makeReplacer("Ca Sr Ba\n").replaceChemicalElements(CrystallographicInformation()).empty());
}

TEST(ChemicalElementReplacer, IonVariantsFollowTheElementVariantsAndChangeCharges) {
    // LiFePO4: 4 Li+, 4 Fe2+, 4 P5+, 16 O2- per cell.
    const CrystallographicInformation olivine = loadCif("pymatgen-test-files_LiFePO4.cif");
    // Four Fe going from 2+ to 3+ raise the total from 0 to 4, which the default list refuses.
    EXPECT_TRUE(makeReplacer("Fe2+ Fe3+\n").replaceChemicalElements(olivine).empty());

    // Na for Li and Mn2+ for Fe2+ keep the total at 0, while Fe3+ gives 4, so both totals must be
    // listed to see all variants. A key with a charge replaces ions; a bare symbol replaces the
    // element and keeps the charge.
    const auto variants =
        makeReplacer("Feasible.Total.Formal.Charges 0+ 4+\nFe2+ Fe3+ Mn2+\nLi Na\n").replaceChemicalElements(olivine);
    // One element variant (Na), then the ion variants made from the input itself (Li stays).
    ASSERT_EQ(variants.size(), 3u);
    // Sums multiplicities instead of counting sites, so the result is atoms per cell, however many
    // sites the file spreads them over.
    const auto countOf = [](const CrystallographicInformation& information, const char* symbol, int charge) {
        int count = 0;
        for (const AtomSite& site : information.getAtomSites()) {
            if (site.getAtomicNumber() == AtomicNumber(symbol) && site.getFormalCharge() == charge) {
                count += site.siteMultiplicity();
            }
        }
        return count;
    };
    // The element variant applies the Li line alone: Na takes over the charge of Li, and Fe2+ is
    // left as it was.
    EXPECT_EQ(countOf(variants[0], "Na", 1), 4);
    EXPECT_EQ(countOf(variants[0], "Fe", 2), 4);
    // Second substitute first, the first substitute last.
    EXPECT_EQ(countOf(variants[1], "Mn", 2), 4);
    EXPECT_EQ(countOf(variants[1], "Fe", 2), 0);
    EXPECT_EQ(countOf(variants[1], "P", 5), 4);
    EXPECT_EQ(countOf(variants[2], "Fe", 3), 4);
    EXPECT_EQ(countOf(variants[2], "Li", 1), 4);
}

TEST(ChemicalElementReplacer, ChargeListIsReadWholeOrRefused) {
    const auto charges = [](const ChemicalElementReplacer& replacer) {
        std::vector<int> values;
        for (const OxidationState& charge : replacer.getFeasibleTotalFormalCharges()) {
            values.push_back(charge.getValue());
        }
        return values;
    };
    EXPECT_EQ(charges(makeReplacer("")), std::vector<int>{0});
    // The sign may stand before or after the number, and a lone + reads as 1. As 2+ and +2 are the
    // same charge, five tokens give four values, in ascending order.
    EXPECT_EQ(charges(makeReplacer("Feasible.Total.Formal.Charges 2+ -1 + 0+ +2\n")), (std::vector<int>{-1, 0, 1, 2}));

    const std::string className = System::ExceptionServices::getTypeName<ChemicalElementReplacer>();
    // A number without a sign is refused, even 0. A bad token after a good one fails the whole
    // list, so the 0+ already read is not kept.
    for (const std::string line : {"Feasible.Total.Formal.Charges 0\n", "Feasible.Total.Formal.Charges 0+ two\n"}) {
        SCOPED_TRACE(line);
        try {
            makeReplacer(line);
            ADD_FAILURE() << "no exception";
        } catch (const System::IO::InvalidFileException& exception) {
            EXPECT_EQ(exception.getClassName(), className);
            EXPECT_EQ(exception.getMethodName(), "initialize");
            // Just the key and the hint about the sign are fixed here; the rest of the message may
            // be reworded without breaking the test.
            EXPECT_NE(exception.getMessage().find("Feasible.Total.Formal.Charges"), std::string::npos);
            EXPECT_NE(exception.getMessage().find("with its sign"), std::string::npos);
        }
    }
    // A key with no charges is an error, not a request for the default, and a comma is not
    // accepted as a separator.
    for (const std::string line : {"Feasible.Total.Formal.Charges\n", "Feasible.Total.Formal.Charges 0+, 2+\n"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(makeReplacer(line), System::IO::InvalidFileException);
    }
}

TEST(ChemicalElementReplacer, TotalChargeDoesNotWrapAround) {
    CrystallographicInformation information;
    AtomSite site;
    site.setAtomicNumber(AtomicNumber("U"));
    site.setFormalCharge(40);
    site.setSiteMultiplicity(1000);  // 40000, which 16 bits would wrap to -25536
    information.getAtomSites().push_back(site);
    // The list names the wrapped value, so a sum held in 16 bits would be found feasible; the true
    // total of 40 * 1000 matches neither entry.
    EXPECT_FALSE(makeReplacer("Feasible.Total.Formal.Charges 25536- 0+\n").isFeasibleTotalFormalCharge(information));
    // The crystal holds its own copy of site, so the new multiplicity has to be set through
    // front().
    information.getAtomSites().front().setSiteMultiplicity(800);  // 32000
    EXPECT_TRUE(makeReplacer("Feasible.Total.Formal.Charges 32000+\n").isFeasibleTotalFormalCharge(information));
}

TEST(ChemicalElementReplacer, ReadingAndChargeFailures) {
    const std::string className = System::ExceptionServices::getTypeName<ChemicalElementReplacer>();
    // An unknown substitute behind a valid key fails the reading, unlike a line whose first token
    // is no species, which is ignored.
    expectFailure<System::IO::InvalidFileException>([] { makeReplacer("Ca Sr Xx\n"); }, className, "initialize",
                                                    "Could not read the replaced atomic numbers.");
    // The charged key makes this an ionic line, so Fe without a charge cannot be read as a
    // substitute and the message for ions is used.
    expectFailure<System::IO::InvalidFileException>([] { makeReplacer("Fe3+ Fe2+ Fe\n"); }, className, "initialize",
                                                    "Could not read the replaced ionic atomic numbers.");
    // "D" reads as hydrogen.
    EXPECT_EQ(makeReplacer("D T Li\n").getAtomicNumberReplacements().at(AtomicNumber(1)).front().getValue(), 1);

    CrystallographicInformation unset = calciumTitanate();
    AtomSite site;  // multiplicity never set
    site.setAtomicNumber(AtomicNumber("O"));
    unset.getAtomSites().push_back(site);
    // The exception names AtomSite, not the replacer, which lets it pass unchanged. An unset
    // multiplicity is an error and is not counted as 0.
    expectFailure<System::ExceptionServices::MemberAccessException>(
        [&] { makeReplacer("Ca Sr\n").replaceChemicalElements(unset); },
        System::ExceptionServices::getTypeName<AtomSite>(), "siteMultiplicity", "Site multiplicity is invalid.");
}

TEST(ChemicalElementReplacer, VariantsAreMadeOneAtATime) {
    // Nine keys of ten substitutes each: 10^9 combinations, of which only the first few are made.
    const char* keys[] = {"Ca", "Ti", "Mg", "Be", "Sc", "V", "Cr", "Mn", "Fe"};
    std::string lines;
    for (const char* key : keys) {
        lines += std::string(key) + " Sr Ba Zr Hf La Ce Nd Sm Gd Y\n";
    }
    const ChemicalElementReplacer replacer = makeReplacer(lines);
    // replaceChemicalElements would have to return the full list at once; the enumerator makes a
    // variant per step, so the cost follows the steps taken.
    auto enumerator = replacer.enumerateVariants(calciumTitanate());
    // Be (4) is the fastest digit and absent; Mg (12) next, absent; then Ca (20), then Ti (22).
    std::vector<std::string> first;
    // moveNext() comes before each current(), so i = 0, 100 and 200 show combinations 1, 101 and
    // 201. Be and Mg take the two lowest decimal digits, which leaves the Ca digit at 0, 1 and 2:
    // Sr, Ba, Zr. Ti stays at its first substitute, Sr.
    for (int i = 0; i < 201 && enumerator.moveNext(); ++i) {
        if (i % 100 == 0) {
            first.push_back(elementsOf(enumerator.current()));
        }
    }
    EXPECT_EQ(first, (std::vector<std::string>{"Sr Sr O", "Sr Ba O", "Sr Zr O"}));
}

}  // namespace
