/*
 * Reads real crystal files from two folders and compares the results with numbers obtained without
 * the reader. For the ionic folder the cell is checked against values scanned straight from the
 * text and the rest against a reference file; the symmetry operations are also applied to the
 * sites, so that the resulting atoms can be counted and passed to spglib. For the raw folder a
 * table gives, per file, either that it reads or a part of the expected error message. A last test
 * compares two forms of one crystal. The reader works in bohr and radians while the files use
 * angstrom and degrees, so values are converted before they are compared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/IO/CifTestSupport.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/IO/FileStream.hpp"

using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Crystallography::IO::CifDataBlock;
using RoviVuzarod::Crystallography::IO::CifStreamReader;
using RoviVuzarod::Crystallography::IO::CifTextScanner;
using RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher;
using System::ExceptionServices::IException;
using ::testing::HasSubstr;

namespace {

const std::filesystem::path ionicFolder = std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "cif";
const std::filesystem::path rawFolder = std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "cif-raw";
// Turns lengths of the files into those of the reader: 4.2 angstrom become about 7.937 bohr.
constexpr double bohrPerAngstrom = 1.8897261246257702;

// An item of the file as text, read with the scanner: the stated values the reader converts.
double statedValue(const std::filesystem::path& path, const std::string& name) {
    // The scanned values refer to this text, so it has to outlive the block; the number is
    // converted before the function returns.
    const std::string text = System::IO::FileStream(path, System::IO::FileMode::openRead).readAllText();
    CifTextScanner scanner(text);
    CifDataBlock block;
    std::string error;
    // The first block that has the item answers, whereas the reader takes its cell from the first
    // block with atom sites. The comparison therefore needs files in which both lead to the same
    // values. A syntax fault ends the loop just as the end of the text does.
    while (scanner.readBlock(block, error)) {
        if (const auto* value = block.findItem(name)) {
            // stod stops at the first character that does not belong to the number, so "5.1(2)"
            // gives 5.1 without its uncertainty. A value such as "?" makes it throw, which fails
            // the test.
            return std::stod(std::string(value->text));
        }
    }
    // NaN never lies within a tolerance, so a missing item fails the EXPECT_NEAR of the caller
    // instead of passing unnoticed.
    return std::nan("");
}

int spaceGroupOf(const CrystallographicInformation& information, const std::vector<TavrinTest::ExpandedAtom>& atoms,
                 double precisionInAngstrom) {
    // The two vectors run in parallel: entry i of both describes the same atom.
    std::vector<RoviVuzarod::Generic::IonicAtomicNumber> ions;
    std::vector<UnitCell::Vector> positions;
    for (const auto& atom : atoms) {
        ions.push_back(atom.ion);
        positions.push_back(atom.cartesian);
    }
    // Cell and positions are in bohr, so the tolerance must be too: 0.01 angstrom is passed as
    // about 0.0189.
    const SpaceGroupTypeSearcher searcher(precisionInAngstrom * bohrPerAngstrom);
    const auto cell = SpaceGroupTypeSearcher::toSpglibCell(information.getUnitCell(), ions, positions);
    return searcher.getDataset(cell).spaceGroupNumber.getValue();
}

// Every real ionic crystal reads, and agrees with the independently computed reference:
// sites, Wyckoff letters, positions, cell volume, composition, the atoms of the cell
// expanded by the operations, and the space group spglib finds at each reference precision.
TEST(CifRealDataTest, EveryIonicCrystalReadsAndAgreesWithTheReference) {
    const auto references = TavrinTest::readCifReferences((ionicFolder / "reference.jsonl").string());
    // The fixed count keeps a shortened reference file from passing with fewer crystals. It has to
    // change whenever a reference is added or removed.
    ASSERT_EQ(references.size(), 87u);
    std::map<int, int> systems;  // 1 triclinic ... 7 cubic, counted from the stated groups
    for (const auto& reference : references) {
        SCOPED_TRACE(reference.file);
        const auto path = ionicFolder / reference.file;
        // Declared outside the macro so that the result is still there after the guarded
        // assignment. A throw here ends the whole test, and the crystals after this one are not
        // checked.
        CrystallographicInformation information;
        ASSERT_NO_THROW(information = CifStreamReader::loadCifFile(path));

        // Cell: stated lengths and angles, and the stated volume from the matrix.
        const auto parameters = information.getUnitCell().getLatticeParameters();
        const char* keys[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                              "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
        for (int i = 0; i < 6; ++i) {
            const double stated = statedValue(path, keys[i]);
            // The first three parameters are lengths in bohr, the last three angles in radians;
            // the factor is 180 / pi.
            const double read = i < 3 ? parameters[i] / bohrPerAngstrom : parameters[i] * 57.29577951308232;
            EXPECT_NEAR(read, stated, 1e-9 * stated) << keys[i];
        }
        // A volume scales with the cube of the length factor, about 6.75 cubic bohr to a cubic
        // angstrom.
        const double volume = information.getUnitCell().getVolume() / std::pow(bohrPerAngstrom, 3);
        // The tolerance is one part in ten thousand, that is 0.01 for a cell of 100 cubic
        // angstrom, and so far wider than the one for lengths and angles.
        EXPECT_NEAR(volume, statedValue(path, "_cell_volume"), 1e-4 * volume);

        // Sites as the reference lists them.
        EXPECT_EQ(information.getSymmetryOperations().size(), reference.operationsWritten);
        const auto& sites = information.getAtomSites();
        ASSERT_EQ(sites.size(), reference.siteRows);
        for (const auto& expected : reference.sites) {
            // Sites are matched by label, not by order. Without this flag a label that the reader
            // lost would skip all comparisons and pass.
            bool found = false;
            for (const auto& site : sites) {
                if (site.siteLabel() != expected.label) continue;
                found = true;
                EXPECT_EQ(site.getWyckoffSymbol().toString(), expected.wyckoff) << expected.label;
                for (std::size_t k = 0; k < 3; ++k) {
                    // Fractions are compared as written, without wrapping by whole cells, so 0 and
                    // 1 count as different here.
                    EXPECT_NEAR(site.getPosition()[k], expected.fract[k], 1e-7) << expected.label;
                }
            }
            EXPECT_TRUE(found) << expected.label;
        }

        // Composition from the multiplicities and from the expanded cell.
        const auto formula = TavrinTest::parseFormula(reference.formulaConventional);
        EXPECT_EQ(TavrinTest::toElementCounts(information.getChemicalComposition()), formula);
        // The composition above relies on the stated multiplicities, this one on the operations.
        // If both match the formula, multiplicities and operations agree with each other as well.
        const auto atoms = TavrinTest::expandBySymmetry(information);
        EXPECT_EQ(atoms.size(), reference.atomsConventional);
        std::map<std::string, unsigned> expanded;
        // Counting by element symbol puts ions of one element with different charges into the same
        // entry, as the formula does.
        for (const auto& atom : atoms) ++expanded[atom.ion.getAtomicNumber().toElementSymbol().toString()];
        EXPECT_EQ(expanded, formula);

        // Each precision has its own expected number, since a looser tolerance can let spglib find
        // a higher symmetry in the same atoms.
        for (const auto& [precision, number] : reference.spaceGroups) {
            EXPECT_EQ(spaceGroupOf(information, atoms, std::stod(precision)), number) << precision;
        }
        const int group = information.getSpaceGroupNumber().getValue();
        // The bounds are the last group numbers of the crystal systems: 62 is above 15 and not
        // above 74, which gives 3, orthorhombic, and 221 is above 194, which gives 7, cubic.
        ++systems[group <= 2     ? 1
                  : group <= 15  ? 2
                  : group <= 74  ? 3
                  : group <= 142 ? 4
                  : group <= 167 ? 5
                  : group <= 194 ? 6
                                 : 7];
    }
    // Monoclinic, trigonal and hexagonal crystals are among them.
    EXPECT_GE(systems[2], 5);
    // A system that never occurred is created here with the count 0, so the check fails instead of
    // throwing.
    EXPECT_GE(systems[5], 5);
    EXPECT_GE(systems[6], 5);
}

// Raw files as published: each reads to the right crystal or fails with a message naming
// the file and the item; none crashes or hangs.
TEST(CifRealDataTest, EveryRawFileReadsOrFailsNamingFileAndItem) {
    struct Expected {
        std::string file;
        std::string failure;  // empty: the file reads
        // Zero switches off the checks of the group and of the atom count; atoms is used only when
        // a group is given.
        int spaceGroup = 0;
        unsigned atoms = 0;  // in the cell expanded by the operations
    };
    const std::vector<Expected> cases = {
        {"pymatgen-test-files_ICSD59959.cif", "", 221, 5},       // KMnF3 perovskite, "." for 0
        {"libavogadro-data_H2O-Ice-Ih.cif", "", 185, 36},        // ice Ih, 12 H2O
        {"cif2hkl_LaMnO3.cif", "", 62, 20},                      // bare operations
        {"pymatgen-test-files_MultiStructure.cif", "", 62, 28},  // LiFePO4, first of two blocks
        {"libavogadro-data_ITV.cif", "", 0, 0},                  // SiO2 framework, checked below
        {"python3-xraylarch-amcsd_amcsd_0011612.cif", "Could not read _atom_site_label", 0, 0},  // label Mn
        {"cif2hkl_9013104.cif", "Could not read _atom_site_label", 0, 0},                        // label Si
        {"libavogadro-data_C-Lonsdaleite.cif", "Could not read _atom_site_label", 0, 0},         // label C
        {"libavogadro-data_NH4-MgPO4-6-H2O-Struvite.cif", "Could not read _atom_site_label", 0, 0},
        {"libavogadro-data_AlCl3.cif", "Could not read _atom_site_label", 0, 0},            // ? row
        {"pymatgen-test-files_Li8Fe2NiCoO8.cif", "Could not read _atom_site_label", 0, 0},  // Li-1
        {"cif2hkl_Al.cif", "Element symbol is out of definitions", 0, 0},                   // AL1
        {"python3-pyobjcryst_NaCl.cif", "Element symbol is out of definitions", 0, 0},      // NA1
        {"libavogadro-data_H2O-Ice-VI.cif", "Element symbol is out of definitions", 0, 0},  // Wat1
        {"libavogadro-data_B2O3.cif", "Charge text is invalid", 0, 0},                      // O-2
        {"libavogadro-data_In-Indium.cif", "Could not read symmetry operations", 0, 0},
        {"python3-xraylarch-amcsd_amcsd_0011627.cif", "Could not read the space group number", 0, 0},
        {"python3-pyobjcryst_C_graphite_hex.cif", "Could not read the space group number", 0, 0},
        {"pymatgen-test-files_OneLineSymmP1.cif", "Could not read the space group number", 0, 0},
        {"pymatgen-test-files_LaMnO3_magnetic.mcif", "is not \".cif\"", 0, 0},
    };
    // A default-constructed iterator marks the end, so this counts the entries of the folder. A
    // raw file added without a case fails here rather than staying untested.
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(rawFolder),
                                                                   std::filesystem::directory_iterator())));
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.file);
        const auto path = rawFolder / expected.file;
        const auto start = std::chrono::steady_clock::now();
        try {
            const auto information = CifStreamReader::loadCifFile(path);
            // Only the read is timed: the checks below are slow under the sanitizers.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
            // Stops the test before the checks below treat an unexpected success as a valid
            // crystal.
            ASSERT_TRUE(expected.failure.empty()) << "read although it should fail";
            const auto atoms = TavrinTest::expandBySymmetry(information);
            if (expected.spaceGroup != 0) {
                EXPECT_EQ(information.getSpaceGroupNumber().getValue(), expected.spaceGroup);
                EXPECT_EQ(spaceGroupOf(information, atoms, 0.01), expected.spaceGroup);
                EXPECT_EQ(atoms.size(), expected.atoms);
            }
            // Each site stands for as many atoms as its multiplicity says, so the sum must equal
            // the number of atoms that the operations produce.
            unsigned multiplicities = 0;
            bool hasMultiplicities = true;
            for (const auto& site : information.getAtomSites()) {
                try {
                    multiplicities += site.siteMultiplicity();
                } catch (const IException&) {
                    // A site without a stated multiplicity throws. One such site makes the sum
                    // incomplete, so the comparison is dropped for the whole file.
                    hasMultiplicities = false;
                }
            }
            if (hasMultiplicities) {
                EXPECT_EQ(atoms.size(), multiplicities);
            }
            if (expected.file == "libavogadro-data_ITV.cif") {
                // A silica framework (labels T1.. are Si by their type symbol): every Si atom
                // has four O atoms within 1.8 angstrom.
                const auto& lattice = information.getUnitCell().getLatticeMatrix();
                unsigned silicon = 0;
                for (const auto& si : atoms) {
                    // 14 is the atomic number of silicon, and 8 below is that of oxygen.
                    if (si.ion.getAtomicNumber().getValue() != 14) continue;
                    ++silicon;
                    unsigned oxygen = 0;
                    for (const auto& o : atoms) {
                        if (o.ion.getAtomicNumber().getValue() != 8) continue;
                        UnitCell::Vector d;
                        for (std::size_t k = 0; k < 3; ++k) {
                            d[k] = o.fractional[k] - si.fractional[k];
                            // Moves the difference to the nearest periodic image, so that bonds
                            // across a cell face count. A difference of 0.9 becomes -0.1; each
                            // component ends up between -0.5 and 0.5.
                            d[k] -= std::round(d[k]);
                        }
                        // The rows of the matrix are the cell vectors, so the fractional row
                        // vector is multiplied from the left. The result is in bohr, like the
                        // limit of 1.8 angstrom, about 3.40 bohr.
                        const UnitCell::Vector cartesian = d * lattice;
                        const double length = std::sqrt(cartesian[0] * cartesian[0] + cartesian[1] * cartesian[1] +
                                                        cartesian[2] * cartesian[2]);
                        if (length < 1.8 * bohrPerAngstrom) ++oxygen;
                    }
                    EXPECT_EQ(oxygen, 4u);
                }
                // Without this count the neighbour check would pass trivially if no atom had been
                // read as silicon.
                EXPECT_EQ(silicon, 192u);
            }
        } catch (const IException& exception) {
            // The time limit holds for failures too. An IException from the checks in the try
            // block also arrives here and is reported, because a file that should read has an
            // empty failure text. Other exception types are not caught and fail the test.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
            EXPECT_FALSE(expected.failure.empty()) << exception.toString();
            EXPECT_THAT(exception.getMessage(), HasSubstr(expected.failure));
            EXPECT_THAT(exception.getMessage(), HasSubstr(path.generic_string()));
        }
    }
}

// The same crystal as published and as rewritten for the reader gives the same cell and atoms.
TEST(CifRealDataTest, RawAndRewrittenLaMnO3Agree) {
    const auto raw = CifStreamReader::loadCifFile(rawFolder / "cif2hkl_LaMnO3.cif");
    const auto ionic = CifStreamReader::loadCifFile(ionicFolder / "cif2hkl_LaMnO3.cif");
    const auto rawParameters = raw.getUnitCell().getLatticeParameters();
    const auto ionicParameters = ionic.getUnitCell().getLatticeParameters();
    for (std::size_t i = 0; i < 6; ++i) {
        // The tolerance is relative, 0.1 percent of each parameter, so the two files need not
        // state the same digits.
        EXPECT_NEAR(rawParameters[i], ionicParameters[i], 1e-3 * ionicParameters[i]) << i;
    }
    // Only the number of atoms is compared, not their positions.
    EXPECT_EQ(TavrinTest::expandBySymmetry(raw).size(), TavrinTest::expandBySymmetry(ionic).size());
    EXPECT_EQ(raw.getChemicalComposition(), ionic.getChemicalComposition());
}

}  // namespace
