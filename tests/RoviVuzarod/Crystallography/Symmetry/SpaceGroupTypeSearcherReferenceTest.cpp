// Symmetry of real crystals against the reference values of their source collection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SymmetryTestStructures.hpp"

namespace {

using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber;
using RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher;
using SymmetryTestStructures::bohrPerAngstrom;
using SymmetryTestStructures::ExpandedCrystal;
using SymmetryTestStructures::loadExpandedCif;
using SymmetryTestStructures::TaggedAtom;
using SymmetryTestStructures::volumeInCubicAngstrom;

// Expected values for one atom-site row. Its index in ReferenceCrystal::sites is the tag carried
// by the atoms expanded from that row, so the order of the entries matters. The multiplicity
// counts atoms in the conventional cell; over the rows of a crystal it adds up to
// conventionalAtoms, as 12 + 18 = 30 for corundum.
struct ReferenceSite {
    std::string label;
    std::string wyckoff;
    std::string siteSymmetry;
    int multiplicity;
};

// Expected result for one file. The ratio of conventionalAtoms to primitiveAtoms is the number of
// lattice points per conventional cell: 30 / 10 = 3 for corundum, 8 / 2 = 4 for halite.
struct ReferenceCrystal {
    std::string file;
    int spaceGroup;  // spglib at 0.01 angstrom
    // Counts the operations of the conventional cell with its centring translations, so halite has
    // 48 x 4 = 192.
    int operationCount;
    std::size_t conventionalAtoms;
    std::size_t primitiveAtoms;
    std::vector<ReferenceSite> sites;  // in file order
};

// Values from tests/data/cif's source, reference.jsonl (spglib 2.0.2, one type per element and charge).
const std::vector<ReferenceCrystal> referenceCrystals = {
    // hexagonal
    {"libavogadro-data_CdI2.cif",
     186,
     12,
     6,
     6,
     {{"Cd1", "b", "3m.", 2}, {"I1", "a", "3m.", 2}, {"I2", "b", "3m.", 2}}},
    {"libavogadro-data_Be3Al2-SiO3-6-Beryl.cif",
     192,
     24,
     58,
     58,
     {{"Be1", "f", "222", 6},
      {"Al1", "c", "3.2", 4},
      {"Si1", "l", "m..", 12},
      {"O1", "l", "m..", 12},
      {"O2", "m", "1", 24}}},
    // trigonal
    {"libavogadro-data_Al2O3-Corundum.cif", 167, 36, 30, 10, {{"Al1", "c", "3.", 12}, {"O1", "e", ".2", 18}}},
    {"libavogadro-data_B2O3.cif", 152, 6, 15, 15, {{"B1", "c", "1", 6}, {"O1", "a", ".2.", 3}, {"O2", "c", "1", 6}}},
    {"pymatgen-test-files_MgNiF6.cif",
     148,
     18,
     24,
     8,
     {{"Mg1", "b", "-3.", 3}, {"Ni1", "a", "-3.", 3}, {"F1", "f", "1", 18}}},
    // monoclinic
    {"libavogadro-data_CuO-Tenorite.cif", 15, 8, 8, 4, {{"Cu1", "c", "-1", 4}, {"O1", "e", "2", 4}}},
    {"libavogadro-data_AgO.cif", 14, 4, 8, 8, {{"Ag1", "a", "-1", 2}, {"Ag2", "d", "-1", 2}, {"O1", "e", "1", 4}}},
    {"libavogadro-data_Na2CO3-Natrite.cif",
     12,
     8,
     24,
     12,
     {{"C1", "i", "m", 4},
      {"Na1", "a", "2/m", 2},
      {"Na2", "c", "2/m", 2},
      {"Na3", "i", "m", 4},
      {"O1", "i", "m", 4},
      {"O2", "j", "1", 8}}},
    // cubic
    {"libavogadro-data_NaCl-Halite.cif", 225, 192, 8, 2, {{"Na1", "a", "m-3m", 4}, {"Cl1", "b", "m-3m", 4}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReferenceCrystal. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ReferenceCrystal& crystal, std::ostream* stream) { *stream << crystal.file; }

// GoogleTest builds a new fixture for every test and parameter, so no searcher is shared between
// cases. Its precision is the 0.01 angstrom of the reference groups, converted to bohr; another
// value could give another group.
class ReferenceCrystalTest : public testing::TestWithParam<ReferenceCrystal> {
protected:
    const SpaceGroupTypeSearcher searcher{0.01 * bohrPerAngstrom};
};

// The letters and symbols of every atom are those of the atom-site row it comes from, and atoms
// of one label come from one row.
void expectSymmetryOfRows(const ReferenceCrystal& reference, const std::vector<TaggedAtom>& atoms) {
    std::map<std::string, std::set<int>> rowsOfLabel;
    for (const TaggedAtom& atom : atoms) {
        // The tag leads back to the row, whatever order a conversion leaves the atoms in. A tag
        // outside the table, a negative one included, makes at() throw instead of reading a wrong
        // row.
        const ReferenceSite& site = reference.sites.at(static_cast<std::size_t>(atom.tag));
        EXPECT_EQ(std::string(atom.getWyckoffSymbol()), site.wyckoff) << site.label;
        EXPECT_EQ(atom.getSiteSymmetrySymbol().getText(), site.siteSymmetry) << site.label;
        rowsOfLabel[atom.getSiteLabel()].insert(atom.tag);
    }
    // Two rows merged under one label leave fewer labels than rows and fail here; the loop below
    // then names the label that holds them. The label text itself is not compared, so the helper
    // also serves converted cells.
    EXPECT_EQ(rowsOfLabel.size(), reference.sites.size());
    for (const auto& [label, rows] : rowsOfLabel) {
        EXPECT_EQ(rows.size(), 1u) << label;
    }
}

TEST_P(ReferenceCrystalTest, IdentifiesGroupLabelsAndWyckoffLettersOfTheGivenCell) {
    const ReferenceCrystal& reference = GetParam();
    ExpandedCrystal crystal = loadExpandedCif(reference.file);
    // The expansion of the file must give the full conventional cell first; otherwise the later
    // comparisons would say nothing about the search.
    ASSERT_EQ(crystal.atoms.size(), reference.conventionalAtoms);
    // Kept from before the call, because the identification works on the atoms in place. Comparing
    // with this copy index by index shows that it neither moves nor reorders them.
    const std::vector<TaggedAtom> before = crystal.atoms;

    SpaceGroupNumber number;
    searcher.identifySymmetry(crystal.cell, crystal.atoms, number);

    EXPECT_EQ(number.getValue(), reference.spaceGroup);
    expectSymmetryOfRows(reference, crystal.atoms);
    for (std::size_t k = 0; k < crystal.atoms.size(); ++k) {
        // Labels follow the order of the rows, as the file numbers them.
        EXPECT_EQ(crystal.atoms[k].getSiteLabel(),
                  reference.sites[static_cast<std::size_t>(crystal.atoms[k].tag)].label);
        EXPECT_EQ(crystal.atoms[k].getPosition(), before[k].getPosition());
    }
}

TEST_P(ReferenceCrystalTest, ConventionalAndPrimitiveCellsKeepTheCrystal) {
    const ReferenceCrystal& reference = GetParam();
    const ExpandedCrystal crystal = loadExpandedCif(reference.file);
    // The given cell is already a conventional one, so its volume serves as the reference for both
    // conversions.
    const double volume = volumeInCubicAngstrom(crystal.cell);

    UnitCell conventionalCell = crystal.cell;
    std::vector<TaggedAtom> conventional = crystal.atoms;
    SpaceGroupNumber conventionalNumber;
    searcher.convertToConventionalStructure(conventionalCell, conventional, conventionalNumber);
    EXPECT_EQ(conventionalNumber.getValue(), reference.spaceGroup);
    EXPECT_EQ(conventional.size(), reference.conventionalAtoms);
    EXPECT_NEAR(volumeInCubicAngstrom(conventionalCell), volume, 1e-6 * volume);
    expectSymmetryOfRows(reference, conventional);

    // Starts again from the loaded crystal, not from the conventional result, so that an error in
    // the first conversion cannot carry over into the second.
    UnitCell primitiveCell = crystal.cell;
    std::vector<TaggedAtom> primitive = crystal.atoms;
    SpaceGroupNumber primitiveNumber;
    searcher.convertToPrimitiveStructure(primitiveCell, primitive, primitiveNumber);
    EXPECT_EQ(primitiveNumber.getValue(), reference.spaceGroup);
    EXPECT_EQ(primitive.size(), reference.primitiveAtoms);
    // The volume shrinks in the same ratio as the number of atoms: for corundum to 10 / 30, a
    // third of the given cell.
    const double primitiveVolume = volume * double(reference.primitiveAtoms) / double(reference.conventionalAtoms);
    EXPECT_NEAR(volumeInCubicAngstrom(primitiveCell), primitiveVolume, 1e-6 * volume);
    expectSymmetryOfRows(reference, primitive);

    // Each row keeps its share of atoms: multiplicity over the number of lattice points.
    std::map<int, std::size_t> atomsOfRow;
    for (const TaggedAtom& atom : primitive) {
        ++atomsOfRow[atom.tag];
    }
    // Multiplied crosswise to stay in integers. Aluminium in corundum keeps 4 of its 12 atoms, and
    // 4 x 30 = 12 x 10 = 120. For a row that lost all its atoms operator[] yields 0, so the
    // comparison fails with the label of the row.
    for (std::size_t s = 0; s < reference.sites.size(); ++s) {
        EXPECT_EQ(atomsOfRow[static_cast<int>(s)] * reference.conventionalAtoms,
                  static_cast<std::size_t>(reference.sites[s].multiplicity) * reference.primitiveAtoms)
            << reference.sites[s].label;
    }
    // The primitive cell describes the same crystal.
    SpaceGroupNumber again;
    searcher.identifySymmetry(primitiveCell, primitive, again);
    EXPECT_EQ(again.getValue(), reference.spaceGroup);
}

TEST_P(ReferenceCrystalTest, ReducedCellKeepsVolumeAtomsAndGroup) {
    const ReferenceCrystal& reference = GetParam();
    ExpandedCrystal crystal = loadExpandedCif(reference.file);
    const double volume = volumeInCubicAngstrom(crystal.cell);

    // Reduction only chooses other lattice vectors, so the volume, the number of atoms and the
    // space group have to survive it. Wyckoff letters are left out of the comparison.
    searcher.reduceUnitCell(crystal.cell, crystal.atoms);

    EXPECT_NEAR(volumeInCubicAngstrom(crystal.cell), volume, 1e-6 * volume);
    EXPECT_EQ(crystal.atoms.size(), reference.conventionalAtoms);
    for (const TaggedAtom& atom : crystal.atoms) {
        // Atoms must lie inside the reduced cell. The margin of 1e-9 on both sides admits
        // coordinates that rounding leaves just below 0 or at 1.
        for (const double x : crystal.cell.toFractionalPosition(atom.getPosition())) {
            EXPECT_GE(x, -1e-9);
            EXPECT_LT(x, 1.0 + 1e-9);
        }
    }
    SpaceGroupNumber number;
    searcher.identifySymmetry(crystal.cell, crystal.atoms, number);
    EXPECT_EQ(number.getValue(), reference.spaceGroup);
}

TEST_P(ReferenceCrystalTest, CrystallographicInformationHasOneSitePerRow) {
    const ReferenceCrystal& reference = GetParam();
    ExpandedCrystal crystal = loadExpandedCif(reference.file);
    SpaceGroupNumber number;
    // Has to come first: the information below is requested for the converted cell and atoms
    // together with the number that this call fills in.
    searcher.convertToConventionalStructure(crystal.cell, crystal.atoms, number);

    const auto information = searcher.getCrystallographicInformation(crystal.cell, crystal.atoms, number);

    EXPECT_EQ(information.getSpaceGroupNumber().getValue(), reference.spaceGroup);
    EXPECT_EQ(information.getSymmetryOperations().size(), static_cast<std::size_t>(reference.operationCount));
    ASSERT_EQ(information.getAtomSites().size(), reference.sites.size());
    // A multiset, because the sites may come in another order and equal entries must be counted.
    // In CdI2 both Cd1 and I2 give "b3m./2", which a plain set would merge into one.
    std::multiset<std::string> expected;
    std::multiset<std::string> found;
    for (const ReferenceSite& site : reference.sites) {
        expected.insert(site.wyckoff + site.siteSymmetry + "/" + std::to_string(site.multiplicity));
    }
    for (const auto& site : information.getAtomSites()) {
        found.insert(std::string(site.getWyckoffSymbol()) + site.getSiteSymmetrySymbol().getText() + "/" +
                     std::to_string(site.siteMultiplicity()));
    }
    EXPECT_EQ(found, expected);
    // Every operation maps the atoms of the cell onto atoms of the same element.
    for (const auto& operation : information.getSymmetryOperations()) {
        for (const auto& site : information.getAtomSites()) {
            // Operations act on fractional coordinates, and their image may fall outside the cell,
            // so it is wrapped before the comparison with the atoms.
            const auto image = SymmetryTestStructures::wrapped(operation.apply(site.getPosition()));
            bool hit = false;
            for (const TaggedAtom& atom : crystal.atoms) {
                auto difference = crystal.cell.toFractionalPosition(atom.getPosition()) - image;
                for (double& x : difference) {
                    // Takes the nearest periodic image: 0.999 against 0.001 differs by 0.998,
                    // which becomes -0.002. Without this step, atoms that meet across a cell face
                    // would seem far apart.
                    x -= std::round(x);
                }
                // Converted so that the limit of 1e-3 is a length, the same in every direction,
                // and does not depend on the size or shape of the cell.
                const auto cartesian = crystal.cell.toCartesianPosition(difference);
                hit = hit || (atom.getIon().getAtomicNumber() == site.getAtomicNumber() &&
                              std::sqrt(cartesian[0] * cartesian[0] + cartesian[1] * cartesian[1] +
                                        cartesian[2] * cartesian[2]) < 1e-3);
            }
            EXPECT_TRUE(hit) << operation.toString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SpaceGroupTypeSearcher, ReferenceCrystalTest, testing::ValuesIn(referenceCrystals),
                         [](const testing::TestParamInfo<ReferenceCrystal>& info) {
                             // Drops the four characters of ".cif", so every file name in the
                             // table must end that way.
                             std::string name = info.param.file.substr(0, info.param.file.size() - 4);
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // parameter names, so "libavogadro-data_CdI2" becomes
                                 // "libavogadro_data_CdI2". The names must remain distinct after
                                 // the replacement. The cast is needed because isalnum is
                                 // undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// One search of a file at a given precision. The atom count belongs to the expanded file and is
// therefore the same in both rows of a file; only the expected group changes.
struct PrecisionCase {
    std::string file;
    double angstrom;
    int spaceGroup;
    std::size_t conventionalAtoms;
};

// Groups that change with the precision (reference.jsonl, spglib at 0.1 and 0.3 angstrom).
TEST(SpaceGroupTypeSearcherPrecision, GroupFollowsThePrecisionAsInTheReference) {
    // Each file appears twice, and the looser precision accepts more operations: LiFePO4 goes from
    // group 14 at 0.1 to group 62 at 0.3.
    const std::vector<PrecisionCase> cases = {
        {"pymatgen-test-files_LiFePO4.cif", 0.1, 14, 28}, {"pymatgen-test-files_LiFePO4.cif", 0.3, 62, 28},
        {"libavogadro-data_PtO2-beta.cif", 0.1, 58, 6},   {"libavogadro-data_PtO2-beta.cif", 0.3, 136, 6},
        {"libavogadro-data_In2O3.cif", 0.1, 199, 80},     {"libavogadro-data_In2O3.cif", 0.3, 206, 80},
    };
    for (const PrecisionCase& c : cases) {
        // Two cases share each file name, so the trace adds the precision to tell them apart in a
        // failure message.
        SCOPED_TRACE(c.file + " at " + std::to_string(c.angstrom));
        const ExpandedCrystal crystal = loadExpandedCif(c.file);
        ASSERT_EQ(crystal.atoms.size(), c.conventionalAtoms);
        const SpaceGroupTypeSearcher searcher(c.angstrom * bohrPerAngstrom);
        const auto variables = searcher.getDataset(SpaceGroupTypeSearcher::toSpglibCell(crystal.cell, crystal.atoms));
        EXPECT_EQ(variables.spaceGroupNumber.getValue(), c.spaceGroup);
        // The dataset must report the precision that was asked for. A search that quietly settled
        // on another one could still return the expected group.
        EXPECT_DOUBLE_EQ(variables.precision, c.angstrom * bohrPerAngstrom);

        // The operations of the group found at this precision are found again for writing.
        std::vector<TaggedAtom> atoms = crystal.atoms;
        SpaceGroupNumber number;
        // Fills in the number and the site symmetry of the atoms, which the request for the
        // crystallographic information then takes as input. It works on a copy, as the loaded
        // crystal is const.
        searcher.identifySymmetry(crystal.cell, atoms, number);
        const auto information = searcher.getCrystallographicInformation(crystal.cell, atoms, number);
        EXPECT_EQ(information.getSpaceGroupNumber().getValue(), c.spaceGroup);
    }
}

}  // namespace
