/*
 * Checks what CifStreamWriter puts on disk and what it leaves alone there, by writing blocks into
 * a scratch folder and reading the files back as text or through CifStreamReader. The helpers
 * build a small hexagonal O, Fe, O structure that serves as input for the layout, append, replace
 * and write-new tests. The failure tests put known content at the path first, so that a rejected
 * constructor call or block shows up as a changed file. The last test sends a folder of real
 * crystals through reader, writer and reader again and compares the two results field by field.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystallographicAtom.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicStructure.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/IO/ScratchDirectory.hpp"

using RoviVuzarod::Crystallography::AtomSite;
using RoviVuzarod::Crystallography::CrystallographicAtom;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::CrystallographicStructure;
using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Crystallography::IO::CifStreamReader;
using RoviVuzarod::Crystallography::IO::CifStreamWriter;
using RoviVuzarod::Generic::IonicAtomicNumber;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::IException;
using System::IO::FileMode;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Lattice vectors and Cartesian positions are held in bohr while the CIF text is in angstrom, so a
// 3 angstrom edge goes in as about 5.669 and must come out as 3.000000000000000.
constexpr double bohrPerAngstrom = 1.8897261246257702;

// getline drops the newline, so a text ending in a blank line gives an empty last element: "a\n\n"
// becomes "a" and "". The line count of the P1 test relies on this.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

// Hexagonal cell a = 3, c = 5 angstrom: rows (a, 0, 0), (-a/2, a sqrt(3)/2, 0), (0, 0, c).
UnitCell hexagonalCell() {
    // Only the nonzero entries are assigned, so the matrix has to start out as zero.
    UnitCell::Matrix m;
    const double a = 3.0 * bohrPerAngstrom;
    m(0, 0) = a;
    m(1, 0) = -0.5 * a;
    // With -a/2 in the first column this row has length a sqrt(1/4 + 3/4) = a, and its product
    // with the first row is -a^2/2, hence gamma = 120 degrees.
    m(1, 1) = 0.5 * std::sqrt(3.0) * a;
    m(2, 2) = 5.0 * bohrPerAngstrom;
    return UnitCell(m);
}

// O, Fe, O atoms of a structure without symmetry.
CrystallographicStructure<CrystallographicAtom> ironOxide() {
    CrystallographicStructure<CrystallographicAtom> structure;
    const UnitCell cell = hexagonalCell();
    structure.setUnitCell(cell);
    // Atoms take Cartesian positions, so the fractional ones go through the same cell the
    // structure was given. Fe stands between the two O atoms to show that rows keep the input
    // order while labels count per element: O1, Fe1, O2.
    std::vector<CrystallographicAtom> atoms = {
        {IonicAtomicNumber(std::string_view("O2-")), cell.toCartesianPosition({0.1, 0.2, 0.3})},
        {IonicAtomicNumber(std::string_view("Fe3+")), cell.toCartesianPosition({0.5, 0.5, 0.5})},
        {IonicAtomicNumber(std::string_view("O2-")), cell.toCartesianPosition({0.7, 0.8, 0.9})},
    };
    structure.setAtoms(std::move(atoms));
    return structure;
}

class CifStreamWriterTest : public TavrinTest::ScratchDirectory {
protected:
    // Counts files and folders directly under root, without descending. A temporary file left
    // beside the target would raise the number.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()));
    }
};

TEST_F(CifStreamWriterTest, ConstructorChecksModePathAndExtensionBeforeTouchingAnyFile) {
    struct Case {
        std::string name;
        std::int32_t mode;
        std::string message;
    };
    // A folder with a valid extension, so that the second case can fail only because of what
    // stands at the path and not because of its name.
    std::filesystem::create_directory(root / "folder.cif");
    const std::vector<Case> cases = {
        {"old.cif", FileMode::openRead, "File mode is not writable."},
        {"folder.cif", FileMode::create, "File mode is not writable."},
        {"old.CIF", FileMode::create,
         "The extension of \"" + (root / "old.CIF").generic_string() + "\" is not \".cif\"."},
        {"old.txt", FileMode::create,
         "The extension of \"" + (root / "old.txt").generic_string() + "\" is not \".cif\"."},
    };
    for (const Case& c : cases) {
        const auto path = root / c.name;
        // The folder exists already and is skipped; the other paths get content whose survival is
        // checked after the constructor has thrown.
        if (!std::filesystem::exists(path)) writeFile(path, "old content\n");
        try {
            CifStreamWriter writer(path, c.mode);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const ArgumentOutOfRangeException& exception) {
            EXPECT_EQ(exception.getMessage(), c.message) << c.name;
            EXPECT_EQ(exception.getMethodName(), "constructor");
        }
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(readFile(path), "old content\n") << c.name;
        }
    }
}

TEST_F(CifStreamWriterTest, PlainStructureIsWrittenInP1) {
    const auto path = root / "p1.cif";
    CifStreamWriter writer(path, FileMode::createNew);
    writer.writeStructure(ironOxide(), 0.1);
    const auto lines = splitLines(readFile(path));
    ASSERT_GE(lines.size(), 28u);
    // Elements in ascending atomic number.
    EXPECT_EQ(lines[0], "data_O2Fe1");
    // The creation date changes with each run, so only the start of the line is fixed.
    EXPECT_THAT(lines[1], StartsWith("_audit_creation_date\t'"));
    EXPECT_EQ(lines[2], "_chemical_formula_structural\t'O2 Fe1'");
    EXPECT_EQ(lines[3], "_chemical_formula_sum\t'O2 Fe1'");
    EXPECT_EQ(lines[4], "_cell_length_a\t\t\t3.000000000000000");
    EXPECT_EQ(lines[6], "_cell_length_c\t\t\t5.000000000000000");
    EXPECT_THAT(lines[9], StartsWith("_cell_angle_gamma\t\t120.0000000000000"));
    // Volume a^2 c sqrt(3)/2.
    EXPECT_EQ(lines[10].rfind("_cell_volume\t\t", 0), 0u);
    // The number begins at index 14, after the 12 characters of "_cell_volume" and two tabs; the
    // expected value is about 38.97 cubic angstrom.
    EXPECT_NEAR(std::stod(lines[10].substr(14)), 9.0 * 5.0 * std::sqrt(3.0) / 2.0, 1e-9);
    EXPECT_EQ(lines[11], "_symmetry_Int_Tables_number\t\t1");
    EXPECT_EQ(lines[12], "loop_");
    EXPECT_EQ(lines[13], " _symmetry_equiv_pos_site_id");
    EXPECT_EQ(lines[15], "1\t'x, y, z'");
    EXPECT_EQ(lines[16], "loop_");
    EXPECT_EQ(lines[24], "_atom_site_occupancy");
    EXPECT_EQ(lines[25], "O1  O2-  1  a  0.100000000000000  0.200000000000000  0.300000000000000  1.000000000000000");
    EXPECT_EQ(lines[26], "Fe1  Fe3+  1  a  0.500000000000000  0.500000000000000  0.500000000000000  1.000000000000000");
    EXPECT_THAT(lines[27], StartsWith("O2  O2-  1  a  0.700000000000000"));
    // 28 lines with text plus the blank line that closes the block.
    EXPECT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[28], "");
}

TEST_F(CifStreamWriterTest, SymmetrisedRockSaltGivesTwoSitesAndTheWholeGroup) {
    CrystallographicStructure<CrystallographicAtom> structure;
    UnitCell::Matrix m;
    m(0, 0) = m(1, 1) = m(2, 2) = 5.64 * bohrPerAngstrom;
    const UnitCell cell(m);
    structure.setUnitCell(cell);
    std::vector<CrystallographicAtom> atoms;
    // The four face-centred Na positions; Cl sits half a cell further along each axis. Some Cl
    // coordinates reach 1.0, as in (0, 0.5, 0.5) to (0.5, 1, 1), which is the same place as (0.5,
    // 0, 0) in the neighbouring cell.
    const double corners[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    for (const auto& p : corners) {
        atoms.emplace_back(IonicAtomicNumber(std::string_view("Na+")), cell.toCartesianPosition({p[0], p[1], p[2]}));
        atoms.emplace_back(IonicAtomicNumber(std::string_view("Cl-")),
                           cell.toCartesianPosition({p[0] + 0.5, p[1] + 0.5, p[2] + 0.5}));
    }
    structure.setAtoms(std::move(atoms));
    structure.convertToConventionalStructure(0.1);

    const auto path = root / "rocksalt.cif";
    CifStreamWriter(path, FileMode::create).writeStructure(structure, 0.1);
    const std::string text = readFile(path);
    EXPECT_THAT(text, StartsWith("data_Na1Cl1\n"));
    EXPECT_THAT(text, HasSubstr("_chemical_formula_structural\t'Na1 Cl1'\n"));
    // The sum formula counts the whole conventional cell, 4 Na and 4 Cl, while the block name and
    // the structural formula are reduced to 1:1.
    EXPECT_THAT(text, HasSubstr("_chemical_formula_sum\t'Na4 Cl4'\n"));
    EXPECT_THAT(text, HasSubstr("_symmetry_Int_Tables_number\t\t225\n"));
    // Fm-3m has 48 point operations times 4 centring translations, 192 in all, so the last
    // numbered operation shows that the list is complete.
    EXPECT_THAT(text, HasSubstr("\n192\t'"));

    const auto information = CifStreamReader::loadCifFile(path);
    EXPECT_EQ(information.getSymmetryOperations().size(), 192u);
    ASSERT_EQ(information.getAtomSites().size(), 2u);
    // Two sites of multiplicity 4 account for the 8 atoms put in.
    EXPECT_EQ(information.getAtomSites()[0].siteMultiplicity(), 4);
    EXPECT_EQ(information.getAtomSites()[1].siteMultiplicity(), 4);
}

TEST_F(CifStreamWriterTest, AppendedBlocksFollowEachOtherWithTheirOwnNames) {
    const auto path = root / "two.cif";
    const CrystallographicInformation information(hexagonalCell(), ironOxide().getAtoms());
    // No file stands at the path yet, so append mode also has to create one.
    CifStreamWriter writer(path, FileMode::append);
    writer.write(information);
    writer.write(information);
    const std::string text = readFile(path);
    EXPECT_THAT(text, StartsWith("data_O2Fe1\n"));
    // A blank line separates the blocks, and the repeated name gets the suffix _2 so that the two
    // data blocks stay distinct.
    EXPECT_THAT(text, HasSubstr("\n\ndata_O2Fe1_2\n"));
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    // The reader takes the first block.
    EXPECT_EQ(CifStreamReader::loadCifFile(path).getAtomSites().size(), 3u);
}

TEST_F(CifStreamWriterTest, CreateReplacesTheFileOnlyWhenABlockIsWritten) {
    const auto path = root / "result.cif";
    writeFile(path, "old result\n");
    CifStreamWriter writer(path, FileMode::create);
    EXPECT_EQ(readFile(path), "old result\n");

    // A block that cannot be built leaves the old file whole and no temporary file behind.
    CrystallographicInformation broken(hexagonalCell(), ironOxide().getAtoms());
    // A default site takes the place of Fe. It still gets a label, so the missing label cannot be
    // what makes the write fail.
    broken.getAtomSites()[1] = AtomSite();
    broken.getAtomSites()[1].setSiteLabel("Fe1");
    EXPECT_THROW(writer.write(broken), IException);
    EXPECT_EQ(readFile(path), "old result\n");
    EXPECT_EQ(entries(), 1u);

    // The failed write must leave the writer usable: this is its first successful block, so it
    // still replaces the old content instead of being appended to it.
    writer.write(CrystallographicInformation(hexagonalCell(), ironOxide().getAtoms()));
    const std::string first = readFile(path);
    EXPECT_THAT(first, StartsWith("data_O2Fe1\n"));
    EXPECT_EQ(entries(), 1u);
    // Later blocks of the same writer are appended.
    writer.write(CrystallographicInformation(hexagonalCell(), ironOxide().getAtoms()));
    EXPECT_EQ(readFile(path).substr(0, first.size()), first);
    EXPECT_GT(readFile(path).size(), first.size());
}

TEST_F(CifStreamWriterTest, WriteNewNeverReplacesWhatStandsAtThePath) {
    const CrystallographicInformation information(hexagonalCell(), ironOxide().getAtoms());
    const auto taken = root / "taken.cif";
    writeFile(taken, "first result\n");
    // The mode is create, with which write would replace the file; writeNew reports the occupied
    // path by returning false.
    EXPECT_FALSE(CifStreamWriter(taken, FileMode::create).writeNew(information));
    EXPECT_EQ(readFile(taken), "first result\n");
    EXPECT_EQ(entries(), 1u);

    const auto fresh = root / "fresh.cif";
    CifStreamWriter writer(fresh, FileMode::create);
    EXPECT_TRUE(writer.writeNew(information));
    const auto replaced = root / "replaced.cif";
    CifStreamWriter(replaced, FileMode::create).write(information);
    // The same block as write gives, up to the creation time.
    const auto withoutDate = [](const std::string& text) { return text.substr(text.find("_chemical_formula")); };
    // Cutting at the first "_chemical_formula" drops the date line and also the data_ line above
    // it, so block names are not compared here.
    EXPECT_EQ(withoutDate(readFile(fresh)), withoutDate(readFile(replaced)));
    EXPECT_EQ(entries(), 3u);
    // A second call on a writer that has already written throws, unlike the false returned above
    // by a new writer whose path was taken.
    EXPECT_THROW(writer.writeNew(information), IException);
}

TEST_F(CifStreamWriterTest, SitesWithoutMultiplicityWyckoffOrLabelCannotBeWritten) {
    const auto path = root / "kept.cif";
    writeFile(path, "kept\n");
    const std::string coordinates = "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    // The text ends with loop_, so each case continues it with its own column names and one row of
    // values.
    const std::string head =
        "_cell_length_a 3\n_cell_length_b 3\n_cell_length_c 5\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 120\n_symmetry_Int_Tables_number 1\n"
        "_symmetry_equiv_pos_as_xyz 'x, y, z'\nloop_\n";
    // Each case leaves out one column, in turn multiplicity, Wyckoff symbol and label, and expects
    // the message for just that gap. The reader accepts all three files; the refusal comes from
    // the writer.
    const struct {
        std::string loop;
        std::string message;
    } cases[] = {
        {"_atom_site_label\n_atom_site_Wyckoff_symbol\n" + coordinates + "Fe1 a 0 0 0\n",
         "Site multiplicity is invalid."},
        {"_atom_site_label\n_atom_site_symmetry_multiplicity\n" + coordinates + "Fe1 1 0 0 0\n", "Symbol is empty."},
        {"_atom_site_type_symbol\n_atom_site_symmetry_multiplicity\n_atom_site_Wyckoff_symbol\n" + coordinates +
             "Fe 1 a 0 0 0\n",
         "Site index is zero."},
    };
    for (const auto& c : cases) {
        writeFile(root / "in.cif", head + c.loop);
        const auto information = CifStreamReader::loadCifFile(root / "in.cif");
        // Append could add half a block and create could replace the file, so both modes must
        // leave "kept" untouched.
        for (std::int32_t mode : {FileMode::append, FileMode::create}) {
            CifStreamWriter writer(path, mode);
            try {
                writer.write(information);
                ADD_FAILURE() << c.message << ": no exception";
            } catch (const IException& exception) {
                EXPECT_EQ(exception.getMessage(), c.message);
            }
            EXPECT_EQ(readFile(path), "kept\n") << c.message;
        }
    }
}

// Every real crystal written by the writer reads back to the same structure.
TEST_F(CifStreamWriterTest, RealCrystalsReadBackToTheSameStructure) {
    const auto folder = std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "cif";
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".cif") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++count;
        const auto original = CifStreamReader::loadCifFile(entry.path());
        const auto path = root / "copy.cif";
        // The same path serves each crystal, since create mode replaces the previous copy.
        CifStreamWriter(path, FileMode::create).write(original);
        const auto copy = CifStreamReader::loadCifFile(path);

        const auto& a = original.getUnitCell().getLatticeMatrix();
        const auto& b = copy.getUnitCell().getLatticeMatrix();
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), 1e-9);
        EXPECT_EQ(original.getSpaceGroupNumber(), copy.getSpaceGroupNumber());
        // Sizes are asserted because the loops index both lists with one counter; a mismatch ends
        // the test, leaving the remaining crystals unchecked.
        ASSERT_EQ(original.getSymmetryOperations().size(), copy.getSymmetryOperations().size());
        for (std::size_t n = 0; n < original.getSymmetryOperations().size(); ++n) {
            const auto& p = original.getSymmetryOperations()[n];
            const auto& q = copy.getSymmetryOperations()[n];
            // Operations are compared by index, so the writer must keep their order as well as
            // their content.
            EXPECT_EQ(p.toString(), q.toString());
        }
        ASSERT_EQ(original.getAtomSites().size(), copy.getAtomSites().size());
        for (std::size_t n = 0; n < original.getAtomSites().size(); ++n) {
            const AtomSite& p = original.getAtomSites()[n];
            const AtomSite& q = copy.getAtomSites()[n];
            EXPECT_EQ(p.siteLabel(), q.siteLabel());
            EXPECT_EQ(p.getAtomicNumber(), q.getAtomicNumber());
            EXPECT_EQ(p.getFormalCharge(), q.getFormalCharge());
            EXPECT_EQ(p.siteMultiplicity(), q.siteMultiplicity());
            EXPECT_EQ(p.getWyckoffSymbol().toString(), q.getWyckoffSymbol().toString());
            // Coordinates are written with 15 decimals, so rounding shifts them by at most 5e-16,
            // well inside 1e-14.
            for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(p.getPosition()[k], q.getPosition()[k], 1e-14);
            EXPECT_DOUBLE_EQ(p.getSiteOccupancy(), q.getSiteOccupancy());
        }
    }
    // A folder with no CIF files would pass the loop without checking anything; the minimum count
    // rules that out.
    EXPECT_GE(count, 87u);
}

}  // namespace
