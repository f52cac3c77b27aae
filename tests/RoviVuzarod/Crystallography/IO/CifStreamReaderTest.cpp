/*
 * Checks the reader from file to crystal: small CIF texts are written to a scratch folder, loaded,
 * and judged by the crystal or by the message of the exception. Many tests start from one valid
 * monoclinic crystal kept in separate parts and replace just the part in question, so that a
 * failure can be traced to it. The parts are joined in a fixed order, and the line numbers
 * expected in messages depend on how many lines stand before the faulty one. The final test needs
 * no crystal and calls the conversion of charge texts directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/IO/ScratchDirectory.hpp"

using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::IO::CifStreamReader;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::IException;
using System::IO::FileNotFoundException;
using System::IO::InvalidFileException;
using System::IO::IOException;
using ::testing::HasSubstr;

namespace {

// One angstrom in metres divided by one bohr in metres, about 1.8897.
constexpr double bohrPerAngstrom = 1e-10 / 5.29177210903e-11;
constexpr double radiansPerDegree = 0.017453292519943295;

// A monoclinic cell (a != b != c, beta = 101.5) with the parts of a file given separately.
struct CifParts {
    // The "(2)" after 5.1 is a standard uncertainty in CIF notation; tests expect the length to
    // read as 5.1.
    std::string cell =
        "_cell_length_a 5.1(2)\n_cell_length_b 3.4\n_cell_length_c 5.13\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 101.5\n_cell_angle_gamma 90\n";
    std::string group = "_symmetry_Int_Tables_number 15\n";
    std::string operations =
        "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n"
        "1 'x, y, z'\n2 '-x, -y, -z'\n";
    std::string sites =
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_symmetry_multiplicity\n"
        "_atom_site_Wyckoff_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "_atom_site_occupancy\n"
        "Cu1 Cu2+ 4 c 0.25 0.25 0 1\n"
        "O1 O2- 4 e 0 0.4184(4) 0.25 1.\n";

    std::string text() const { return "data_test\n" + cell + group + operations + sites + "#End\n"; }
};

class CifStreamReaderTest : public TavrinTest::ScratchDirectory {
protected:
    // Without a name, every text of a test goes to the same crystal.cif, so a new write must
    // replace the content of the one before.
    std::filesystem::path write(const std::string& content, const std::string& name = "crystal.cif") {
        const auto path = root / name;
        writeFile(path, content);
        return path;
    }
    CrystallographicInformation read(const std::string& content) {
        return CifStreamReader::loadCifFile(write(content));
    }
    // The report text of the failure of reading content, or an empty text.
    template <typename Exception>
    std::string failure(const std::string& content) {
        // Only the requested exception type is caught; another type leaves the function and fails
        // the test. If nothing is thrown, the empty text returned cannot contain the expected
        // words, so the caller's check fails as well.
        try {
            read(content);
        } catch (const Exception& exception) {
            return exception.getMessage();
        }
        return std::string();
    }
};

TEST_F(CifStreamReaderTest, ConstructorRequiresAnExistingFileWithTheExtensionCif) {
    // The name has the right extension, so only the missing file can be the cause.
    EXPECT_THROW(CifStreamReader(root / "missing.cif"), FileNotFoundException);
    // This file exists and holds a valid crystal, so only the extension can be refused: the
    // comparison distinguishes upper and lower case.
    const auto upper = write(CifParts().text(), "crystal.CIF");
    try {
        CifStreamReader reader(upper);
        // Reached only if the constructor accepted the file; without it the test would pass when
        // nothing is thrown.
        FAIL() << "no exception";
    } catch (const ArgumentOutOfRangeException& exception) {
        EXPECT_EQ(exception.getMessage(), "The extension of \"" + upper.generic_string() + "\", is not \".cif\".");
        EXPECT_EQ(exception.getMethodName(), "constructor");
    }
}

TEST_F(CifStreamReaderTest, ReadsCellSitesGroupAndOperationsOfAMonoclinicCrystal) {
    const CrystallographicInformation information = read(CifParts().text());

    // Rows a = (a, 0, 0), b = (b cos g, b sin g, 0), c = (c cos b, c (cos a - cos b cos g) / sin g, cz).
    const auto& m = information.getUnitCell().getLatticeMatrix();
    // The expected lengths carry no uncertainty, and the matrix holds bohr.
    const double a = 5.1 * bohrPerAngstrom, b = 3.4 * bohrPerAngstrom, c = 5.13 * bohrPerAngstrom;
    const double beta = 101.5 * radiansPerDegree;
    EXPECT_DOUBLE_EQ(m(0, 0), a);
    EXPECT_EQ(m(0, 1), 0.0);
    // The cosine of 90 degrees comes out near 6e-17 in floating point, not as 0. Multiplied by b,
    // about 6.4 bohr, it is some 4e-16, hence a small tolerance instead of equality. The element
    // m(0, 1) is a plain 0 and is compared exactly.
    EXPECT_NEAR(m(1, 0), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(m(1, 1), b);
    EXPECT_DOUBLE_EQ(m(2, 0), c * std::cos(beta));
    EXPECT_NEAR(m(2, 1), 0.0, 1e-15);
    // With alpha and gamma at 90 degrees the general formula for cz reduces to c sin(beta).
    EXPECT_DOUBLE_EQ(m(2, 2), c * std::sin(beta));
    // Volume a b c sin(beta) of a monoclinic cell.
    EXPECT_NEAR(information.getUnitCell().getVolume(), a * b * c * std::sin(beta), 1e-9);

    EXPECT_EQ(information.getSpaceGroupNumber().getValue(), 15);
    ASSERT_EQ(information.getSymmetryOperations().size(), 2u);
    // An operation is written back with its quotes and with a blank after each comma, whatever
    // form the file used.
    EXPECT_EQ(information.getSymmetryOperations()[1].toString(), "'-x, -y, -z'");

    const auto& sites = information.getAtomSites();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].siteLabel(), "Cu1");
    EXPECT_EQ(sites[0].getFormalCharge(), 2);
    EXPECT_EQ(sites[0].siteMultiplicity(), 4);
    EXPECT_EQ(sites[0].getWyckoffSymbol().toString(), "c");
    EXPECT_EQ(sites[1].getAtomicNumber().getValue(), 8);
    EXPECT_EQ(sites[1].getFormalCharge(), -2);
    // The file gives 0.4184(4); the bracketed uncertainty is dropped from positions as well.
    EXPECT_DOUBLE_EQ(sites[1].getPosition()[1], 0.4184);
    EXPECT_DOUBLE_EQ(sites[1].getPosition()[2], 0.25);
    EXPECT_DOUBLE_EQ(sites[1].getSiteOccupancy(), 1.0);
}

TEST_F(CifStreamReaderTest, CrLfFileReadsLikeLfFile) {
    std::string text = CifParts().text();
    std::string crlf;
    for (char ch : text) {
        // Each line end gets a carriage return in front. It then follows the closing quote of an
        // operation and the last value of a row, where it must count as white space and not as
        // part of the value.
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    const auto lf = read(text);
    const auto other = read(crlf);
    // Exact equality is right here, since both files hold the same digits and differ only in their
    // line ends.
    EXPECT_EQ(lf.getUnitCell().getLatticeMatrix(), other.getUnitCell().getLatticeMatrix());
    ASSERT_EQ(other.getAtomSites().size(), 2u);
    EXPECT_EQ(other.getAtomSites()[1].getWyckoffSymbol().toString(), "e");
    EXPECT_EQ(other.getSymmetryOperations().size(), 2u);
}

TEST_F(CifStreamReaderTest, ValuesAreTokensWhateverTheirQuotesLinesAndComments) {
    // Quoted cell values, a quoted value with blanks in an ignored column, a row continued on
    // the next line, comments after values, ICSD's "." for 0 and ".5", and a text field
    // holding key texts and "loop_" that are not keys.
    CifParts parts;
    // Three false leads stand beside the real values: a length in a comment, and a length and a
    // group number in the text field. If either kind were searched for keys, the cell could get 9
    // or 99 and the group 2.
    parts.cell =
        "_cell_length_a '5.4307(2)'\n_cell_length_b \"3.4\"\n_cell_length_c 5.13 # comment _cell_length_c 9\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 101.5\n_cell_angle_gamma 90.(0)\n"
        "_publ_section_title\n;\n_cell_length_a 99\nloop_\n_symmetry_Int_Tables_number 2\n;\n";
    // The loop has 6 names. The second row collects its 6 values from three lines, which is
    // allowed because only the first value of a row has to begin a line.
    parts.sites =
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\n_atom_site_note\n"
        "Cu1 Cu2+ .5 . 0.25 'a note, with blanks'\n"
        "O1 O2-\n   0 0.4184(4)   # continued\n 0.25 ?\n";
    const auto information = read(parts.text());
    EXPECT_DOUBLE_EQ(information.getUnitCell().getLatticeMatrix()(0, 0), 5.4307 * bohrPerAngstrom);
    EXPECT_EQ(information.getSpaceGroupNumber().getValue(), 15);
    const auto& sites = information.getAtomSites();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_DOUBLE_EQ(sites[0].getPosition()[0], 0.5);
    // A lone "." reads as 0 for a coordinate, while "?" makes the file fail, as
    // BadSiteValuesFailWithTheirItem shows.
    EXPECT_DOUBLE_EQ(sites[0].getPosition()[1], 0.0);
    EXPECT_DOUBLE_EQ(sites[1].getPosition()[1], 0.4184);
    EXPECT_DOUBLE_EQ(sites[1].getPosition()[2], 0.25);
}

TEST_F(CifStreamReaderTest, RowThatDoesNotHoldOneValuePerNameFailsTheFile) {
    const std::string names = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    // Every row needs 4 values. In the third text the first row would take O1 as its z value. The
    // fourth has 8 values, enough for two rows by count, and fails only because O1 does not begin
    // a line.
    const std::vector<std::string> badRows = {
        "Cu1 0.25 0.25\n",                  // short last row: z would stay unset
        "Cu1 0.25 0.25 0 1\n",              // long row
        "Cu1 0.25 0.25\nO1 0 0.4 0.25\n",   // short row taking a value of the next one
        "Cu1 0.25 0.25 0 O1 0 0.4 0.25\n",  // two rows on one line
    };
    for (const std::string& rows : badRows) {
        CifParts parts;
        parts.sites = names + rows;
        const std::string message = failure<InvalidFileException>(parts.text());
        EXPECT_THAT(message, HasSubstr("There is an invalid row of atom sites")) << rows;
        // The message must name the file and a line as well as the fault, so that a user can find
        // the bad row.
        EXPECT_THAT(message, HasSubstr((root / "crystal.cif").generic_string())) << rows;
        EXPECT_THAT(message, HasSubstr("line ")) << rows;
    }
}

// The first value of a loop on the line of its last data name: the row check once read the value
// before the first one (a heap over-read, and a line number taken from outside the loop).
TEST_F(CifStreamReaderTest, FirstRowOnTheLineOfTheLastDataNameFailsWithThatLine) {
    // This text has no cell, group or operations either, yet the message is about the row. The row
    // check must therefore come before those items are demanded.
    const std::string sitesMessage = failure<InvalidFileException>("data_a\nloop_\n_atom_site_fract_x 0\n");
    EXPECT_THAT(sitesMessage, HasSubstr("There is an invalid row of atom sites"));
    EXPECT_THAT(sitesMessage, HasSubstr("the first row on line 3 begins on the line of the data name "
                                        "_atom_site_fract_x"));

    CifParts parts;
    parts.operations = "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz 1 'x, y, z'\n2 '-x, -y, -z'\n";
    const std::string operationsMessage = failure<IOException>(parts.text());
    EXPECT_THAT(operationsMessage, HasSubstr("Could not read symmetry operations"));
    EXPECT_THAT(operationsMessage, HasSubstr("the first row on line 11 begins on the line of the data name "
                                             "_symmetry_equiv_pos_as_xyz"));
}

TEST_F(CifStreamReaderTest, BadRowOfManyColumnsFailsAtOnce) {
    // One value short in a row of 16 columns: a backtracking row pattern takes minutes here.
    std::string sites = "loop_\n";
    // Gives the names _atom_site_extra_a to _atom_site_extra_m, 13 columns the reader has no use
    // for; the three coordinates make 16.
    for (int i = 0; i < 13; ++i) sites += "_atom_site_extra_" + std::string(1, static_cast<char>('a' + i)) + "\n";
    sites += "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    std::string row;
    // Writes 15 values for the 16 names.
    for (int i = 0; i < 15; ++i) row += "0.123456789(12) ";
    CifParts parts;
    parts.sites = sites + row + "\n";
    // The measured time includes writing the file, so the limit of one second covers more than the
    // parsing.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(failure<InvalidFileException>(parts.text()), HasSubstr("fewer values than the 16 data names"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(CifStreamReaderTest, OperationsAreReadInEveryQuotingCaseAndSpacing) {
    // The five loops state the same two operations, so one pair of expected texts serves all of
    // them. An operation without quotes must be free of blanks, because a blank would end the
    // value.
    const std::vector<std::string> loops = {
        "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-y, x-y, z+1/3'\n",
        "loop_\n_symmetry_equiv_pos_as_xyz\n\"x,y,z\"\n\"-y,x-y,z+1/3\"\n",
        "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 x,y,z\n2 -y,x-y,z+1/3\n",
        "loop_\n_space_group_symop_operation_xyz\n'X, Y, Z'\n'-Y, X - Y, Z + 1/3'\n",
        "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n1 +x,+y,+z\n2 -y,+x-y,1/3+z\n",
    };
    for (const std::string& loop : loops) {
        CifParts parts;
        parts.operations = loop;
        const auto information = read(parts.text());
        const auto& operations = information.getSymmetryOperations();
        ASSERT_EQ(operations.size(), 2u) << loop;
        EXPECT_EQ(operations[0].toString(), "'x, y, z'") << loop;
        // Capital letters, leading plus signs and the order of the terms disappear: "1/3+z" and "Z
        // + 1/3" both end as z+0.33333333333333. The fraction is stored as a number and written
        // with 14 decimals.
        EXPECT_EQ(operations[1].toString(), "'-y, x-y, z+0.33333333333333'") << loop;
    }
    // A single operation given outside a loop.
    CifParts single;
    single.operations = "_symmetry_equiv_pos_as_xyz x,y,z\n";
    // An operation given as a plain item counts like a loop with one row.
    EXPECT_EQ(read(single.text()).getSymmetryOperations().size(), 1u);
}

// A loop of operations alone may list several bare operations on each line, as in
// python3-pyobjcryst_NaCl.cif (its first two lines here).
TEST_F(CifStreamReaderTest, SeveralBareOperationsOnOneLineAreReadInOrder) {
    CifParts parts;
    parts.operations =
        "loop_\n_symmetry_equiv_pos_as_xyz\n"
        "  +x,+y,+z +z,+x,+y +y,+z,+x +x,+y,-z -z,+x,+y +y,-z,+x -z,+x,-y -y,-z,+x\n"
        "  +x,+y+1/2,+z+1/2 +z,+x+1/2,+y+1/2 +y,+z+1/2,+x+1/2 +x,+y+1/2,-z+1/2\n";
    // The list is copied, because the crystal returned by read is destroyed at the end of this
    // statement and a reference into it would dangle.
    const auto operations = read(parts.text()).getSymmetryOperations();
    // Eight operations on the first line and four on the second. Index 7 is thus the last of the
    // first line and index 11 the last of all, which shows that the order is kept across the line
    // end.
    ASSERT_EQ(operations.size(), 12u);
    EXPECT_EQ(operations[0].toString(), "'x, y, z'");
    EXPECT_EQ(operations[1].toString(), "'z, x, y'");
    EXPECT_EQ(operations[7].toString(), "'-y, -z, x'");
    EXPECT_EQ(operations[11].toString(), "'x, y+0.50000000000000, -z+0.50000000000000'");

    // With an id column every row still holds exactly one id and one operation.
    parts.operations = "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 +x,+y,+z 2 +z,+x,+y\n";
    // The 4 values would fill two rows of 2, but the id 2 does not begin a line. Only a loop with
    // the operation column alone is free of that rule.
    EXPECT_THAT(failure<IOException>(parts.text()), HasSubstr("Could not read symmetry operations"));
}

TEST_F(CifStreamReaderTest, MissingEmptyOrUnreadableOperationsFailTheFile) {
    // A file without operations is refused rather than treated as having the identity alone. In
    // the last two texts the first operation is good, so one bad operation is enough to reject the
    // file.
    const std::vector<std::string> cases = {
        "",                                                                  // no operation at all
        "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n",  // loop without rows
        "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n",  // the same, never indexed
        "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'x, y'\n",            // two components
        "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'x, y, w'\n",         // not a coordinate
    };
    for (const std::string& operations : cases) {
        CifParts parts;
        parts.operations = operations;
        const std::string message = failure<IOException>(parts.text());
        EXPECT_THAT(message, HasSubstr("Could not read symmetry operations")) << operations;
        EXPECT_THAT(message, HasSubstr("crystal.cif")) << operations;
    }
}

TEST_F(CifStreamReaderTest, OnlyTheFirstBlockWithAtomSitesIsRead) {
    CifParts first;
    CifParts second;
    second.cell =
        "_cell_length_a 9\n_cell_length_b 9\n_cell_length_c 9\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    // Every value of the second crystal differs from the first, so a mix-up of blocks would show
    // in the cell or in the group.
    second.group = "_symmetry_Int_Tables_number 221\n";
    // A leading block without atom sites, then two crystals.
    const std::string text =
        "data_global\n_cell_length_a 1\n_symmetry_Int_Tables_number 1\n" + first.text() + second.text();
    // Both crystals carry the block name "test", so the choice rests on order and not on the name.
    // The leading block has a cell length and a group number but no atom sites, and is passed
    // over.
    const auto information = read(text);
    EXPECT_DOUBLE_EQ(information.getUnitCell().getLatticeMatrix()(1, 1), 3.4 * bohrPerAngstrom);
    EXPECT_EQ(information.getSpaceGroupNumber().getValue(), 15);
    EXPECT_EQ(information.getAtomSites().size(), 2u);

    // Keys of a later block do not fill the gaps of the first.
    first.group = "";
    // The second crystal states group 221, but the reader must report the gap in the first instead
    // of borrowing that number.
    EXPECT_THAT(failure<IOException>(first.text() + second.text()), HasSubstr("Could not read the space group number"));
}

TEST_F(CifStreamReaderTest, CellThatCannotBeACellFailsWithTheItem) {
    struct Case {
        std::string cell;
        std::string item;
    };
    // Valid halves of a cell, joined with a faulty other half so that each case has one cause.
    const std::string angles = "_cell_angle_alpha 90\n_cell_angle_beta 101.5\n_cell_angle_gamma 90\n";
    const std::string lengths = "_cell_length_a 5.1\n_cell_length_b 3.4\n_cell_length_c 5.13\n";
    // Angles must lie strictly between 0 and 180 degrees. The lengths of 1e300 are finite one by
    // one, but their product exceeds the range of a double. Three angles of 120 degrees lie flat:
    // 1 - 3 * 0.25 + 2 * (-0.125) = 0 under the root of the volume formula. For 30, 30 and 100
    // that sum is negative, about -0.79.
    const std::vector<Case> cases = {
        {"_cell_length_a -5.1\n_cell_length_b 3.4\n_cell_length_c 5.13\n" + angles, "_cell_length_a"},
        {"_cell_length_a 5.1\n_cell_length_b 0\n_cell_length_c 5.13\n" + angles, "_cell_length_b"},
        {"_cell_length_a 5.1\n_cell_length_b 3.4\n_cell_length_c ?\n" + angles, "_cell_length_c"},
        {"_cell_length_a 5.1\n_cell_length_b 3.4\n" + angles, "_cell_length_c"},
        {lengths + "_cell_angle_alpha 0\n_cell_angle_beta 90\n_cell_angle_gamma 90\n", "_cell_angle_alpha"},
        {lengths + "_cell_angle_alpha 90\n_cell_angle_beta 180\n_cell_angle_gamma 90\n", "_cell_angle_beta"},
        {lengths + "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma nan\n", "_cell_angle_gamma"},
        // Only the lengths may be quoted.
        {lengths + "_cell_angle_alpha '90'\n_cell_angle_beta 90\n_cell_angle_gamma 90\n", "_cell_angle_alpha"},
        {"_cell_length_a 1e300\n_cell_length_b 3.4\n_cell_length_c 1e300\n" + angles, "_cell_length_a"},
        // Two angles of 30 degrees cannot hold a third of 100: the cell has no volume.
        {lengths + "_cell_angle_alpha 30\n_cell_angle_beta 30\n_cell_angle_gamma 100\n", "_cell_angle_gamma"},
        {lengths + "_cell_angle_alpha 120\n_cell_angle_beta 120\n_cell_angle_gamma 120\n", "_cell_angle_alpha"},
    };
    for (const Case& c : cases) {
        CifParts parts;
        parts.cell = c.cell;
        const std::string message = failure<InvalidFileException>(parts.text());
        EXPECT_THAT(message, HasSubstr("Could not read")) << c.cell;
        EXPECT_THAT(message, HasSubstr(c.item)) << c.cell;
        EXPECT_THAT(message, HasSubstr("crystal.cif")) << c.cell;
    }
}

TEST_F(CifStreamReaderTest, FileLargerThan64MiBIsRefusedBeforeItIsRead) {
    const auto path = write(CifParts().text());
    // Stretches the small valid file to one byte above the limit without writing 64 MiB of text.
    // The content at its start would read well, so only the size can be refused.
    std::filesystem::resize_file(path, CifStreamReader::maximumFileSize + 1);
    try {
        CifStreamReader::loadCifFile(path);
        FAIL() << "no exception";
    } catch (const IOException& exception) {
        EXPECT_THAT(exception.getMessage(), HasSubstr("more than 64 MiB"));
        EXPECT_THAT(exception.getMessage(), HasSubstr(path.generic_string()));
    }
}

TEST_F(CifStreamReaderTest, SpaceGroupNumberComesFromTheFirstKeyThatHoldsOne) {
    CifParts parts;
    parts.group = "_space_group_IT_number 14\n_symmetry_Int_Tables_number 15\n";
    EXPECT_EQ(read(parts.text()).getSpaceGroupNumber().getValue(), 14);
    // A "?" counts as no value, so the next key is asked.
    parts.group = "_space_group_IT_number ?\n_symmetry_Int_Tables_number 15\n";
    EXPECT_EQ(read(parts.text()).getSpaceGroupNumber().getValue(), 15);
    // Zero is a value, though a wrong one: the file fails and the valid 15 of the second key is
    // not used instead.
    parts.group = "_space_group_IT_number 0\n_symmetry_Int_Tables_number 15\n";
    EXPECT_THAT(failure<ArgumentOutOfRangeException>(parts.text()), HasSubstr("Argument value is out of definitions"));
    // Space groups are numbered 1 to 230, so this is the first number beyond the range.
    parts.group = "_space_group_IT_number 231\n";
    EXPECT_THAT(failure<ArgumentOutOfRangeException>(parts.text()), HasSubstr("_space_group_IT_number"));
    parts.group = "";
    // The whole message is compared here, so any change to its wording breaks this test.
    EXPECT_EQ(failure<IOException>(parts.text()), "Could not read the space group number in the cif file of \"" +
                                                      (root / "crystal.cif").generic_string() + "\".");
}

TEST_F(CifStreamReaderTest, LaterOfLabelAndTypeSymbolDecidesTheElement) {
    const std::string coordinates = "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    CifParts parts;
    parts.sites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n" + coordinates + "Fe1 O2- 0 0 0\n";
    // at(0) refers into a crystal that lives only to the end of the statement, so the site is
    // copied.
    auto site = read(parts.text()).getAtomSites().at(0);
    // The label says iron and the type symbol oxygen. The type symbol is the later column and sets
    // element 8, while the index 1 still comes from the label Fe1.
    EXPECT_EQ(site.getAtomicNumber().getValue(), 8);
    EXPECT_EQ(site.getFormalCharge(), -2);
    EXPECT_EQ(site.getSiteLabelIndex(), 1);

    parts.sites = "loop_\n_atom_site_type_symbol\n_atom_site_label\n" + coordinates + "O2- Fe1 0 0 0\n";
    site = read(parts.text()).getAtomSites().at(0);
    EXPECT_EQ(site.getAtomicNumber().getValue(), 26);
    // Only the element follows the column order. The charge is still -2, taken from the type
    // symbol, although the label now decides the element.
    EXPECT_EQ(site.getFormalCharge(), -2);
    // Without a multiplicity column the multiplicity stays unset.
    EXPECT_THROW(site.siteMultiplicity(), IException);
}

TEST_F(CifStreamReaderTest, BadSiteValuesFailWithTheirItem) {
    struct Case {
        std::string row;
        std::string message;
    };
    // Each row has all 8 values, so it passes the row check and fails on a single value's meaning.
    // A label needs more than the bare symbol "Mn", and a charge has its sign after the digits, so
    // "Fe+3" is refused.
    const std::vector<Case> cases = {
        {"Mn Mn2+ 4 c 0 0 0 1", "Could not read _atom_site_label"},
        {"? ? ? ? ? ? ? ?", "Could not read _atom_site_label"},
        {"Wat1 O2- 4 c 0 0 0 1", "Element symbol is out of definitions"},
        {"Fe1 Fe+3 4 c 0 0 0 1", "Charge text is invalid"},
        {"Fe1 Fe3+ 0 c 0 0 0 1", "Site multiplicity is zero"},
        {"Fe1 Fe3+ four c 0 0 0 1", "_atom_site_symmetry_multiplicity"},
        {"Fe1 Fe3+ 4 cc 0 0 0 1", "Site symmetry symbol is invalid"},
        {"Fe1 Fe3+ 4 c 0 ? 0 1", "_atom_site_fract_y"},
        {"Fe1 Fe3+ 4 c 0 0 0 -0.1", "Site occupancy is negative"},
    };
    for (const Case& c : cases) {
        CifParts parts;
        parts.sites =
            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_symmetry_multiplicity\n"
            "_atom_site_Wyckoff_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
            "_atom_site_occupancy\n" +
            c.row + "\n";
        const std::string message = failure<ArgumentOutOfRangeException>(parts.text());
        EXPECT_THAT(message, HasSubstr(c.message)) << c.row;
        EXPECT_THAT(message, HasSubstr("crystal.cif")) << c.row;
        EXPECT_THAT(message, HasSubstr("line 23")) << c.row;
    }
    // An occupancy above 1 is accepted.
    CifParts parts;
    parts.sites =
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "_atom_site_occupancy\nFe1 0 0 0 1.2\n";
    EXPECT_DOUBLE_EQ(read(parts.text()).getAtomSites().at(0).getSiteOccupancy(), 1.2);
}

TEST_F(CifStreamReaderTest, AtomSiteLoopMustGiveEveryCoordinateAndARow) {
    // The texts lack the z column, lack any row, and give no fractional coordinates at all. A loop
    // without rows still passes hasWholeRows, so the reader has to demand at least one row by
    // itself.
    const std::vector<std::string> loops = {
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\nFe1 0 0\n",
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n",
        "loop_\n_atom_site_label\n_atom_site_Cartn_x\nFe1 0\n",
    };
    for (const std::string& loop : loops) {
        CifParts parts;
        parts.sites = loop;
        EXPECT_THAT(failure<ArgumentOutOfRangeException>(parts.text()), HasSubstr("Could not read atom sites")) << loop;
    }
}

TEST_F(CifStreamReaderTest, UnclosedQuoteOrTextFieldFailsWithItsLine) {
    CifParts parts;
    parts.group = "_symmetry_Int_Tables_number 15\n_chemical_name_common 'copper oxide\n";
    EXPECT_THAT(failure<InvalidFileException>(parts.text()), HasSubstr("line 9"));
    parts.group = "_symmetry_Int_Tables_number 15\n_publ_section_title\n;\nnever closed\n";
    // An unclosed text field takes in everything up to the end of the file, including the
    // operations and sites after it.
    EXPECT_THAT(failure<InvalidFileException>(parts.text()), HasSubstr("not closed"));
}

TEST(CifStreamReaderChargeTest, FormalChargeTexts) {
    const struct {
        std::string text;
        int charge;
    } valid[] = {{"+", 1}, {"-", -1}, {"3+", 3}, {"2-", -2}, {"12+", 12}};
    // The process id keeps test processes that run at the same time from sharing one file.
    const auto path = std::filesystem::temp_directory_path() / ("tavrin-charge-" + std::to_string(::getpid()) + ".cif");
    { std::ofstream(path) << "\n"; }
    // toFormalCharge is a member, so a reader is needed, and its constructor insists on an
    // existing file with the extension .cif. The file holds only a line break, which is enough
    // because the constructor does not demand a crystal.
    const CifStreamReader reader(path);
    for (const auto& c : valid) {
        EXPECT_EQ(reader.toFormalCharge(c.text), c.charge) << c.text;
    }
    // The form is optional digits followed by exactly one sign; a bare sign means a charge of 1. A
    // number without a sign and the empty text are errors, not neutral atoms.
    for (const std::string text : {"+3", "3", "", "3+-", "a+"}) {
        EXPECT_THROW(reader.toFormalCharge(text), ArgumentOutOfRangeException) << text;
    }
    std::filesystem::remove(path);
}

}  // namespace
