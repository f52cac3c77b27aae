// Tests of the optimal crystal structure: construction from Voronoi structures, sorting, inequivalent
// sites and the fingerprint texts of real crystals, and their filing into structure-type folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::StructureIndex;
using RavidurirazoDozeridOvireravu::StructureModel::StructureTypeFolder;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Generic::IonicAtomicNumber;

// Root of the test data, set by the build. The tests read the folders cif, structure-types and
// golden below it.
const fs::path dataDir = TAVRIN_TEST_DATA_DIR;

// Prefers the file in the cif folder and falls back on structure-types. "NaCl-Halite" is first
// looked up as cif/libavogadro-data_NaCl-Halite.cif. The fallback path is returned unchecked, so a
// misspelt name shows up only when the file is loaded.
fs::path cifPath(const std::string& name) {
    const fs::path real = dataDir / "cif" / ("libavogadro-data_" + name + ".cif");
    return fs::exists(real) ? real : dataDir / "structure-types" / (name + ".cif");
}

VoronoiCrystalStructure loadVoronoi(const std::string& name) {
    VoronoiCrystalStructure voronoi(RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(cifPath(name)));
    // Must run before an optimal structure is built from the result: the environment lists come
    // from the identified neighbours and stay empty without them, as
    // BuildsEnvironmentsFromVoronoiNeighbours checks.
    voronoi.identifyOppositelyChargedNeighbours();
    return voronoi;
}

// Loads a crystal ready for fingerprints. The conversion is required in either form, because a
// structure fresh from Voronoi data has no known symmetry and its texts throw. The choice of cell
// changes the atom count and with it the site multiplicities in the texts.
OptimalCrystalStructure loadOptimal(const std::string& name, bool conventional) {
    OptimalCrystalStructure structure(loadVoronoi(name));
    if (conventional) {
        structure.convertToConventionalStructure();
    } else {
        structure.convertToPrimitiveStructure();
    }
    return structure;
}

// Binary mode keeps the bytes as they are, so line ends count in the comparison. A file that
// cannot be opened gives an empty string, which then fails against the expected text.
std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

IonicAtomicNumber ion(const char* text) { return IonicAtomicNumber(text); }

TEST(OptimalCrystalStructure, RockSaltFingerprintReadsLineByLine) {
    const OptimalCrystalStructure rockSalt = loadOptimal("NaCl-Halite", true);
    // Around an Na at the origin, the 12 nearest Na, half a face diagonal away, share two Cl and
    // count as edges; the 6 Na one cell edge away share one Cl and count as vertices. The same
    // holds for Cl with the roles exchanged, so one block serves both sites. The conventional cell
    // holds 4 of each ion.
    const std::string block =
        "\tSite.Symmetry.Symbol\t\tm-3m\n"
        "\tCoordination.Number\t\t6\n"
        "\tNumber.of.Vertex.Sharings\t6\n"
        "\tNumber.of.Edge.Sharings\t\t12\n"
        "\tNumber.of.Face.Sharings\t\t0\n"
        "\tSite.Multiplicity\t\t4\n"
        "\n";
    // Na (11) precedes Cl (17). The anonymous text below replaces the site label by a running
    // number and keeps the rest.
    EXPECT_EQ(rockSalt.getFingerprint(),
              "Space.Group.Number\t225\n\n&Na1_environment\n" + block + "&Cl1_environment\n" + block);
    EXPECT_EQ(rockSalt.getAnonymousFingerprint(),
              "Space.Group.Number\t225\n\n&environment_0\n" + block + "&environment_1\n" + block);
}

// Texts checked by hand: rutile Ti octahedra share 2 edges and 8 vertices, O is bonded to 3 Ti;
// corundum Al octahedra share 1 face, 3 edges and 9 vertices, O is bonded to 4 Al; natrite has
// three Na sites (k counts them) and O sites with site symmetries 1 and m.
TEST(OptimalCrystalStructure, TextsOfRealCrystalsMatchGoldenFiles) {
    // A crystal and the cell it is converted to; both go into the name of the golden files.
    struct Case {
        const char* crystal;
        bool conventional;
    };
    for (const Case& c : {Case{"TiO2-Rutile", true}, Case{"Al2O3-Corundum", false}, Case{"Na2CO3-Natrite", true}}) {
        const OptimalCrystalStructure structure = loadOptimal(c.crystal, c.conventional);
        // For rutile this gives "TiO2-Rutile.conventional.", to which the kind of text and ".txt"
        // are added.
        const std::string stem = std::string(c.crystal) + (c.conventional ? ".conventional." : ".primitive.");
        const fs::path golden = dataDir / "golden" / "fingerprints";
        EXPECT_EQ(structure.getFingerprint(), readFile(golden / (stem + "fingerprint.txt"))) << stem;
        EXPECT_EQ(structure.getDetailedFingerprint(), readFile(golden / (stem + "detailed.txt"))) << stem;
        EXPECT_EQ(structure.getAnonymousFingerprint(), readFile(golden / (stem + "anonymous.txt"))) << stem;
    }
}

// Isotypes differ in their ions but not in symmetry, connectivity or multiplicities, so the
// anonymous texts must agree while the labelled ones must not.
TEST(OptimalCrystalStructure, IsotypesShareOnlyTheAnonymousFingerprint) {
    struct Pair {
        const char* first;
        const char* second;
        const char* firstHeader;
        const char* secondHeader;
    };
    // The header texts are site labels expected in the labelled fingerprints. In NaCl the cation
    // sorts first and in MgO the anion, which does not disturb the anonymous text because both
    // rock-salt blocks are equal. In the rutile pair the anion sorts first in both crystals.
    for (const Pair& p : {Pair{"NaCl-Halite", "MgO-periclase", "&Na1_environment\n", "&O1_environment\n"},
                          Pair{"TiO2-Rutile", "MgF2-sellaite", "&O1_environment\n", "&F1_environment\n"}}) {
        // Both cells are tried, as the multiplicities in the texts depend on the cell.
        for (const bool conventional : {true, false}) {
            const OptimalCrystalStructure first = loadOptimal(p.first, conventional);
            const OptimalCrystalStructure second = loadOptimal(p.second, conventional);
            EXPECT_EQ(first.getAnonymousFingerprint(), second.getAnonymousFingerprint()) << p.first;
            EXPECT_NE(first.getFingerprint(), second.getFingerprint()) << p.first;
            EXPECT_NE(first.getFingerprint().find(p.firstHeader), std::string::npos);
            EXPECT_NE(second.getFingerprint().find(p.secondHeader), std::string::npos);
        }
    }
    // Same space group, other structure type.
    EXPECT_NE(loadOptimal("NaCl-Halite", false).getAnonymousFingerprint(),
              loadOptimal("CaF2-Fluorite", false).getAnonymousFingerprint());
}

// Files each crystal twice by its anonymous text and compares the answers of StructureTypeFolder
// with a map kept alongside. The folders found on disk are then counted against that map.
TEST(OptimalCrystalStructure, RealCrystalsFallIntoOneTypeFolderPerStructureType) {
    // The process id keeps test processes that run at the same time out of each other's tree.
    const fs::path tree = fs::temp_directory_path() / ("tavrin-optimal-filing-" + std::to_string(::getpid()));
    // A tree left behind under the same process id would make types look known in the first round.
    fs::remove_all(tree);
    // Only the type information of this object is handed over. The virtual destructor makes the
    // type polymorphic, so typeid evaluates the object's dynamic type.
    struct Filer {
        virtual ~Filer() = default;
    } filer;
    const std::vector<std::string> crystals = {"NaCl-Halite",    "MgO-periclase", "CaF2-Fluorite", "SrTiO3-Tausonite",
                                               "ZnS-Sphalerite", "TiO2-Rutile",   "MgF2-sellaite", "TiO2-Anatase",
                                               "Al2O3-Corundum", "CaCO3-Calcite", "Rh2O3",         "ZnO-Zincite",
                                               "NiAs-Nickeline", "CdI2",          "Na2CO3-Natrite"};
    // Expected state of the tree: the folder given for each distinct text. The second map
    // remembers where each crystal went, for the isotype checks after the loop.
    std::map<std::string, fs::path> folderOfText;
    std::map<std::string, fs::path> folderOfCrystal;
    // In the first round only the second member of an isotypic pair meets a known text. In the
    // second round each text is known, so no new folder may appear and the old path must come
    // back.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& crystal : crystals) {
            const OptimalCrystalStructure structure = loadOptimal(crystal, false);
            const std::string text = structure.getAnonymousFingerprint();
            const fs::path spaceGroup =
                tree / ("SpaceGroup-" + std::to_string(structure.getSpaceGroupNumber().getValue()));
            const StructureIndex index = StructureTypeFolder::getStructureIndex(typeid(filer), spaceGroup, text);
            // Has to be read before the map is updated below, or each text would count as known.
            const bool known = folderOfText.count(text) != 0;
            EXPECT_EQ(index.isNewStructureType, !known) << crystal;
            if (known) {
                EXPECT_EQ(index.structureTypeFolderPath, folderOfText[text]) << crystal;
            }
            folderOfText[text] = index.structureTypeFolderPath;
            folderOfCrystal[crystal] = index.structureTypeFolderPath;
        }
    }
    // Isotypes must land in one folder although their labelled texts differ.
    EXPECT_EQ(folderOfCrystal["NaCl-Halite"], folderOfCrystal["MgO-periclase"]);
    EXPECT_EQ(folderOfCrystal["TiO2-Rutile"], folderOfCrystal["MgF2-sellaite"]);
    // One folder per distinct text: no two types share a folder, no type has two.
    std::set<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix "Type-" and passes over the space-group folders.
        if (entry.is_directory() && entry.path().filename().string().rfind("Type-", 0) == 0) {
            folders.insert(entry.path());
            // The folder must hold the very text that its crystals were filed under.
            EXPECT_TRUE(folderOfText.count(readFile(entry.path() / "fingerprint.txt")));
        }
    }
    EXPECT_EQ(folders.size(), folderOfText.size());
    // 15 crystals minus the two that join an isotype, MgO with NaCl and MgF2 with TiO2-Rutile,
    // make 13 folders.
    EXPECT_EQ(folders.size(), crystals.size() - 2);
    EXPECT_TRUE(fs::exists(tree / "SpaceGroup-167" / "Type-3"));  // corundum, calcite, Rh2O3
    fs::remove_all(tree);
}

TEST(OptimalCrystalStructure, BuildsEnvironmentsFromVoronoiNeighbours) {
    // The primitive rock-salt cell holds one Na and one Cl: every neighbour is an image of the other.
    RoviVuzarod::Crystallography::CrystallographicInformation information =
        RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(cifPath("NaCl-Halite"));
    // The neighbours are already identified here, while the plain CIF data loaded above serves the
    // case without neighbours at the end.
    VoronoiCrystalStructure voronoi = loadVoronoi("NaCl-Halite");
    const OptimalCrystalStructure conventional(voronoi);
    // Building from Voronoi data takes over cell and atoms but no symmetry: the space group stands
    // at 1 until a conversion identifies it.
    EXPECT_FALSE(conventional.isSymmetryKnown());
    EXPECT_EQ(conventional.getSpaceGroupNumber().getValue(), 1);
    EXPECT_EQ(conventional.getUnitCell().getLatticeMatrix(), voronoi.getUnitCell().getLatticeMatrix());
    // Stops the test on a mismatch, since the loop indexes both atom lists with the same counter.
    ASSERT_EQ(conventional.getAtoms().size(), voronoi.getAtoms().size());
    for (std::size_t i = 0; i < voronoi.getAtoms().size(); ++i) {
        const OptimalAtom& atom = conventional.getAtoms()[i];
        EXPECT_EQ(atom.getIon(), voronoi.getAtoms()[i].getIon());
        EXPECT_EQ(atom.getPosition(), voronoi.getAtoms()[i].getPosition());
        EXPECT_TRUE(atom.getSiteLabel().empty());
        // In rock salt the neighbours of an ion are all of the other kind, six of them, so the
        // expected list is one ion repeated six times.
        const IonicAtomicNumber other = atom.getIon() == ion("Na1+") ? ion("Cl1-") : ion("Na1+");
        EXPECT_EQ(atom.getCoordinations(), std::vector<IonicAtomicNumber>(6, other));
        EXPECT_EQ(atom.getVertexSharings().size(), 6u);
        EXPECT_EQ(atom.getEdgeSharings().size(), 12u);
        EXPECT_TRUE(atom.getFaceSharings().empty());
    }

    // Works on a copy, as the conversion changes the structure in place.
    OptimalCrystalStructure primitive = conventional;
    primitive.convertToPrimitiveStructure();
    ASSERT_EQ(primitive.getAtoms().size(), 2u);
    for (const OptimalAtom& atom : primitive.getAtoms()) {
        // One counter-ion in the cell still gives six coordinations: the list has one entry per
        // neighbour, periodic images included, not one per atom of the cell.
        EXPECT_EQ(atom.getCoordinations().size(), 6u);
    }

    // Without identified neighbours every list is empty.
    const OptimalCrystalStructure bare{VoronoiCrystalStructure(information)};
    for (const OptimalAtom& atom : bare.getAtoms()) {
        EXPECT_TRUE(atom.getCoordinations().empty() && atom.getVertexSharings().empty() &&
                    atom.getEdgeSharings().empty() && atom.getFaceSharings().empty());
    }
}

// Records the virtual operations that import goes through.
class RecordingStructure : public OptimalCrystalStructure {
public:
    using OptimalCrystalStructure::setAtoms;
    // Like the two overrides below, notes the call and then forwards to the base, so the import
    // behaves as usual while it is being recorded.
    void clear() override {
        calls.push_back("clear");
        OptimalCrystalStructure::clear();
    }
    void setUnitCell(const UnitCell& cell) override {
        calls.push_back("setUnitCell");
        OptimalCrystalStructure::setUnitCell(cell);
    }
    // The using-declaration above keeps the other setAtoms overloads visible, which this override
    // would otherwise hide. The size is noted before the vector is moved on, since its contents
    // are not to be relied on afterwards.
    void setAtoms(std::vector<OptimalAtom>&& atoms) override {
        calls.push_back("setAtoms " + std::to_string(atoms.size()));
        OptimalCrystalStructure::setAtoms(std::move(atoms));
    }
    // Calls in the order they were made, setAtoms with the number of atoms it received.
    std::vector<std::string> calls;
};

// Imports into a structure that already holds another crystal with known symmetry, so that
// anything left over from the first one would show.
TEST(OptimalCrystalStructure, ImportReplacesEverythingThroughTheVirtualOperations) {
    RecordingStructure structure;
    structure.import(loadVoronoi("TiO2-Rutile"));
    structure.convertToConventionalStructure();
    ASSERT_TRUE(structure.isSymmetryKnown());
    // Drops the calls of the first import and of the conversion, leaving only the second import to
    // be compared.
    structure.calls.clear();

    const VoronoiCrystalStructure corundum = loadVoronoi("Al2O3-Corundum");
    structure.import(corundum);
    // One call of each operation in this order: clearing first, as it would otherwise wipe the new
    // cell and atoms.
    EXPECT_EQ(structure.calls, (std::vector<std::string>{"clear", "setUnitCell",
                                                         "setAtoms " + std::to_string(corundum.getAtoms().size())}));
    EXPECT_FALSE(structure.isSymmetryKnown());
    EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), 1);
    EXPECT_EQ(structure.getUnitCell().getLatticeMatrix(), corundum.getUnitCell().getLatticeMatrix());
    EXPECT_EQ(structure.getAtoms().size(), corundum.getAtoms().size());
    for (const OptimalAtom& atom : structure.getAtoms()) {
        // A Ti ion left from rutile would fail here. O2- occurs in both crystals, so leftover
        // oxygen is caught by the atom count above instead.
        EXPECT_TRUE(atom.getIon() == ion("Al3+") || atom.getIon() == ion("O2-"));
        EXPECT_TRUE(atom.getSiteLabel().empty());
    }
    structure.convertToPrimitiveStructure();
    // After conversion the reused structure gives the same golden text as one built directly from
    // corundum.
    EXPECT_EQ(structure.getAnonymousFingerprint(),
              readFile(dataDir / "golden" / "fingerprints" / "Al2O3-Corundum.primitive.anonymous.txt"));
}

// Sorting moves the atoms but must leave their environments attached. The symmetry texts are
// dropped and the space group returns to 1.
TEST(OptimalCrystalStructure, SortAtomsOrdersAndForgetsSymmetry) {
    OptimalCrystalStructure structure = loadOptimal("Na2CO3-Natrite", false);
    // A copy, because sortAtoms reorders the atoms in place.
    const std::vector<OptimalAtom> before = structure.getAtoms();
    structure.sortAtoms();
    EXPECT_FALSE(structure.isSymmetryKnown());
    EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), 1);
    ASSERT_EQ(structure.getAtoms().size(), before.size());
    for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
        const OptimalAtom& atom = structure.getAtoms()[i];
        EXPECT_TRUE(atom.getSiteLabel().empty() && atom.getSiteSymmetrySymbol().isEmpty() &&
                    atom.getWyckoffSymbol().isEmpty());
        if (i > 0) {
            // Only the ions are compared, so equal neighbours in the list are allowed.
            EXPECT_LE(structure.getAtoms()[i - 1].getIon(), atom.getIon());
        }
    }
    // Same atoms with their environments, only reordered.
    std::multiset<std::string> environmentsBefore;
    // Multisets, because equivalent atoms give equal texts and a plain set would hide a lost or
    // doubled atom.
    std::multiset<std::string> environmentsAfter;
    // Describes an atom by its ion and its environment lists, independent of its place in the
    // structure.
    auto environment = [](const OptimalAtom& atom) {
        OptimalAtom copy = atom;
        // After sorting the site symmetry is empty and the detailed fingerprint would throw.
        // Setting the same symbol on the copies from before and after also takes the symmetry out
        // of the comparison.
        copy.setSiteSymmetrySymbol("1");
        return atom.getIon().toString() + copy.getDetailedFingerprint();
    };
    for (const OptimalAtom& atom : before) environmentsBefore.insert(environment(atom));
    for (const OptimalAtom& atom : structure.getAtoms()) environmentsAfter.insert(environment(atom));
    EXPECT_EQ(environmentsBefore, environmentsAfter);
}

TEST(OptimalCrystalStructure, InequivalentAtomsAreTheSitesWithTheirMultiplicities) {
    const OptimalCrystalStructure structure = loadOptimal("Na2CO3-Natrite", true);
    // Pairs of a representative atom and the number of atoms on its site in the current cell.
    const auto groups = structure.getInequivalentAtoms();
    // C 4i; O 8j (site symmetry 1) before O 4i (m); Na 2a and 2c (2/m) before Na 4i (m).
    std::vector<std::string> sites;
    std::set<std::string> labels;
    std::uint64_t total = 0;
    for (const auto& [atom, multiplicity] : groups) {
        sites.push_back(atom.getIon().toString() + ":" + std::to_string(multiplicity));
        labels.insert(atom.getSiteLabel());
        total += multiplicity;
    }
    // Ions in order of atomic number, C (6), O (8), Na (11), and within one ion by the site
    // symmetry text, where "1" and "2/m" sort before "m". The two Na sites of multiplicity 2 stay
    // separate entries.
    EXPECT_EQ(sites, (std::vector<std::string>{"C4+:4", "O2-:8", "O2-:4", "Na1+:2", "Na1+:2", "Na1+:4"}));
    // A set drops repeats, so equal sizes mean that no label occurs in two groups.
    EXPECT_EQ(labels.size(), groups.size());
    // 4 + 8 + 4 + 2 + 2 + 4 = 24 atoms: the groups must account for the whole cell.
    EXPECT_EQ(total, structure.getAtoms().size());
}

// A structure with its symmetry texts set by hand.
OptimalCrystalStructure handMade(const std::vector<OptimalAtom>& atoms, int spaceGroup) {
    OptimalCrystalStructure structure;
    structure.setAtoms(atoms);
    // Writes the three symmetry texts again after setAtoms, so the result does not depend on
    // whether setAtoms keeps them.
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        structure.getAtoms()[i].setSiteLabel(atoms[i].getSiteLabel());
        structure.getAtoms()[i].setSiteSymmetrySymbol(atoms[i].getSiteSymmetrySymbol());
        structure.getAtoms()[i].setWyckoffSymbol(atoms[i].getWyckoffSymbol());
    }
    structure.setSpaceGroupNumber(spaceGroup);
    // Marks the texts set above as usable; a structure without identified symmetry throws when a
    // fingerprint is asked for.
    structure.setSymmetryKnown(true);
    return structure;
}

// An atom without neighbours, so the counts in its fingerprint block are 0 unless a test adds
// entries.
OptimalAtom labelled(const char* ionText, const char* label, const char* siteSymmetry) {
    OptimalAtom atom(ion(ionText), OptimalAtom::Vector());
    atom.setSiteLabel(label);
    atom.setSiteSymmetrySymbol(siteSymmetry);
    atom.setWyckoffSymbol("a");
    return atom;
}

// The site blocks here are alike except for the multiplicity, which therefore has to fix the order
// of the anonymous blocks. Otherwise that order would depend on the ions, which the anonymous text
// must not reveal.
TEST(OptimalCrystalStructure, AnonymousBlocksOfEqualSitesFollowTheirMultiplicity) {
    const std::string site =
        "\tSite.Symmetry.Symbol\t\t1\n"
        "\tCoordination.Number\t\t0\n"
        "\tNumber.of.Vertex.Sharings\t0\n"
        "\tNumber.of.Edge.Sharings\t\t0\n"
        "\tNumber.of.Face.Sharings\t\t0\n";
    // The empty line after the multiplicity closes a block.
    auto multiplicity = [](int m) { return "\tSite.Multiplicity\t\t" + std::to_string(m) + "\n\n"; };
    const OptimalCrystalStructure structure =
        handMade({labelled("Mg2+", "Mg1", "1"), labelled("Na1+", "Na1", "1"), labelled("Mg2+", "Mg2", "1"),
                  labelled("Mg2+", "Mg1", "1"), labelled("Na1+", "Na1", "1"), labelled("Mg2+", "Mg1", "1")},
                 2);
    // The six atoms make three sites: Na1 twice, Mg1 three times, Mg2 once. The labelled text goes
    // by ion, Na (11) before Mg (12), giving multiplicities 2, 3, 1.
    EXPECT_EQ(structure.getFingerprint(), "Space.Group.Number\t2\n\n&Na1_environment\n" + site + multiplicity(2) +
                                              "&Mg1_environment\n" + site + multiplicity(3) + "&Mg2_environment\n" +
                                              site + multiplicity(1));
    // The same sites ordered by multiplicity, 1, 2, 3, so environment_0 is Mg2, environment_1 is
    // Na1 and environment_2 is Mg1.
    EXPECT_EQ(structure.getAnonymousFingerprint(), "Space.Group.Number\t2\n\n&environment_0\n" + site +
                                                       multiplicity(1) + "&environment_1\n" + site + multiplicity(2) +
                                                       "&environment_2\n" + site + multiplicity(3));
    // Without atoms the three texts consist of the space-group header alone, and no exception is
    // thrown.
    const OptimalCrystalStructure empty;
    EXPECT_EQ(empty.getFingerprint(), "Space.Group.Number\t1\n\n");
    EXPECT_EQ(empty.getDetailedFingerprint(), "Space.Group.Number\t1\n\n");
    EXPECT_EQ(empty.getAnonymousFingerprint(), "Space.Group.Number\t1\n\n");
}

TEST(OptimalCrystalStructure, TextsNeedConsistentSymmetry) {
    using System::ExceptionServices::InvalidOperationException;
    // No symmetry identified.
    const OptimalCrystalStructure bare(loadVoronoi("TiO2-Rutile"));
    // The neighbours are identified, but no conversion has run, so there are no sites to describe.
    EXPECT_THROW((void)bare.getAnonymousFingerprint(), InvalidOperationException);
    // One site with two environments.
    OptimalAtom bonded = labelled("O2-", "O1", "m..");
    // Ion, label and site symmetry equal those of the other atom, so both claim the same site, but
    // only this one has a neighbour.
    bonded.addCoordination(ion("Ti4+"));
    const OptimalCrystalStructure inconsistent = handMade({labelled("O2-", "O1", "m.."), bonded}, 10);
    try {
        (void)inconsistent.getFingerprint();
        // Without this line a text returned for contradictory atoms would pass unnoticed.
        FAIL() << "no exception";
    } catch (const InvalidOperationException& exception) {
        // The message comes from the comparison of two optimal atoms and must pass through
        // getFingerprint unchanged.
        EXPECT_EQ(exception.getMessage(), "Could not compare optimal atoms since coordination is different.");
    }
}

}  // namespace
