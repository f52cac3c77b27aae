// End-to-end extraction runs of the built program over a folder of real CIF files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "System/IO/StagedPublication.hpp"
#include "cli/ProgramRunTestSupport.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path dataFolder = TAVRIN_TEST_DATA_DIR;

using TavrinTest::RunResult;

std::set<std::string> subfolderNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_directory()) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

// The classification of a tree without its numbering: per space-group folder, the sorted material lists of its
// types. Every type folder must hold its fingerprint and every material folder its three files.
std::multiset<std::string> describeTree(const fs::path& optima) {
    std::multiset<std::string> types;
    for (const std::string& classFolder : subfolderNames(optima)) {
        for (const std::string& typeFolder : subfolderNames(optima / classFolder)) {
            const fs::path type = optima / classFolder / typeFolder;
            EXPECT_TRUE(fs::is_regular_file(type / "fingerprint.txt")) << type;
            std::string text = classFolder + ":";
            for (const std::string& material : subfolderNames(type)) {
                EXPECT_TRUE(fs::is_regular_file(type / material / "detailedFingerprint.txt")) << material;
                EXPECT_TRUE(fs::is_regular_file(type / material / "conventionalStructure.cif")) << material;
                // The source CIF copy is the third file.
                EXPECT_EQ(std::distance(fs::directory_iterator(type / material), fs::directory_iterator()), 3)
                    << material;
                text += " " + material;
            }
            types.insert(text);
        }
    }
    return types;
}

std::string report(int analysed, int optimal, int types, int materials, int exceptions) {
    return "The number of analyzed cif files     : " + std::to_string(analysed) + "\n" +
           "The number of optimal cif files      : " + std::to_string(optimal) + "\n" +
           "The number of crystal structure types: " + std::to_string(types) + "\n" +
           "The number of crystalline materials  : " + std::to_string(materials) + "\n" +
           "The number of exception structure    : " + std::to_string(exceptions) + "\n";
}

class ExtractionRun : public TavrinTest::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        const fs::path cif = root / "cif";
        fs::create_directories(cif / "sub");
        fs::create_directories(cif / "more");
        const fs::path real = dataFolder / "cif";
        fs::copy_file(real / "libavogadro-data_NaCl-Halite.cif", cif / "libavogadro-data_NaCl-Halite.cif");
        fs::copy_file(real / "libavogadro-data_NaCl-Halite.cif", cif / "sub" / "halite-copy.cif");
        fs::copy_file(dataFolder / "structure-types" / "MgO-periclase.cif", cif / "MgO-periclase.cif");
        fs::copy_file(real / "libavogadro-data_TiO2-Rutile.cif", cif / "libavogadro-data_TiO2-Rutile.cif");
        fs::copy_file(dataFolder / "structure-types" / "MgF2-sellaite.cif", cif / "sub" / "MgF2-sellaite.cif");
        fs::copy_file(real / "libavogadro-data_Al2O3-Corundum.cif",
                      cif / "more" / "libavogadro-data_Al2O3-Corundum.cif");
        // Rejected by the definitions: C4+ is neither a metal nor a chalcogen or halogen.
        fs::copy_file(real / "libavogadro-data_CaCO3-Calcite.cif", cif / "more" / "libavogadro-data_CaCO3-Calcite.cif");
        // Read and failing, then not listed at all.
        std::ofstream(cif / "broken.cif") << "data_broken\n_cell_length_a 4.0\n";
        fs::copy_file(real / "libavogadro-data_TiO2-Anatase.cif", cif / "more" / "ANATASE.CIF");
        fs::copy_file(real / "libavogadro-data_TiO2-Anatase.cif", cif / "more" / "anatase copy.cif");
    }
    // Writes the parameter file of a run into the given work folder.
    fs::path writeParameters(const fs::path& work, int threads) const {
        fs::create_directories(work);
        const fs::path path = root / ("parameters-" + std::to_string(threads) + ".txt");
        std::ofstream(path) << "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\n"
                            << "Maximum.Number.of.Total.Threading " << threads << "\n"
                            << "Cif.Database.Folder.Path \"" << (root / "cif").string() << "\"\n"
                            << "Work.Folder.Path \"" << work.string() << "\"\n"
                            << "Output.Infeasible.Crystal.Data ON\n\n"
                            << "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\n"
                            << "C Metal\n"
                            << "A Chalcogen Halogen\n\n"
                            << "&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\n"
                            << "Space.Group.Precision 0.1\n";
        return path;
    }

    RunResult run(const fs::path& parameters) const {
        return ProgramRun::run({"--crystal=extraction", "-i", parameters.string()});
    }
    template <typename Prepare>
    RunResult runFrom(const fs::path& parameters, const Prepare& prepare) const {
        return ProgramRun::runFrom({"--crystal=extraction", "-i", parameters.string()}, prepare);
    }

    // Checks what every run over the folder shows: the error of the broken file, the report, the final line.
    void expectRun(const RunResult& result, const fs::path& work) const {
        const std::string expected = report(8, 6, 3, 5, 1);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError, "");
        const std::string& out = result.standardOutput;
        EXPECT_NE(out.find((root / "cif" / "broken.cif").generic_string() +
                           "\nclass System::ExceptionServices::ArgumentOutOfRangeException\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(expected + "\nMPI 0: Finalize\n"), std::string::npos) << out;
        EXPECT_EQ(out.size() - out.rfind("MPI 0: Finalize\n"), std::string("MPI 0: Finalize\n").size());
        EXPECT_EQ(readFile(work / "ExtractedCrystals" / "resultReport.txt"), expected + "\n");
        // The rejected crystal is copied under its chemical system and composition.
        EXPECT_TRUE(fs::is_regular_file(work / "ExtractedCrystals" / "C_O_Ca" / "C_1_O_3_Ca_1" /
                                        "libavogadro-data_CaCO3-Calcite.cif"));
    }
};

TEST_F(ExtractionRun, OneAndFourThreadsFileTheSameTypesAndASecondRunAddsNothing) {
    const std::multiset<std::string> expectedTree{
        "SpaceGroup-136: F_2_Mg_1 O_2_Ti_1",
        "SpaceGroup-167: O_3_Al_2",
        "SpaceGroup-225: Na_1_Cl_1 O_1_Mg_1",
    };

    const fs::path single = root / "work-1";
    RunResult result = run(writeParameters(single, 1));
    expectRun(result, single);
    EXPECT_EQ(describeTree(single / "ExtractedCrystals" / "Optima"), expectedTree);

    const fs::path parallel = root / "work-4";
    const fs::path parameters = writeParameters(parallel, 4);
    result = run(parameters);
    expectRun(result, parallel);
    EXPECT_EQ(describeTree(parallel / "ExtractedCrystals" / "Optima"), expectedTree);

    // The same folder again: the types are found, nothing is duplicated, the counts stay.
    result = run(parameters);
    expectRun(result, parallel);
    EXPECT_EQ(describeTree(parallel / "ExtractedCrystals" / "Optima"), expectedTree);
    for (const char* group : {"SpaceGroup-136", "SpaceGroup-167", "SpaceGroup-225"}) {
        EXPECT_EQ(subfolderNames(parallel / "ExtractedCrystals" / "Optima" / group), std::set<std::string>{"Type-1"});
    }
    EXPECT_EQ(subfolderNames(parallel / "ExtractedCrystals"), (std::set<std::string>{"C_O_Ca", "Optima"}));
}

TEST_F(ExtractionRun, WorkFolderInsideTheCifFolderIsNotReadBack) {
    const fs::path work = root / "cif" / "work";
    const fs::path parameters = writeParameters(work, 3);
    // The second run would find the CIF copies of the first under "ExtractedCrystals" if it listed them.
    for (int i = 0; i < 2; ++i) {
        const RunResult result = run(parameters);
        expectRun(result, work);
    }
}

// A result tree that cannot take the accepted crystals (its "Optima" is a file): every file is still handled
// and reported, the report is written, and the run ends with status 1 naming the unwritten results.
TEST_F(ExtractionRun, UnwrittenResultsEndTheRunWithStatusOne) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 2);
    fs::create_directories(work / "ExtractedCrystals");
    std::ofstream(work / "ExtractedCrystals" / "Optima") << "not a folder\n";

    const RunResult result = run(parameters);
    EXPECT_EQ(result.exitStatus, 1);
    const std::string expected = report(8, 0, 0, 0, 7);
    EXPECT_NE(result.standardOutput.find(expected + "\nMPI 0: Finalize\n"), std::string::npos) << result.standardOutput;
    EXPECT_EQ(readFile(work / "ExtractedCrystals" / "resultReport.txt"), expected + "\n");
    // The file's path, then the failure of the folder that could not be made.
    const std::string rutile = (root / "cif" / "libavogadro-data_TiO2-Rutile.cif").generic_string() + "\n";
    const auto reported = result.standardOutput.find(rutile);
    ASSERT_NE(reported, std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.substr(reported + rutile.size()).find("ExtractedCrystals/Optima"),
              std::string::npos)
        << result.standardOutput;
    EXPECT_NE(
        result.standardError.find("Method name: extractCrystals\nMessage    : Could not write the results of 6 of "
                                  "8 cif files; each is reported above with its path.\n"),
        std::string::npos)
        << result.standardError;
    // The rejected crystal's copy went elsewhere and was written.
    EXPECT_TRUE(fs::is_regular_file(work / "ExtractedCrystals" / "C_O_Ca" / "C_1_O_3_Ca_1" /
                                    "libavogadro-data_CaCO3-Calcite.cif"));
}

// With a limit on processes that lets one of three worker threads start, the main thread does the others' share:
// every file is handled and filed, the report is written, and the run ends with status 1 naming the shortfall.
TEST_F(ExtractionRun, AWorkerThreadThatCannotStartLeavesNoFileUndone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the run is made as another user, whom root makes";
    }
    constexpr uid_t otherUser = 65534;
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 3);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), otherUser, otherUser), 0);
    }
    ASSERT_EQ(::chown(root.c_str(), otherUser, otherUser), 0);
    // The helper that starts the program, the program and one worker thread.
    const rlim_t tasks = static_cast<rlim_t>(TavrinTest::countTasksOf(otherUser) + 3);
    const RunResult result = runFrom(parameters, [tasks] {
        const rlimit limit{tasks, tasks};
        return ::setgroups(0, nullptr) == 0 && ::setgid(otherUser) == 0 && ::setuid(otherUser) == 0 &&
               ::setrlimit(RLIMIT_NPROC, &limit) == 0;
    });
    ASSERT_NE(result.exitStatus, 77) << "could not become another user";
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_NE(result.standardOutput.find(report(8, 6, 3, 5, 1)), std::string::npos) << result.standardOutput;
    // One thread starts (none where a sanitizer's own thread takes the place).
    EXPECT_NE(result.standardError.find("Maximum.Number.of.Total.Threading asks for 3 threads, but only "),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find(" could be started (Resource temporarily unavailable); the main thread did the "
                                        "work of the others."),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(describeTree(work / "ExtractedCrystals" / "Optima"),
              (std::multiset<std::string>{"SpaceGroup-136: F_2_Mg_1 O_2_Ti_1", "SpaceGroup-167: O_3_Al_2",
                                          "SpaceGroup-225: Na_1_Cl_1 O_1_Mg_1"}));
}

// A report of an earlier run is replaced by one of this run's own: neither the mode nor the owner of the file it
// replaces is taken over, so an earlier report that every user could write does not make this one so.
TEST_F(ExtractionRun, TheReportIsTheRunsOwnWhateverItReplaces) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 1);
    const fs::path reportFile = work / "ExtractedCrystals" / "resultReport.txt";
    fs::create_directories(reportFile.parent_path());
    std::ofstream(reportFile) << "an earlier report\n";
    ASSERT_EQ(::chmod(reportFile.c_str(), 0666), 0);
    const bool otherOwner = ::geteuid() == 0 && ::chown(reportFile.c_str(), 65534, 65534) == 0;
    const mode_t umask = ::umask(022);
    ::umask(umask);
    expectRun(run(parameters), work);
    struct stat status {};
    ASSERT_EQ(::stat(reportFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0664 & ~umask);
    EXPECT_EQ(status.st_uid, ::geteuid()) << (otherOwner ? "over another user's report" : "");
}

// Under a file-size limit set as a shell sets it, a write past the limit fails like any other: it is reported
// with the result's own path and the reason, counted, and leaves nothing half-written; the run ends with status 1.
TEST_F(ExtractionRun, WritesPastAFileSizeLimitAreReportedAndCounted) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 2);
    // Every CIF file of the fixture is larger than this, the report and the fingerprints are not: no accepted
    // crystal can be filed and no rejected one copied.
    const RunResult result = ProgramRun::run({"--crystal=extraction", "-i", parameters.string()}, 1000);
    EXPECT_EQ(result.exitStatus, 1) << result.standardOutput << result.standardError;
    // Standard output, under the same limit, holds the first reports only.
    EXPECT_NE(result.standardOutput.find(": File too large ["), std::string::npos) << result.standardOutput;
    EXPECT_EQ(result.standardOutput.find(".incomplete"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardError.find("Message    : Could not write the results of 7 of 8 cif files; each is "
                                        "reported above with its path.\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(readFile(work / "ExtractedCrystals" / "resultReport.txt"), report(8, 0, 0, 0, 8) + "\n");
    // Nothing is left under a staging name, and no file that was written is cut off.
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        EXPECT_EQ(entry.path().filename().string().find(".incomplete"), std::string::npos) << entry.path();
        if (entry.path().extension() == ".cif") {
            EXPECT_NE(readFile(entry.path()).find("_atom_site_occupancy"), std::string::npos) << entry.path();
        }
    }
}

// Standard output is written too: when it goes to a file that cannot take all of it, the reports that it lacks
// make the run a failure, even though every result was written.
TEST_F(ExtractionRun, StandardOutputCutOffByAFileSizeLimitEndsTheRunWithStatusOne) {
    fs::remove_all(root / "cif");
    fs::create_directories(root / "cif");
    for (int i = 0; i < 30; ++i) {
        std::ofstream(root / "cif" / ("broken-" + std::to_string(i) + ".cif")) << "data_broken\n_cell_length_a 4.0\n";
    }
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 1);
    // The report of each broken file takes some 200 bytes of standard output, the result report 250 bytes.
    const RunResult result = ProgramRun::run({"--crystal=extraction", "-i", parameters.string()}, 2000);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput.size(), 2000u);
    EXPECT_EQ(readFile(work / "ExtractedCrystals" / "resultReport.txt"), report(30, 0, 0, 0, 30) + "\n");
    EXPECT_EQ(result.standardError,
              "Exception: Standard output could not be written completely; reports of this run "
              "are missing from it.\nTerminate this program.\n\n");
}

// With "ExtractedCrystals" read-only neither the results nor the report can be written: standard error names the
// report's own file, not its hidden staging file, with the reason, and ends with the count of unwritten results.
TEST_F(ExtractionRun, ReadOnlyResultTreeNamesTheReportAndCountsTheUnwrittenResults) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 2);
    const fs::path extracted = work / "ExtractedCrystals";
    fs::create_directories(extracted);
    fs::permissions(extracted, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto runReadOnly = [&] {
        return runFrom(parameters, [] {
            // Root writes into any folder unless its program runs without the power to override permissions.
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            return true;
        });
    };
    RunResult result = runReadOnly();
    if (fs::exists(extracted / "Optima")) {
        GTEST_SKIP() << "this process writes into read-only folders";
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find(report(8, 0, 0, 0, 8)), std::string::npos) << result.standardOutput;
    const std::string named = "Method name: writeResultReport\nMessage    : Could not write the file of \"" +
                              (extracted / "resultReport.txt").generic_string() + "\" (Permission denied).\n";
    const std::string counted = "Method name: extractCrystals\nMessage    : Could not write the results of 7 of 8 "
                                "cif files; each is reported above with its path.\n\nTerminate this program.\n\n";
    EXPECT_NE(result.standardError.find(named), std::string::npos) << result.standardError;
    EXPECT_TRUE(result.standardError.ends_with(counted)) << result.standardError;
    EXPECT_EQ(result.standardError.find(".incomplete"), std::string::npos) << result.standardError;

    // With no file to file, the report's failure ends the run by itself.
    fs::rename(root / "cif", root / "all");
    fs::create_directory(root / "cif");
    result = runReadOnly();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.standardError.ends_with(named + "\nTerminate this program.\n\n")) << result.standardError;
    fs::permissions(extracted, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(fs::directory_iterator(extracted), fs::directory_iterator());
}

// A killed run leaves its staging folders; the next run into the same work folder removes them.
TEST_F(ExtractionRun, RunRemovesTheStagingFoldersOfAKilledRun) {
    const pid_t killed = ::fork();
    if (killed == 0) {
        ::_exit(0);
    }
    ASSERT_GT(killed, 0);
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 1);
    const fs::path leftover = work / "ExtractedCrystals" / (".incomplete-" + std::to_string(killed) + "-4");
    fs::create_directories(leftover);
    std::ofstream(leftover / "detailedFingerprint.txt") << "half made\n";
    // A name of that form that holds a named pipe goes too.
    const fs::path pipe = work / "ExtractedCrystals" / (".Type-1.incomplete-" + std::to_string(killed) + "-5");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

    expectRun(run(parameters), work);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(fs::symlink_status(pipe)));
}

// A result tree's name that holds something other than a folder is named with what it is, before anything is read.
TEST_F(ExtractionRun, AResultTreeNameHoldingAnotherObjectIsNamed) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 1);
    ASSERT_EQ(::mkfifo((work / "ExtractedCrystals").c_str(), 0644), 0);
    const RunResult result = run(parameters);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("Message    : Could not use \"" + (work / "ExtractedCrystals").generic_string() +
                                        "\" as a folder (it is a named pipe, not a folder).\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(result.standardOutput.find(".cif"), std::string::npos) << result.standardOutput;
}

// A run in another pid namespace (a container sharing the work folder) cannot see this process: it leaves the
// staging folder of this live process alone.
TEST_F(ExtractionRun, RunInAnotherPidNamespaceLeavesTheStagingsOfThisOneAlone) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 1);
    fs::remove_all(root / "cif");
    fs::create_directories(root / "cif");
    fs::create_directories(work / "ExtractedCrystals");
    const fs::path live = System::IO::StagedPublication::createStagingFolder(work / "ExtractedCrystals" / "Optima");
    std::ofstream(live / "fingerprint.txt") << "being written\n";

    const RunResult result = runFrom(
        parameters, [] { return ::unshare(CLONE_NEWPID) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0; });
    if (result.exitStatus == 77) {
        GTEST_SKIP() << "no new pid namespace can be made here";
    }
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(fs::is_regular_file(work / "ExtractedCrystals" / "resultReport.txt"));
    EXPECT_EQ(readFile(live / "fingerprint.txt"), "being written\n");
}

// A container's program is often pid 1, and pid-namespace numbers are reused: a killed run leaves stagings under
// the names that the next such run builds again, and its sweep keeps them as its own. The run passes them over,
// writes all its results and removes none of them. Here the run is the second process of a new pid namespace,
// whose first one plants the names of the run's process id and namespace.
TEST_F(ExtractionRun, StagingNamesLeftUnderTheRunsOwnProcessIdArePassedOver) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 1);
    const fs::path extracted = work / "ExtractedCrystals";
    fs::create_directories(extracted);
    const RunResult result = runFrom(parameters, [&extracted] {
        if (::unshare(CLONE_NEWPID) != 0) {
            return false;
        }
        const pid_t first = ::fork();
        if (first != 0) {
            int status = 0;
            ::_exit(first > 0 && ::waitpid(first, &status, 0) == first && WIFEXITED(status) ? WEXITSTATUS(status) : 77);
        }
        struct stat pidNamespace {};
        char host[256] = {};
        if (::getpid() != 1 || ::stat("/proc/self/ns/pid", &pidNamespace) != 0 || ::gethostname(host, 255) != 0) {
            return false;
        }
        const std::string identity =
            System::IO::StagedPublication::toHostName(host) + "-" + std::to_string(pidNamespace.st_ino);
        for (int n = 0; n < 1000; ++n) {
            const std::string suffix = ".incomplete-2-" + std::to_string(n) + "@" + identity;
            std::ofstream(extracted / (".resultReport.txt" + suffix)) << "planted";
            fs::create_directory(extracted / (".Optima" + suffix));
        }
        return true;
    });
    if (result.exitStatus == 77) {
        GTEST_SKIP() << "no new pid namespace can be made here";
    }
    expectRun(result, work);
    std::size_t planted = 0;
    for (const auto& entry : fs::directory_iterator(extracted)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".incomplete-2-") != std::string::npos) {
            ++planted;
            EXPECT_EQ(entry.is_directory() ? "" : readFile(entry.path()), name.starts_with(".Optima") ? "" : "planted");
        }
    }
    EXPECT_EQ(planted, 2000u);
}

// Every name that a file system takes for a CIF file is filed by extraction and rewritten by appraisal, whatever
// the host name that the staging names carry: this host's, the longest one, and one of non-ASCII bytes.
TEST_F(ExtractionRun, LongFileNamesAreFiledUnderAnyHostName) {
    std::string accented;
    for (int i = 0; i < 32; ++i) {
        accented += "\xC3\xA9";  // é
    }
    const std::string name = std::string(246, 'h') + ".cif";
    for (const std::string& host : {std::string(), std::string(63, 'n'), accented}) {
        SCOPED_TRACE(host.size());
        fs::remove_all(root / "cif");
        fs::create_directories(root / "cif");
        fs::copy_file(dataFolder / "cif" / "libavogadro-data_NaCl-Halite.cif", root / "cif" / name);
        const fs::path work = root / "work";
        fs::remove_all(work);
        const fs::path extraction = writeParameters(work, 1);
        const fs::path appraisal = root / "appraisal.txt";
        std::ofstream(appraisal) << "&CRYSTAL_APPRAISAL_COMPUTER_SETTINGS\nCif.Database.Folder.Path \""
                                 << (root / "cif").string() << "\"\n&CHEMICAL_ELEMENT_REPLACEMENT\nNa K\n";
        const auto underHost = [&host] {
            return host.empty() || (::unshare(CLONE_NEWUTS) == 0 && ::sethostname(host.data(), host.size()) == 0);
        };
        RunResult result = runFrom(extraction, underHost);
        if (result.exitStatus == 77) {
            GTEST_SKIP() << "no host name can be set here";
        }
        EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
        const fs::path material = work / "ExtractedCrystals" / "Optima" / "SpaceGroup-225" / "Type-1" / "Na_1_Cl_1";
        EXPECT_TRUE(fs::is_regular_file(material / name)) << result.standardOutput;

        result = ProgramRun::runFrom({"--crystal=appraisal", "-i", appraisal.string()}, underHost);
        EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
        EXPECT_NE(readFile(root / "cif" / name).find("'Cl4 K4'"), std::string::npos);
        EXPECT_EQ(subfolderNames(root / "cif"), std::set<std::string>{});
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "cif"), fs::directory_iterator()), 1);
    }
}

// A run that cannot read its pid namespace (no /proc, as in some containers) cannot tell its own stagings from
// those of a process in another container of the same host name: it removes none, and still files its results.
TEST_F(ExtractionRun, RunWithoutItsPidNamespaceSweepsNoStaging) {
    if (TavrinTest::sanitized) {
        GTEST_SKIP() << "the sanitizers' leak check needs /proc";
    }
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 2);
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // Named as a process of the host "delta" whose pid namespace could not be read would once have named it.
    const fs::path other = work / "ExtractedCrystals" / (".Optima.incomplete-" + std::to_string(gone) + "-0@delta-0");
    fs::create_directories(other);
    std::ofstream(other / "fingerprint.txt") << "being written\n";

    const RunResult result = runFrom(parameters, [] {
        return ::unshare(CLONE_NEWNS | CLONE_NEWUTS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::umount2("/proc", MNT_DETACH) == 0 && ::sethostname("delta", 5) == 0 &&
               ::access("/proc/self/ns/pid", F_OK) != 0;
    });
    if (result.exitStatus == 77) {
        GTEST_SKIP() << "no mount namespace without /proc can be made here";
    }
    expectRun(result, work);
    EXPECT_EQ(readFile(other / "fingerprint.txt"), "being written\n");
}

// A file that cannot be processed for want of memory makes the run a failure: it is reported with its path, counted
// on standard error, and the status is 1; the other files are filed. The file here is 60 MB of zero bytes, which
// the reader takes in whole, under a limit of the address space that the small crystals fit in.
TEST_F(ExtractionRun, FilesThatRunOutOfMemoryEndTheRunWithStatusOne) {
    if (TavrinTest::sanitized) {
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
    }
    fs::remove_all(root / "cif");
    fs::create_directories(root / "cif");
    fs::copy_file(dataFolder / "cif" / "libavogadro-data_NaCl-Halite.cif", root / "cif" / "halite.cif");
    std::ofstream(root / "cif" / "huge.cif").close();
    fs::resize_file(root / "cif" / "huge.cif", 60u << 20);
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 1);

    const RunResult result = ProgramRun::run({"--crystal=extraction", "-i", parameters.string()}, 0, 100u << 20);
    EXPECT_EQ(result.exitStatus, 1);
    const std::string huge = (root / "cif" / "huge.cif").generic_string();
    EXPECT_NE(result.standardOutput.find(huge + "\nclass System::ExceptionServices::OutOfMemoryException\n"),
              std::string::npos)
        << result.standardOutput;
    EXPECT_NE(result.standardOutput.find(report(2, 1, 1, 1, 1)), std::string::npos) << result.standardOutput;
    EXPECT_TRUE(result.standardError.ends_with(
        "Method name: extractCrystals\nMessage    : Out of memory while building the results of 1 of 2 cif files, "
        "which were not processed; each is reported above with its path.\n\nTerminate this program.\n\n"))
        << result.standardError;
    EXPECT_TRUE(fs::is_directory(work / "ExtractedCrystals" / "Optima" / "SpaceGroup-225" / "Type-1" / "Na_1_Cl_1"));
}

TEST_F(ExtractionRun, SettingsErrorEndsTheRunBeforeAnyFileIsRead) {
    const fs::path parameters = root / "parameters.txt";
    std::ofstream(parameters) << "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\nWork.Folder.Path \"" << root.string()
                              << "\"\n";
    const RunResult result = run(parameters);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("Message    : Could not find the folder of Cif.Database.Folder.Path.\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(result.standardOutput.substr(result.standardOutput.size() - 16), "MPI 0: Finalize\n");
    EXPECT_FALSE(fs::exists(root / "ExtractedCrystals"));

    // A boundary ratio below 1 would fail every file: it ends the run before any is read.
    const fs::path work = root / "work";
    const fs::path ratio = writeParameters(work, 1);
    std::ofstream(ratio, std::ios::app) << "&VORONOI_PARAMETERS\nBoundary.Ratio.of.Chemical.Bond.Distance 0.9\n";
    const RunResult refused = run(ratio);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.standardError.find("Message    : Boundary.Ratio.of.Chemical.Bond.Distance of 0.9 is refused: the "
                                         "ratio must be more than 1, or every crystal would fail.\n"),
              std::string::npos)
        << refused.standardError;
    EXPECT_EQ(refused.standardOutput.find("cif"), std::string::npos) << refused.standardOutput;
    EXPECT_FALSE(fs::exists(work / "ExtractedCrystals"));
}

// Every object below the folder, a folder as "<folder>", with the content of each file.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> objects;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        objects[fs::relative(entry.path(), folder).generic_string()] =
            entry.is_directory() ? std::string("<folder>") : TavrinTest::readFile(entry.path());
    }
    return objects;
}

// A folder that every user may write, in the CIF tree, on the way to the work folder or inside a result tree that
// an earlier run left so, ends the run before anything is read or written, with the folder, its mode and the fix
// named; a sticky one is trusted.
TEST_F(ExtractionRun, FoldersThatEveryUserMayWriteAreRefusedBeforeAnythingIsWritten) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 2);
    ASSERT_EQ(run(parameters).exitStatus, 0);
    const auto before = treeOf(work);
    struct Case {
        const char* name;
        fs::path folder;
        mode_t mode;
        bool refused;
    };
    const Case cases[] = {
        {"a folder of the CIF tree", root / "cif" / "sub", 0777, true},
        {"the work folder", work, 0777, true},
        {"the folder above the work folder", root, 0757, true},
        {"a folder of the result tree", work / "ExtractedCrystals" / "Optima" / "SpaceGroup-225", 0777, true},
        {"the work folder, sticky", work, 01777, false},
    };
    for (const Case& c : cases) {
        struct stat original {};
        ASSERT_EQ(::stat(c.folder.c_str(), &original), 0);
        ASSERT_EQ(::chmod(c.folder.c_str(), c.mode), 0);
        const RunResult result = run(parameters);
        ASSERT_EQ(::chmod(c.folder.c_str(), original.st_mode & 07777), 0);
        if (!c.refused) {
            EXPECT_EQ(result.exitStatus, 0) << c.name << result.standardError;
            continue;
        }
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(c.mode));
        const std::string name = c.folder.generic_string();
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_NE(result.standardError.find("Message    : The folder \"" + name + "\" may be written by every user (mode " +
                                            mode + ") and has no sticky bit, so another user could change what this "
                                            "run reads or writes there: run \"chmod o-w " + name +
                                            "\", or \"chmod +t " + name + "\" where the folder must stay shared.\n"),
                  std::string::npos)
            << c.name << "\n" << result.standardError;
        EXPECT_EQ(result.standardOutput.find(".cif"), std::string::npos) << c.name << result.standardOutput;
        EXPECT_EQ(treeOf(work), before) << c.name;
    }
}

// Folders and files that a run makes under umask 000 are writable by their group, never by every user: the next
// run trusts them, and no other user can rewrite a fingerprint that decides how it files a crystal.
TEST_F(ExtractionRun, FoldersAndFilesMadeUnderUmaskZeroAreTrustedByTheNextRun) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 2);
    const RunResult first = runFrom(parameters, [] {
        ::umask(0);
        return true;
    });
    EXPECT_EQ(first.exitStatus, 0) << first.standardError;
    std::size_t folders = 0;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(work / "ExtractedCrystals")) {
        if (entry.is_directory()) {
            ++folders;
            EXPECT_EQ(entry.status().permissions(), fs::perms(0775)) << entry.path();
        } else if (entry.path().extension() == ".txt" || entry.path().filename() == "conventionalStructure.cif") {
            ++files;
            EXPECT_EQ(entry.status().permissions(), fs::perms(0664)) << entry.path();
        }
    }
    EXPECT_GT(folders, 10u);
    EXPECT_GT(files, 10u);
    const RunResult second = run(parameters);
    EXPECT_EQ(second.exitStatus, 0) << second.standardError;
}

// Every path below the folder, links not followed, with a file's content.
std::map<std::string, std::string> treeWithContents(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = fs::relative(entry->path(), folder).generic_string();
        tree[name] = entry->is_symlink()        ? "-> " + fs::read_symlink(entry->path()).string()
                     : entry->is_regular_file() ? TavrinTest::readFile(entry->path())
                                                : "<folder>";
    }
    return tree;
}

constexpr uid_t otherUser = 65534;

// In a sticky folder that every user may write, another user's entry on the way to the work folder or at the name
// of the result tree is refused before anything is written, whatever fs.protected_symlinks says: a link of theirs
// into a folder that only root may read, or an ordinary folder of theirs, which they may empty and refill at will.
TEST_F(ExtractionRun, AnotherUsersEntryInASharedStickyFolderIsRefusedBeforeAnythingIsWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    const fs::path secret = root / "private";
    fs::create_directories(secret / "ExtractedCrystals");
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    std::ofstream(secret / "ExtractedCrystals" / "resultReport.txt") << "root's own report\n";
    const auto shared = [&](const std::string& name) {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        EXPECT_EQ(::chmod(folder.c_str(), 01777), 0);
        return folder;
    };
    struct Case {
        const char* name;
        fs::path work;
        fs::path entry;   // made by the other user
        fs::path target;  // where the entry leads, when it is a link
        const char* kind;
    };
    const Case cases[] = {
        {"a link at the result tree's name", shared("one"), root / "one" / "ExtractedCrystals",
         secret / "ExtractedCrystals", "a symbolic link"},
        {"a folder at the result tree's name", shared("two"), root / "two" / "ExtractedCrystals", {}, "a folder"},
        {"a link at the work folder's own name", shared("three") / "work", root / "three" / "work", secret,
         "a symbolic link"},
    };
    for (const Case& c : cases) {
        if (c.target.empty()) {
            fs::create_directory(c.entry);
        } else {
            fs::create_directory_symlink(c.target, c.entry);
        }
        ASSERT_EQ(::lchown(c.entry.c_str(), otherUser, otherUser), 0);
        const fs::path parameters = writeParameters(c.work, 1);
        const auto before = treeWithContents(root / "private");
        const auto sharedBefore = treeWithContents(c.entry.parent_path());
        const RunResult result = run(parameters);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_NE(result.standardError.find("Message    : The entry \"" + c.entry.generic_string() + "\" (" + c.kind +
                                            ") belongs to another user ("),
                  std::string::npos)
            << c.name << "\n" << result.standardError;
        EXPECT_EQ(result.standardOutput.find(".cif"), std::string::npos) << c.name << result.standardOutput;
        EXPECT_TRUE(treeWithContents(root / "private") == before) << c.name;
        EXPECT_TRUE(treeWithContents(c.entry.parent_path()) == sharedBefore) << c.name;
    }
}

// Another user's link among the CIF files of a shared sticky folder is not followed (its crystal could be one that
// only the run's user may read), and the run ends with status 1 naming it; their regular files are read.
TEST_F(ExtractionRun, AnotherUsersCifLinkInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    const fs::path secret = root / "private";
    fs::create_directories(secret);
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    fs::copy_file(dataFolder / "cif" / "libavogadro-data_CaF2-Fluorite.cif", secret / "fluorite.cif");
    const fs::path shared = root / "cif" / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_symlink(secret / "fluorite.cif", shared / "planted.cif");
    ASSERT_EQ(::lchown((shared / "planted.cif").c_str(), otherUser, otherUser), 0);
    fs::rename(root / "cif" / "sub" / "halite-copy.cif", shared / "theirs.cif");
    ASSERT_EQ(::chown((shared / "theirs.cif").c_str(), otherUser, otherUser), 0);
    // A named pipe of such a name is named too, and never waited on.
    ASSERT_EQ(::mkfifo((root / "cif" / "pipe.cif").c_str(), 0644), 0);

    const fs::path work = root / "work";
    const RunResult result = run(writeParameters(work, 2));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find((shared / "planted.cif").generic_string() + "\n"), std::string::npos)
        << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("(a symbolic link) belongs to another user"), std::string::npos);
    EXPECT_NE(result.standardOutput.find("Could not find the file of \"" + (root / "cif" / "pipe.cif").generic_string() +
                                         "\" (it is a named pipe, not a regular file)."),
              std::string::npos)
        << result.standardOutput;
    EXPECT_NE(result.standardError.find("Did not read 1 cif files that are links of other users"), std::string::npos)
        << result.standardError;
    // Their regular file is read and filed as before; nothing of the linked crystal reaches the result tree.
    EXPECT_NE(result.standardOutput.find(report(8, 6, 3, 5, 1)), std::string::npos) << result.standardOutput;
    const std::string secretCrystal = TavrinTest::readFile(secret / "fluorite.cif");
    for (const auto& [name, content] : treeWithContents(work / "ExtractedCrystals")) {
        EXPECT_EQ(name.find("planted"), std::string::npos) << name;
        EXPECT_NE(content, secretCrystal) << name;
    }
}

// Every folder that the run writes into is checked: the whole tree that a link in the result tree leads to (a
// result folder moved to a bigger disk), and a folder that the run may enter but not list, which could hide one
// that every user may write.
TEST_F(ExtractionRun, FoldersBelowALinkOrBehindAFolderThatCannotBeListedAreChecked) {
    const fs::path work = root / "work";
    const fs::path parameters = writeParameters(work, 1);
    ASSERT_EQ(run(parameters).exitStatus, 0);
    const fs::path bigDisk = root / "big";
    fs::rename(work / "ExtractedCrystals" / "Optima", bigDisk);
    fs::create_directory_symlink(bigDisk, work / "ExtractedCrystals" / "Optima");
    const fs::path open = bigDisk / "SpaceGroup-225";
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const auto before = std::pair{treeWithContents(work), treeWithContents(bigDisk)};
    const RunResult linked = run(parameters);
    EXPECT_EQ(linked.exitStatus, 1);
    EXPECT_NE(linked.standardError.find("The folder \"" + open.generic_string() + "\" may be written by every user"),
              std::string::npos)
        << linked.standardError;
    EXPECT_TRUE((std::pair{treeWithContents(work), treeWithContents(bigDisk)} == before));
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    EXPECT_EQ(run(parameters).exitStatus, 0);

    if (::geteuid() != 0) {
        return;  // the rest runs as another user, whom root makes
    }
    // As that user, whose tree holds a folder of root's that they may enter but not list.
    fs::remove_all(root / "stdout.captured");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), otherUser, otherUser), 0);
    }
    ASSERT_EQ(::chown(root.c_str(), otherUser, otherUser), 0);
    const fs::path hidden = bigDisk / "SpaceGroup-136";
    ASSERT_EQ(::chown(hidden.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(hidden.c_str(), 0711), 0);
    const RunResult unlisted = runFrom(parameters, [] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(otherUser) == 0 && ::setuid(otherUser) == 0;
    });
    ASSERT_NE(unlisted.exitStatus, 77) << "could not become another user";
    EXPECT_EQ(unlisted.exitStatus, 1);
    EXPECT_NE(unlisted.standardError.find("The folder \"" + hidden.generic_string() +
                                          "\" cannot be listed (Permission denied)"),
              std::string::npos)
        << unlisted.standardError;
}

}  // namespace
