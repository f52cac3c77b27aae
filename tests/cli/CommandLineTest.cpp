// End-to-end runs of the built program: standard output, standard error and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/ProgramRunTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using TavrinTest::banner;
using TavrinTest::RunResult;

std::string failureReport(const std::string& text) { return "Exception: " + text + "\nTerminate this program.\n\n"; }

// A prediction run with the test's parameter file reads its settings and stops at the missing step budget.
std::string predictionSettingsReport() {
    return failureReport(
        "class System::IO::InvalidFileException\n"
        "Class name : class RavidurirazoDozeridOvireravu::Design::StructuralOptimizationOptions\n"
        "Method name: initialize\n"
        "Message    : Could not read Maximum.Number.of.Structural.Optimization.Steps.\n");
}

class CommandLine : public TavrinTest::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        fs::create_directories(root / "work");
        parameterFile = root / "parameters.txt";
        std::ofstream(parameterFile) << "&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\n"
                                     << "Work.Folder.Path \"" << (root / "work").string() << "\"\n";
    }

    // A run that ends with the top-level report: banner, report, final line, status 1.
    void expectFailure(const std::vector<std::string>& arguments, const std::string& report) const {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const RunResult result = run(arguments);
        EXPECT_EQ(result.standardOutput, banner() + "MPI 0: Finalize\n");
        EXPECT_EQ(result.standardError, report);
        EXPECT_EQ(result.exitStatus, 1);
    }

    fs::path parameterFile;
};

TEST_F(CommandLine, ModeMustBeExactlyOneOfTheThreeFlags) {
    const std::string report = failureReport("Could not identify the execution mode.");
    const std::string file = parameterFile.string();
    expectFailure({}, report);
    expectFailure({"-i", file}, report);
    expectFailure({"--crystal=Extraction", "-i", file}, report);
    expectFailure({"crystal=extraction", "-i", file}, report);
    // Two modes are refused before the path is looked at.
    expectFailure({"--crystal=extraction", "--crystal=prediction", "-i", "relative.txt"}, report);
    expectFailure({"--crystal=appraisal", "--crystal=extraction", "--crystal=prediction", "-i", file}, report);
}

TEST_F(CommandLine, InputPathMustBeAbsolute) {
    expectFailure({"--crystal=extraction", "-i", "relative/parameters.txt"},
                  failureReport("The path of \"relative/parameters.txt\" is not an absolute path."));
    // The relative name exists in the working folder but is still refused.
    expectFailure({"--crystal=extraction", "-i", "parameters.txt"},
                  failureReport("The path of \"parameters.txt\" is not an absolute path."));
}

TEST_F(CommandLine, MissingOrFlagShapedInputValueGivesAnEmptyPath) {
    const std::string report = failureReport("The path of \"\" is not an absolute path.");
    expectFailure({"--crystal=extraction"}, report);
    expectFailure({"--crystal=extraction", "-i"}, report);
    expectFailure({"-i", "--crystal=extraction"}, report);
    expectFailure({"--crystal=prediction", "-i", "--std=disabled", parameterFile.string()}, report);
    expectFailure({"--crystal=prediction", "-i", "-production-folder-name", "run"}, report);
}

TEST_F(CommandLine, InputPathMustNameAnExistingRegularFile) {
    const std::string missing = (root / "missing.txt").string();
    expectFailure({"--crystal=appraisal", "-i", missing},
                  failureReport("Could not find the file of \"" + missing + "\"."));
    const std::string directory = (root / "work").string();
    expectFailure({"--crystal=extraction", "-i", directory},
                  failureReport("Could not find the file of \"" + directory + "\"."));
    // Only the value after the first "-i" counts.
    expectFailure({"--crystal=prediction", "-i", missing, "-i", parameterFile.string()},
                  failureReport("Could not find the file of \"" + missing + "\"."));
    // A named pipe is named as what it is, and never waited on.
    const std::string pipe = (root / "parameters.fifo").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    expectFailure({"--crystal=extraction", "-i", pipe},
                  failureReport("Could not find the file of \"" + pipe + "\" (it is a named pipe, not a regular file)."));
}

TEST_F(CommandLine, UnreadableStatusEndsWithTheFileSystemError) {
    // A symbolic link to itself: the status query of a path through it fails (too many levels of links) for
    // every user, the superuser included, whom no permission would stop.
    const fs::path loop = root / "loop";
    fs::create_symlink(loop, loop);
    const RunResult result = run({"--crystal=extraction", "-i", (loop / "parameters.txt").string()});
    EXPECT_EQ(result.standardOutput, banner() + "MPI 0: Finalize\n");
    EXPECT_EQ(result.standardError.rfind("Exception: ", 0), 0u);
    EXPECT_NE(result.standardError.find("status"), std::string::npos);
    EXPECT_EQ(result.exitStatus, 1);
}

TEST_F(CommandLine, ValidatedRunReachesTheServiceOfItsMode) {
    const std::string file = parameterFile.string();
    // The appraisal service runs and stops at its own settings: this file has no CIF folder.
    expectFailure({"--crystal=appraisal", "-i", file},
                  failureReport("class System::IO::InvalidFileException\n"
                                "Class name : class RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal::"
                                "CrystalAppraiser::AppraiseCrystals\n"
                                "Method name: initialize\n"
                                "Message    : Could not find the folder of Cif.Database.Folder.Path.\n"));
    // The extraction service runs and stops at its own settings: this file has no CIF folder.
    const std::string extractionReport = failureReport(
        "class System::IO::InvalidFileException\n"
        "Class name : class RavidurirazoDozeridOvireravu::ApplicationServices::Extraction::CrystalExtractor::"
        "ExtractCrystals\n"
        "Method name: initialize\n"
        "Message    : Could not find the folder of Cif.Database.Folder.Path.\n");
    expectFailure({"--crystal=extraction", "--crystal=extraction", "-i", file}, extractionReport);
    expectFailure({"unrelated", "--crystal=prediction", "-i", file, "--std=disabled"}, predictionSettingsReport());
    // Prediction-only flags are ignored by the other modes, even with a value that prediction refuses.
    expectFailure({"--crystal=extraction", "-i", file, "-production-folder-name", "../.."}, extractionReport);
}

TEST_F(CommandLine, ProductionFolderNameMustBeOnePlainFolderName) {
    const std::string file = parameterFile.string();
    for (const std::string name : {"..", ".", "a/b", "/tmp", "../work", "name with blank", "a\\b", "ü"}) {
        expectFailure({"--crystal=prediction", "-i", file, "-production-folder-name", name},
                      failureReport("The production folder name of \"" + name +
                                    "\" is invalid: give one folder name made of letters, digits, \"-\", \"_\", "
                                    "\".\", \"+\" and \":\" (not \".\" or \"..\")."));
    }
    // Accepted names, and a flag-shaped value that leaves the name empty, reach the service.
    for (const std::string name : {"Run_1", "a.b+c:d-e", "...", "-production"}) {
        expectFailure({"--crystal=prediction", "-i", file, "-production-folder-name", name},
                      predictionSettingsReport());
    }
    // A refused settings file ends the run before any production folder is made.
    EXPECT_TRUE(fs::is_empty(root / "work" / "Factory"));
}

// The parameter file is not read from a folder that every user may write; a sticky one is trusted.
TEST_F(CommandLine, ParameterFileInAFolderThatEveryUserMayWriteIsNotRead) {
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    fs::copy_file(parameterFile, shared / "parameters.txt");
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::vector<std::string> arguments{"--crystal=prediction", "-i", (shared / "parameters.txt").string()};
    const RunResult refused = run(arguments);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.standardError.find("Message    : The folder \"" + shared.generic_string() +
                                         "\" may be written by every user (mode 0777)"),
              std::string::npos)
        << refused.standardError;
    EXPECT_TRUE(fs::is_empty(root / "work"));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    expectFailure(arguments, predictionSettingsReport());
}

}  // namespace
