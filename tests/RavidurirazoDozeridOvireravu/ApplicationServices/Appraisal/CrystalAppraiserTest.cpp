// Appraisal workers: settings, listing and shares, rewriting input files, filing variants.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/CrystalAppraiser.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal::AppraisalMode;
using RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal::AppraisedCrystalClassifier;
using RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal::CrystalAppraisalManager;
using RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal::CrystalAppraiser;
using Worker = CrystalAppraiser::AppraiseCrystals;
using System::ExceptionServices::getTypeName;

// The build supplies this path. The CIF samples lie in its "cif" subfolder, which the tests append
// themselves.
const fs::path dataFolder = TAVRIN_TEST_DATA_DIR;
constexpr const char* perovskite = "libavogadro-data_SrTiO3-Tausonite.cif";

// Binary mode keeps line ends as stored, so two results can be compared byte for byte. A file that
// cannot be opened reads as an empty string, not as an error.
std::string readWholeFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Element symbols of the sites of a CIF file, in site order ("Ti Sr O").
std::string elementsOf(const fs::path& path) {
    const auto information = RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(path);
    std::string text;
    for (const auto& site : information.getAtomSites()) {
        // The blank goes in front of each symbol but the first, so the text has no blank at its
        // end. Site order is kept: "Zr Ca O" and "Ca Zr O" are different results, which lets a
        // test see which site received which element.
        text += (text.empty() ? "" : " ") + site.getAtomicNumber().toElementSymbol().toString();
    }
    return text;
}

// Names of the entries of a folder, sorted.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no guaranteed order, so the names are sorted before they are
    // compared with fixed lists. The listing is not recursive, and subfolders appear in it by
    // name.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a private folder with "cif" for input and "out" for filed results, and builds
// workers from parameter text. Tests change files below this folder only; the samples in the data
// folder are copied in first, so they can serve as the unchanged reference.
class Appraisal : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep tests that run at the same time, in one
        // or several processes, out of each other's folders.
        folder = fs::temp_directory_path() /
                 (std::string("tavrin-appraisal-") + std::to_string(::getpid()) + "-" + info->name());
        // A run that was killed may have left a folder of the same name; old entries would spoil
        // the exact folder listings compared below.
        fs::remove_all(folder);
        fs::create_directories(cifFolder());
        // The output root must exist before a worker is initialized, because a missing folder in
        // Output.Folder.Path is refused.
        fs::create_directories(outputRoot());
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path cifFolder() const { return folder / "cif"; }
    fs::path outputRoot() const { return folder / "out"; }

    // Parameter text: the settings lines of the appraisal block (the CIF folder added first), then the
    // replacement lines.
    std::string parameters(const std::string& settings, const std::string& replacements = "") const {
        // The replacement header follows the settings directly, so non-empty settings must end
        // with a line break; otherwise the header would be glued to the last setting. Tests that
        // need another CIF folder, or none, write their block by hand.
        return "&CRYSTAL_APPRAISAL_COMPUTER_SETTINGS\nCif.Database.Folder.Path \"" + cifFolder().string() + "\"\n" +
               settings + "&CHEMICAL_ELEMENT_REPLACEMENT\n" + replacements;
    }
    std::string withOutput(const std::string& settings = "") const {
        return "Output.Folder.Path \"" + outputRoot().string() + "\"\n" + settings;
    }

    // Initializes a worker from text in place of a parameter file. Exceptions of initialize pass
    // through to the caller, which the failure tests rely on. The index matters only once a shared
    // listing and a worker count are set.
    static Worker makeWorker(const std::string& text, std::uint64_t index = 0) {
        Worker worker(index);
        worker.initialize(System::IO::StreamReader(text));
        return worker;
    }

    fs::path copyCif(const std::string& name, const std::string& as) const {
        const fs::path target = cifFolder() / as;
        // The new name may hold a subfolder, so its parent is created first. The copy throws when
        // the target already exists, so one test cannot reuse a name by accident.
        fs::create_directories(target.parent_path());
        fs::copy_file(dataFolder / "cif" / name, target);
        return target;
    }

    fs::path folder;
};

// Each mode has two spellings that differ only in the case of the first letter. Any other text
// must be refused with the class, method and message of the worker.
TEST_F(Appraisal, ModeIsOneOfSixExactTexts) {
    const std::vector<std::pair<std::string, AppraisalMode>> accepted = {
        {"Replace_chemical_elements", AppraisalMode::replaceChemicalElements},
        {"replace_chemical_elements", AppraisalMode::replaceChemicalElements},
        {"Identify_crystal_structure_type", AppraisalMode::identifyCrystalStructureType},
        {"identify_crystal_structure_type", AppraisalMode::identifyCrystalStructureType},
        {"Evaluate_crystal_stability", AppraisalMode::evaluateCrystalStability},
        {"evaluate_crystal_stability", AppraisalMode::evaluateCrystalStability},
    };
    for (const auto& [text, mode] : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(makeWorker(parameters("Appraisal.Mode " + text + "\n")).getAppraisalMode(), mode);
    }
    // Without an Appraisal.Mode line the worker replaces elements.
    EXPECT_EQ(makeWorker(parameters("")).getAppraisalMode(), AppraisalMode::replaceChemicalElements);
    // A line that does not read is refused too: the default would rewrite the input files.
    for (const std::string text :
         {"REPLACE_CHEMICAL_ELEMENTS", "Replace_Chemical_Elements", "evaluate_Crystal_stability",
          "Identify_crystal_structure", "0", "", "Evaluate_crystal_stability now", "\"Evaluate_crystal_stability\""}) {
        // The refused texts cover wrong case inside the words, a shortened word, a number, an
        // empty value, an extra word after a valid one, and a valid word in quotes.
        SCOPED_TRACE(text);
        try {
            makeWorker(parameters("Appraisal.Mode " + text + "\n"));
            ADD_FAILURE() << "no exception";
        } catch (const System::IO::InvalidFileException& exception) {
            EXPECT_EQ(exception.getClassName(), getTypeName<Worker>());
            EXPECT_EQ(exception.getMethodName(), "initialize");
            EXPECT_EQ(exception.getMessage(), "Appraisal.Mode is invalid.");
        }
    }
}

// One parameter text is read by several objects in turn. The class name in the exception tells
// which of them refused its setting: the worker for the CIF folder, the classifier for the output
// folder, the manager for the bonding criterion.
TEST_F(Appraisal, SettingFailuresNameTheReadingObject) {
    struct Case {
        std::string text;
        std::string className;
        std::string method;
        std::string message;
    };
    // This folder is never created, so it serves as a well-formed path to nothing.
    const std::string missing = (folder / "missing").string();
    const std::vector<Case> cases = {
        {"&CRYSTAL_APPRAISAL_COMPUTER_SETTINGS\nCif.Database.Folder.Path \"" + missing + "\"\n", getTypeName<Worker>(),
         "initialize", "Could not find the folder of Cif.Database.Folder.Path."},
        {"&CRYSTAL_APPRAISAL_COMPUTER_SETTINGS\nAppraisal.Mode Replace_chemical_elements\n", getTypeName<Worker>(),
         "initialize", "Could not find the folder of Cif.Database.Folder.Path."},
        {parameters("Output.Folder.Path \"" + missing + "\"\n"), getTypeName<AppraisedCrystalClassifier>(),
         "initialize", "Could not find the folder of Output.Folder.Path."},
        {parameters("Chemical.Bonding.Criterion Covalent\n"), getTypeName<CrystalAppraisalManager>(), "initialize",
         "Chemical.Bonding.Criterion is out of definitions."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            makeWorker(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const System::IO::InvalidFileException& exception) {
            EXPECT_EQ(exception.getClassName(), c.className);
            EXPECT_EQ(exception.getMethodName(), c.method);
            EXPECT_EQ(exception.getMessage(), c.message);
        }
    }
    // An output path without quotes would otherwise mean "rewrite the input files".
    EXPECT_THROW(makeWorker(parameters("Output.Folder.Path " + outputRoot().string() + "\n")),
                 System::IO::InvalidFileException);
    // A bad value of this setting raises an exception of another type than the settings above, so
    // a caller that catches only InvalidFileException would miss it.
    EXPECT_THROW(makeWorker(parameters("Output.Infeasible.Crystal.Data Yes\n")),
                 System::ExceptionServices::ArgumentOutOfRangeException);
    // The worker also reads the blocks for crystallographic analysis and Voronoi settings. A
    // precision of 0 and a boundary ratio of 0.9 must stop initialization even though the
    // appraisal block itself is valid.
    EXPECT_THROW(makeWorker("&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\nSpace.Group.Precision 0\n" + parameters("")),
                 System::IO::InvalidFileException);
    EXPECT_THROW(makeWorker("&VORONOI_PARAMETERS\nBoundary.Ratio.of.Chemical.Bond.Distance 0.9\n" + parameters("")),
                 System::IO::InvalidFileException);

    const Worker inPlace = makeWorker(parameters("Chemical.Bonding.Criterion Atomic_radius\n"));
    // Without an output path there is no output folder, and this is what makes a worker rewrite
    // its input files.
    EXPECT_FALSE(inPlace.getClassifier().hasOutputFolder());
    const Worker filing = makeWorker(parameters(withOutput()));
    EXPECT_EQ(filing.getClassifier().getOutputFolderPath(), outputRoot() / "AppraisedCrystals");
    // SetUp creates only "out", so the subfolder must come from initialize, before any crystal is
    // appraised.
    EXPECT_TRUE(fs::is_directory(outputRoot() / "AppraisedCrystals"));
}

TEST_F(Appraisal, ListingIsSortedLeavesOutTheOutputAndIsSharedOutByIndex) {
    fs::create_directories(cifFolder() / "sub");
    // The files are created out of order, so a sorted listing cannot come from the order of
    // creation. Their content is no CIF on purpose: each one fails to read, and the worker has to
    // report it and go on.
    for (const std::string name : {"g.cif", "c.cif", "sub/e.cif", "a.cif", "f.cif", "b.cif", "d-2_x.cif"}) {
        std::ofstream(cifFolder() / name) << "not a crystal\n";
    }
    // Not listed: a second point, a blank, an upper-case extension, the output folder inside the CIF folder.
    for (const std::string name : {"h.x.cif", "i j.cif", "k.CIF"}) {
        std::ofstream(cifFolder() / name) << "not a crystal\n";
    }
    // The output path below is the CIF folder itself, so filed results land inside the tree that
    // is searched. Listing them would feed earlier results back in as input.
    fs::create_directories(cifFolder() / "AppraisedCrystals");
    std::ofstream(cifFolder() / "AppraisedCrystals" / "old.cif") << "not a crystal\n";

    const std::string text = "&CRYSTAL_APPRAISAL_COMPUTER_SETTINGS\nCif.Database.Folder.Path \"" +
                             cifFolder().string() + "\"\nOutput.Folder.Path \"" + cifFolder().string() +
                             "\"\nAppraisal.Mode Evaluate_crystal_stability\n";
    // One read-only listing is shared by all three workers, so they divide the same sequence and
    // no file is taken twice or left out.
    const auto listing = std::make_shared<const Worker::CifFileList>(makeWorker(text).getCifFilePaths());
    std::vector<std::string> names;
    for (const fs::path& path : *listing) {
        names.push_back(fs::relative(path, cifFolder()).generic_string());
    }
    // Hyphens, digits and underscores in a name are accepted, and subfolders are searched too. The
    // path "sub/e.cif" comes last because whole paths are compared, not file names.
    EXPECT_EQ(names, (std::vector<std::string>{"a.cif", "b.cif", "c.cif", "d-2_x.cif", "f.cif", "g.cif", "sub/e.cif"}));

    // Three workers, seven unreadable files: each worker reports its own share, in order.
    const std::vector<std::vector<std::string>> shares = {
        {"a.cif", "d-2_x.cif", "sub/e.cif"}, {"b.cif", "f.cif"}, {"c.cif", "g.cif"}};
    for (std::uint64_t i = 0; i < 3; ++i) {
        Worker worker = makeWorker(text, i);
        // With a count of 3, worker i takes positions i, i+3, i+6 and so on. For seven files,
        // worker 0 gets 0, 3 and 6 (a, d-2_x, sub/e), worker 1 gets 1 and 4 (b, f), and worker 2
        // gets 2 and 5 (c, g).
        worker.setCifFilePaths(listing, 3);
        ::testing::internal::CaptureStdout();
        worker();
        const std::string output = ::testing::internal::GetCapturedStdout();
        std::string expected;
        std::size_t position = 0;
        for (const std::string& name : shares[i]) {
            const std::string line = (cifFolder() / name).generic_string() + "\n";
            // Each search starts behind the previous hit, so the names must appear in the order of
            // the share, not merely somewhere in the output.
            position = output.find(line, position);
            ASSERT_NE(position, std::string::npos) << output;
            ++position;
        }
        // The first file of the next worker's share must be absent; for worker 2 the index wraps
        // round to worker 0 and a.cif.
        EXPECT_EQ(output.find((cifFolder() / shares[(i + 1) % 3].front()).generic_string() + "\n"), std::string::npos);
    }
    // A worker run on its own lists the folder itself and handles every file.
    Worker alone = makeWorker(text);
    ::testing::internal::CaptureStdout();
    alone();
    const std::string output = ::testing::internal::GetCapturedStdout();
    for (const std::string& name : names) {
        EXPECT_NE(output.find((cifFolder() / name).generic_string() + "\n"), std::string::npos) << name;
    }
    // Nothing was written by the stability mode.
    EXPECT_EQ(entriesOf(cifFolder() / "AppraisedCrystals"), std::vector<std::string>{"old.cif"});
}

TEST_F(Appraisal, InPlaceModeLeavesTheLastVariantInTheFile) {
    const fs::path file = copyCif(perovskite, "perovskite.cif");
    // Ti (22) before Sr (38): the variants are Hf/Ca, Zr/Ba, Hf/Ba and Zr/Ca.
    makeWorker(parameters("", "Sr Ca Ba\nTi Zr Hf\n")).appraiseCrystal(file);
    // Every variant is written to the same file, so only the last one survives. Two replacements
    // for each of two elements give four variants, and the fourth puts Zr on the Ti site and Ca on
    // the Sr site.
    EXPECT_EQ(elementsOf(file), "Zr Ca O");
    // No helper file or further variant may stay beside the input.
    EXPECT_EQ(entriesOf(cifFolder()), std::vector<std::string>{"perovskite.cif"});

    // Without replacement lines the file is rewritten in the writer's form.
    const fs::path plain = copyCif(perovskite, "plain.cif");
    makeWorker(parameters("")).appraiseCrystal(plain);
    EXPECT_EQ(elementsOf(plain), "Ti Sr O");
    // The elements are the same but the bytes differ, which proves that the file really was
    // written again and not just left alone.
    EXPECT_NE(readWholeFile(plain), readWholeFile(dataFolder / "cif" / perovskite));
    EXPECT_NE(readWholeFile(plain).find("_atom_site_fract_x"), std::string::npos);
}

TEST_F(Appraisal, InPlaceModeLeavesTheInputWholeWhenNothingIsWritten) {
    // No variant passes the charge test.
    const fs::path infeasible = copyCif(perovskite, "infeasible.cif");
    // Ti3+ with one Sr2+ and three O2- sums to 3 + 2 - 6 = -1, so the only variant is not neutral.
    makeWorker(parameters("", "Ti4+ Ti3+\n")).appraiseCrystal(infeasible);
    EXPECT_EQ(readWholeFile(infeasible), readWholeFile(dataFolder / "cif" / perovskite));

    // A file without the Wyckoff column reads, but its variants cannot be written.
    std::string text = readWholeFile(dataFolder / "cif" / perovskite);
    // The column header and its values must go together, or the remaining values would shift
    // against the headers. The header line is dropped whole; each letter with its blanks shrinks
    // to one blank. If the sample lost one of these texts, replace would throw and the test would
    // fail.
    for (const std::string column : {"_atom_site_Wyckoff_symbol\n", " a ", " b ", " d "}) {
        text.replace(text.find(column), column.size(), column.front() == '_' ? "" : " ");
    }
    const fs::path withoutWyckoff = cifFolder() / "withoutWyckoff.cif";
    std::ofstream(withoutWyckoff) << text;
    EXPECT_ANY_THROW(makeWorker(parameters("", "Sr Ca Ba\n")).appraiseCrystal(withoutWyckoff));
    // The write fails after the input was read, yet the input must keep its old bytes. The listing
    // below also shows that no partly written file stays behind.
    EXPECT_EQ(readWholeFile(withoutWyckoff), text);
    EXPECT_EQ(entriesOf(cifFolder()), (std::vector<std::string>{"infeasible.cif", "withoutWyckoff.cif"}));
}

// A variant that cannot be written (its crystal has no Wyckoff column) leaves no type folder that holds nothing but
// its fingerprint.
TEST_F(Appraisal, FailedVariantWriteLeavesNoTypeFolderWithoutAMember) {
    std::string text = readWholeFile(dataFolder / "cif" / perovskite);
    for (const std::string column : {"_atom_site_Wyckoff_symbol\n", " a ", " b ", " d "}) {
        text.replace(text.find(column), column.size(), column.front() == '_' ? "" : " ");
    }
    const fs::path withoutWyckoff = cifFolder() / "withoutWyckoff.cif";
    std::ofstream(withoutWyckoff) << text;
    EXPECT_ANY_THROW(makeWorker(parameters(withOutput(), "Sr Ca\n")).appraiseCrystal(withoutWyckoff));
    const fs::path spaceGroup = outputRoot() / "AppraisedCrystals" / "Optima" / "SpaceGroup-221";
    // Both outcomes are accepted: the space group folder was never made, or it is there but empty.
    EXPECT_TRUE(!fs::exists(spaceGroup) || entriesOf(spaceGroup).empty());
}

TEST_F(Appraisal, VariantsOfOneTypeAreFiledByCompositionOnce) {
    const fs::path file = copyCif(perovskite, "perovskite.cif");
    // Three entries for Sr times two for Ti give six variants, of which four are distinct.
    const Worker worker = makeWorker(parameters(withOutput(), "Sr Ca Ba Ca\nTi Zr Hf\n"));
    worker.appraiseCrystal(file);
    // With an output folder set, the input file is only read.
    EXPECT_EQ(readWholeFile(file), readWholeFile(dataFolder / "cif" / perovskite));

    const fs::path spaceGroup = outputRoot() / "AppraisedCrystals" / "Optima" / "SpaceGroup-221";
    // All variants share the perovskite structure and differ only in elements, so they belong to a
    // single type. The later paths depend on this folder, hence the assertion that ends the test.
    ASSERT_EQ(entriesOf(spaceGroup), std::vector<std::string>{"Type-1"});
    const fs::path type = spaceGroup / "Type-1";
    // Ca is listed twice: its variants repeat and are filed once.
    const std::vector<std::string> compositions = {"O_3_Ba_1_Hf_1", "O_3_Ca_1_Hf_1", "O_3_Ca_1_Zr_1", "O_3_Zr_1_Ba_1"};
    std::vector<std::string> expected = compositions;
    // Lower-case names sort after upper-case ones, so appending the fingerprint keeps the expected
    // list in sorted order.
    expected.push_back("fingerprint.txt");
    EXPECT_EQ(entriesOf(type), expected);
    for (const std::string& composition : compositions) {
        EXPECT_EQ(entriesOf(type / composition), std::vector<std::string>{"conventionalStructure.cif"});
    }
    EXPECT_EQ(elementsOf(type / "O_3_Zr_1_Ba_1" / "conventionalStructure.cif"), "Zr Ba O");

    // A second run keeps what was filed and fills a composition folder that lost its file. It never writes over
    // an object at the file's name that it did not take for a file: here a link to nothing, standing in for
    // the file that a concurrent run publishes between the test and the rename.
    std::ofstream(type / "O_3_Ca_1_Hf_1" / "conventionalStructure.cif") << "kept\n";
    fs::remove(type / "O_3_Ca_1_Zr_1" / "conventionalStructure.cif");
    const fs::path published = type / "O_3_Ba_1_Hf_1" / "conventionalStructure.cif";
    fs::remove(published);
    // An existence test follows the link and finds nothing, while the name itself is taken. The
    // worker therefore goes on to publish its file and must give way at the last step.
    fs::create_symlink("being-published.cif", published);
    worker.appraiseCrystal(file);
    // The second run must recognize the type it filed before instead of opening a Type-2.
    EXPECT_EQ(entriesOf(spaceGroup), std::vector<std::string>{"Type-1"});
    EXPECT_EQ(entriesOf(type), expected);
    EXPECT_EQ(readWholeFile(type / "O_3_Ca_1_Hf_1" / "conventionalStructure.cif"), "kept\n");
    EXPECT_EQ(elementsOf(type / "O_3_Ca_1_Zr_1" / "conventionalStructure.cif"), "Zr Ca O");
    EXPECT_TRUE(fs::is_symlink(published));
    // The file that could not be published must not stay behind under a temporary name.
    EXPECT_EQ(entriesOf(published.parent_path()), std::vector<std::string>{"conventionalStructure.cif"});
}

}  // namespace
