// The extraction worker's listing of the CIF folder, its report and the service's input file check.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/CifFileListing.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractor.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

namespace fs = std::filesystem;
namespace Extraction = RavidurirazoDozeridOvireravu::ApplicationServices::Extraction;
using Extraction::CrystalExtractor;
using ExtractCrystals = CrystalExtractor::ExtractCrystals;

// Binary mode keeps the bytes as they are on disk, so that comparisons see exact line ends. A path
// that cannot be opened yields an empty string and no error.
std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Creates the missing parent folders first, since an output stream makes none and would fail
// without a word. The content does not matter to the listing tests, which go by name and place.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x\n";
}

// A chain of folders whose whole path is longer than a path may be, so the walk cannot open its lower part.
void makeTooDeepFolder(const fs::path& base) {
    // Each level is made and opened relative to the descriptor of the level above, so no call is
    // handed the long path. 25 names of 200 characters with their separators add 25 * 201 = 5025
    // characters to the base, more than the 4096 that Linux takes in one path.
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(200, 'd');
    for (int depth = 0; depth < 25 && folder >= 0; ++depth) {
        ::mkdirat(folder, name.c_str(), 0755);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        // A failed open leaves -1 here, which ends the loop and also skips the file below. The
        // parent's descriptor is closed by then, so just one level is open between rounds.
        folder = next;
    }
    if (folder >= 0) {
        const int file = ::openat(folder, "deep.cif", O_CREAT | O_WRONLY, 0644);
        ::close(file);
        ::close(folder);
    }
}

// Removes the content of a folder through descriptors, which works below any path length.
void removeContent(int folder) {
    // Takes over the descriptor it is given: after fdopendir succeeds, closedir closes it, and on
    // failure it is closed by hand. A failed open passed in as -1 ends here too, with nothing
    // removed.
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return;
    }
    // The names are gathered before anything is deleted, because what readdir returns is
    // unspecified once entries are removed during the walk.
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // Following ".." would climb out of the folder and delete its surroundings, and "." would
        // recurse without end.
        if (name != "." && name != "..") {
            entries.emplace_back(name, entry->d_type == DT_DIR);
        }
    }
    for (const auto& [name, isFolder] : entries) {
        if (isFolder) {
            // The subfolder is emptied first, as AT_REMOVEDIR succeeds only on an empty folder.
            // The recursive call closes the descriptor opened here.
            removeContent(::openat(::dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY));
            ::unlinkat(::dirfd(listing), name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(listing), name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

class CrystalExtractorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep tests that run at the same time in separate
        // folders. What an earlier process with the same id left behind is cleared before the two
        // folders are made.
        folder = fs::temp_directory_path() / ("tavrin-extractor-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "cif");
        fs::create_directories(folder / "work");
    }
    void TearDown() override {
        // Emptying through descriptors comes first because the folder may hold a chain too long to
        // name by path. What is left for remove_all is then an empty folder.
        removeContent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
        fs::remove_all(folder);
    }

    // Gives an initialized worker whose settings hold nothing but the two folders. The CIF folder
    // has to exist before the call, as initialize throws otherwise.
    ExtractCrystals makeWorker(const fs::path& cifFolder, const fs::path& workFolder) const {
        ExtractCrystals worker(0);
        worker.initialize(
            System::IO::StreamReader("&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\nCif.Database.Folder.Path \"" +
                                     cifFolder.string() + "\"\nWork.Folder.Path \"" + workFolder.string() + "\"\n"));
        return worker;
    }

    fs::path folder;
};

TEST(CifFileListingNames, OnlyPlainNamesEndingInLowerCaseCifAreListed) {
    // Letters, digits, hyphen and underscore may stand before the ending, in any mix: a name of
    // hyphens alone passes.
    for (const char* name : {"a.cif", "NaCl-Halite_2.cif", "0.cif", "----.cif"}) {
        EXPECT_TRUE(RavidurirazoDozeridOvireravu::ApplicationServices::isCifFileName(name)) << name;
    }
    // Each name breaks the rule in one way: nothing before the ending, capitals in the ending, a
    // blank, a second dot, text after the ending, no dot, or a character outside the permitted
    // set.
    for (const char* name :
         {".cif", "a.CIF", "a.Cif", "a b.cif", "a.b.cif", "a.cif.txt", "a.cif~", "acif", "a+b.cif"}) {
        EXPECT_FALSE(RavidurirazoDozeridOvireravu::ApplicationServices::isCifFileName(name)) << name;
    }
}

TEST_F(CrystalExtractorTest, ListingIsSortedRecursiveAndLeavesTheOutputOut) {
    // Four of the seven names should be listed. The capital ending, the blank and the .txt ending
    // rule out the other three.
    for (const char* name :
         {"b.cif", "a.cif", "sub/c.cif", "sub/deeper/a.cif", "UPPER.CIF", "with blank.cif", "note.txt"}) {
        touch(folder / "cif" / name);
    }
    // A work folder inside the CIF folder holds the run's output, which is never read back.
    const fs::path innerWork = folder / "cif" / "results";
    touch(innerWork / "ExtractedCrystals" / "Optima" / "x.cif");
    // Lies in the work folder but outside ExtractedCrystals, so its absence from the list shows
    // that an inner work folder is skipped as a whole.
    touch(innerWork / "kept-aside.cif");
    const ExtractCrystals worker = makeWorker(folder / "cif", innerWork);
    const fs::path cif = folder / "cif";
    // Comparing whole lists checks the order as well: paths are sorted in full, so "sub/c.cif"
    // comes before "sub/deeper/a.cif" although the files were created in another order.
    EXPECT_EQ(worker.getCifFilePaths(),
              (ExtractCrystals::CifFileList{cif / "a.cif", cif / "b.cif", cif / "sub" / "c.cif",
                                            cif / "sub" / "deeper" / "a.cif"}));

    // With the CIF folder as the work folder only the output folder is left out.
    const ExtractCrystals same = makeWorker(folder / "cif" / "sub", folder / "cif" / "sub");
    touch(folder / "cif" / "sub" / "ExtractedCrystals" / "y.cif");
    EXPECT_EQ(same.getCifFilePaths(),
              (ExtractCrystals::CifFileList{cif / "sub" / "c.cif", cif / "sub" / "deeper" / "a.cif"}));
}

TEST_F(CrystalExtractorTest, FolderThatCannotBeReadIsReportedAndTheRestListed) {
    touch(folder / "cif" / "a.cif");
    // The folder "z" sorts after the chain of "d" names, so finding its file shows that the walk
    // went on past the folder it could not read.
    touch(folder / "cif" / "z" / "z.cif");
    makeTooDeepFolder(folder / "cif");
    const ExtractCrystals worker = makeWorker(folder / "cif", folder / "work");

    ::testing::internal::CaptureStdout();
    const ExtractCrystals::CifFileList listing = worker.getCifFilePaths();
    const std::string output = ::testing::internal::GetCapturedStdout();

    // ASSERT stops the test here, because front and back on an empty list would be undefined. The
    // size is a lower bound, and the two known files are checked by their places at the ends.
    ASSERT_GE(listing.size(), 2u);
    EXPECT_EQ(listing.front(), folder / "cif" / "a.cif");
    EXPECT_EQ(listing.back(), folder / "cif" / "z" / "z.cif");
    // rfind with start position 0 can match only at the beginning, so this demands that the output
    // opens with the path of the unreadable chain.
    EXPECT_EQ(output.rfind((folder / "cif" / std::string(200, 'd')).generic_string(), 0), 0u) << output;
    EXPECT_NE(output.find("Method name: getCifFilePaths\nMessage    : Could not read the directory of"),
              std::string::npos)
        << output;
}

TEST_F(CrystalExtractorTest, InitializeNeedsAnExistingCifFolder) {
    // Three ways to lack a folder give one message: the setting is absent, its path does not
    // exist, or its path is a file. Work.Folder.Path is missing in all three, yet the CIF folder
    // is what gets reported.
    for (const std::string& settings :
         {std::string(), "Cif.Database.Folder.Path \"" + (folder / "missing").string() + "\"\n",
          "Cif.Database.Folder.Path \"" + (folder / "cif" / "a.cif").string() + "\"\n"}) {
        // The file has to exist when the third case runs, or that case would only repeat the one
        // of a missing path.
        touch(folder / "cif" / "a.cif");
        try {
            ExtractCrystals().initialize(
                System::IO::StreamReader("&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\n" + settings));
            ADD_FAILURE() << "no exception for " << settings;
        } catch (const System::IO::InvalidFileException& exception) {
            EXPECT_EQ(exception.getClassName(), System::ExceptionServices::getTypeName<ExtractCrystals>());
            EXPECT_EQ(exception.getMethodName(), "initialize");
            EXPECT_EQ(exception.getMessage(), "Could not find the folder of Cif.Database.Folder.Path.");
        }
    }
}

TEST_F(CrystalExtractorTest, ResultReportGoesToStandardOutputAndReplacesTheFile) {
    const ExtractCrystals worker = makeWorker(folder / "cif", folder / "work");
    const fs::path reportPath = folder / "work" / "ExtractedCrystals" / "resultReport.txt";
    // Earlier text at the report's path. The file is later compared as a whole, so a report
    // appended to it would fail the test.
    std::ofstream(reportPath) << "an older and longer report\n\n\n\n\n\n\n\n";
    // The counters are shared variables of the namespace and not members of the worker. Assigning
    // them outright makes the test independent of values left by other tests.
    Extraction::analyzedCifFileCount = 12;
    Extraction::optimalCifFileCount = 7;
    Extraction::exceptionCifFileCount = 1;

    ::testing::internal::CaptureStdout();
    worker.writeResultReport();
    const std::string output = ::testing::internal::GetCapturedStdout();

    // The first, second and last figures are the counters set above. Types and materials are 0
    // because nothing has been filed in this fresh work folder.
    const std::string lines =
        "The number of analyzed cif files     : 12\n"
        "The number of optimal cif files      : 7\n"
        "The number of crystal structure types: 0\n"
        "The number of crystalline materials  : 0\n"
        "The number of exception structure    : 1\n";
    // Both the printed text and the file end with one blank line after the last count.
    EXPECT_EQ(output, lines + "\n");
    EXPECT_EQ(readText(reportPath), lines + "\n");
}

TEST_F(CrystalExtractorTest, InputFileMustBeAnAbsolutePathOfAFile) {
    CrystalExtractor extractor;
    const std::string className = System::ExceptionServices::getTypeName<CrystalExtractor>();
    try {
        extractor.setInputFilePath("relative/p.txt");
        ADD_FAILURE() << "no exception";
    } catch (const System::ExceptionServices::ArgumentOutOfRangeException& exception) {
        EXPECT_EQ(exception.getClassName(), className);
        EXPECT_EQ(exception.getMessage(), "Argument path of \"relative/p.txt\" is not an absolute path.");
    }
    try {
        // The path is absolute and exists, since SetUp made the folder, so what is refused here is
        // a folder in place of a file.
        extractor.setInputFilePath(folder / "cif");
        ADD_FAILURE() << "no exception";
    } catch (const System::IO::FileNotFoundException& exception) {
        EXPECT_EQ(exception.getClassName(), className);
        EXPECT_EQ(exception.getMethodName(), "setInputFilePath");
        EXPECT_EQ(exception.getMessage(),
                  "Could not find the argument file of \"" + (folder / "cif").generic_string() + "\".");
    }
    // The file has to be there before the setter is called, because the setter checks for it at
    // once.
    touch(folder / "p.txt");
    extractor.setInputFilePath(folder / "p.txt");
    EXPECT_EQ(extractor.getInputFilePath(), folder / "p.txt");
}

}  // namespace

namespace {

TEST_F(CrystalExtractorTest, CrystalWithEmptySubstructureFailsTheCriterion) {
    // Halite holds no atom of the substructure's super system (B is Ti only).
    const fs::path cif = fs::path(TAVRIN_TEST_DATA_DIR) / "cif" / "libavogadro-data_NaCl-Halite.cif";
    // Halite consists of Na and Cl, while the super system B admits Ti alone, so the substructure
    // ends up with 0 atoms.
    ExtractCrystals worker(0);
    worker.initialize(
        System::IO::StreamReader("&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\nCif.Database.Folder.Path \"" +
                                 (folder / "cif").string() + "\"\nWork.Folder.Path \"" + (folder / "work").string() +
                                 "\"\nOutput.Criterion.for.Optimal.Crystals Substructure_type\n"
                                 "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nB Ti\n"
                                 "&CRYSTAL_EXTRACTION_SUBSTRUCTURE_DEFINITION\nMaximum.Correlation.Radius 5.0\n"
                                 "Feasible.Super.Chemical.System B\n"));
    // An empty substructure is an ordinary rejection: the call returns false and does not throw.
    EXPECT_FALSE(worker.extractCrystal(cif));
    const fs::path optima = folder / "work" / "ExtractedCrystals" / "Optima";
    // Both forms of "nothing filed" pass: the Optima folder was never made, or it was made and
    // stayed empty.
    EXPECT_TRUE(!fs::exists(optima) || fs::is_empty(optima));
}

}  // namespace

namespace {

// The questions asked of a file before its acceptance test. A partly occupied site, when that is not allowed,
// rejects the crystal, which is then copied under its chemical system; atoms closer than the lower bound already
// stop the analyzer's reading, so the file fails and is counted as an exception structure.
TEST_F(CrystalExtractorTest, PartialOccupationAndShortDistancesStopTheFile) {
    const fs::path data = TAVRIN_TEST_DATA_DIR;
    const fs::path halite = data / "cif" / "libavogadro-data_NaCl-Halite.cif";
    // Na on 4a with occupancy 0.9.
    const fs::path vacancies = data / "analyzer" / "NaCl-Na-vacancies.cif";
    // The three ways extractCrystal can end: it returns true, returns false, or throws.
    enum class Outcome { accepted, rejected, failed };
    // The name labels the failure messages and also names the work folder of the case. The
    // analysis text goes at the end of the settings, so it falls under the analysis heading, and
    // it needs its own line end.
    const struct {
        const char* name;
        fs::path cif;
        std::string analysis;
        Outcome outcome;
    } cases[] = {
        {"halite", halite, "", Outcome::accepted},
        // Na-Cl is 2.82 angstrom in halite.
        {"bound-above-NaCl", halite, "Lower.Bound.of.Feasible.Interatomic.Distance 3.0\n", Outcome::failed},
        {"bound-below-NaCl", halite, "Lower.Bound.of.Feasible.Interatomic.Distance 2.7\n", Outcome::accepted},
        {"occupancy-0.9", vacancies, "Partial.Occupation.Feasible OFF\n", Outcome::rejected},
        {"occupancy-0.9-allowed", vacancies, "Partial.Occupation.Feasible ON\n", Outcome::accepted},
    };
    for (const auto& c : cases) {
        // With a work folder for each case, the checks on the output tree cannot be met by what
        // another case filed. The folder is created first because the worker's settings name it.
        const fs::path work = folder / "work" / c.name;
        fs::create_directories(work);
        // Rejected crystals are written only when Output.Infeasible.Crystal.Data is ON, and the
        // copy is what sets a rejection apart on disk from a failure.
        ExtractCrystals worker(0);
        worker.initialize(System::IO::StreamReader(
            "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\nCif.Database.Folder.Path \"" + (folder / "cif").string() +
            "\"\nWork.Folder.Path \"" + work.string() + "\"\nOutput.Infeasible.Crystal.Data ON\n" +
            "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nC Metal\nA Halogen\n" +
            "&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\nSpace.Group.Precision 0.1\n" + c.analysis));
        // A failure is raised while the file is read, before there is a verdict to return, so the
        // exception is checked in place of the result.
        if (c.outcome == Outcome::failed) {
            EXPECT_THROW(worker.extractCrystal(c.cif), System::ExceptionServices::InvalidOperationException) << c.name;
        } else {
            EXPECT_EQ(worker.extractCrystal(c.cif), c.outcome == Outcome::accepted) << c.name;
        }
        // Every site counted with its multiplicity: 4 Na and 4 Cl in both files.
        const fs::path copy = work / "ExtractedCrystals" / "Na_Cl" / "Na_1_Cl_1" / c.cif.filename();
        EXPECT_EQ(fs::is_regular_file(copy), c.outcome == Outcome::rejected) << c.name;
        // Together with the copy this covers each outcome: an accepted crystal has just the space
        // group folder, a rejected one just the copy, a failed one neither.
        EXPECT_EQ(fs::is_directory(work / "ExtractedCrystals" / "Optima" / "SpaceGroup-225"),
                  c.outcome == Outcome::accepted)
            << c.name;
    }
}

}  // namespace
