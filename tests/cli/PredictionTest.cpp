// End-to-end prediction runs of the built program: result tree, recording, reruns, refusals and interruptions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/IO/LockHolder.hpp"
#include "cli/ProgramRunTestSupport.hpp"

namespace {

namespace fs = std::filesystem;

using TavrinTest::readFile;
using TavrinTest::RunResult;

// NaCl with Shannon's six-coordinate radii (Na+ 1.02, Cl- 1.81 angstrom) widened by 0.05 either way; like ions
// stay 3.9 angstrom apart (rock salt: 3.99). The stages are those of examples/prediction-NaCl.txt; a smaller step
// budget keeps the designs that cannot succeed short.
struct Settings {
    std::string threads = "1";
    std::string requests = "Na+_1 Cl-_1 3\n";
    std::string recordFrequency = "0";
    std::string ionicNumbers = "Na+ 6\nCl- 6\n";
};

std::string parameterText(const fs::path& work, const Settings& settings) {
    return "&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\n"
           "Maximum.Number.of.Total.Threading " +
           settings.threads +
           "\n"
           "Work.Folder.Path \"" +
           work.string() +
           "\"\n"
           "Infeasible.Crystal.Data.Outputs ON\n"
           "Exceptional.Crystal.Data.Outputs ON\n"
           "Space.Group.Precision 0.3\n"
           "MD.Record.Frequency " +
           settings.recordFrequency +
           "\n"
           "&CRYSTAL_STRUCTURE_PREDICTION\n" +
           settings.requests +
           "&IONIC_RADIUS\nNa+ 0.97 1.07 1.95\nCl- 1.76 1.86 1.95\n"
           "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nNa+ 0\nCl- 0\n"
           "&FEASIBLE_IONIC_COORDINATION_NUMBERS\n" +
           settings.ionicNumbers +
           "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\nMaximum.Steps.of.Structural.Optimization 5000\n"
           "&GLOBAL_STRUCTURAL_OPTIMIZATION\nPressure 1.0\nAttractive.Force.Constants 30.0\n"
           "Repulsive.Force.Constants -100.0\nMaximum.Unit.Cell.Displacement.Factor 0.02\n"
           "Number.of.Iterative.Balance.Steps 25\nInitial.Maximum.Atomic.Displacement 0.5\n"
           "Feasible.Geometrical.Constraint.Error.Rate 1.0\nFinal.Maximum.Atomic.Displacement 0.5\n"
           "&LOCAL_STRUCTURAL_OPTIMIZATION\nPressure 1.0\nAttractive.Force.Constants 30.0\n"
           "Repulsive.Force.Constants -100.0\nMaximum.Unit.Cell.Displacement.Factor 0.02\n"
           "Number.of.Iterative.Balance.Steps 2000\nInitial.Maximum.Atomic.Displacement 0.3\n"
           "Feasible.Geometrical.Constraint.Error.Rate 0.1\nFinal.Maximum.Atomic.Displacement 0.05\n"
           "&PRECISE_STRUCTURAL_OPTIMIZATION\nPressure 1.0\nAttractive.Force.Constants 30.0\n"
           "Repulsive.Force.Constants -100.0\nMaximum.Unit.Cell.Displacement.Factor 0.02\n"
           "Number.of.Iterative.Balance.Steps 4000\nInitial.Maximum.Atomic.Displacement 0.1\n"
           "Feasible.Geometrical.Constraint.Error.Rate 0.05\nFinal.Maximum.Atomic.Displacement 0.005\n"
           "&INITIAL_STRUCTURE_GENERATION\nGeneration.Mode RANDOM\nInitial.Packing.Fraction 0.7\n"
           "Maximum.Lattice.Length.Ratio 3.0\nMaximum.Lattice.Angle 120\nMinimum.Lattice.Angle 60\n";
}

// Every file below the folder with its content, by path relative to it.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).generic_string()] = readFile(entry.path());
        }
    }
    return files;
}

// Names of the structure folders ("Mpi_0_Production_<n>", with a suffix after a repeated name) in the tree.
std::multiset<std::string> structureFolders(const fs::path& folder) {
    std::multiset<std::string> names;
    if (!fs::exists(folder)) {
        return names;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name.rfind("Mpi_0_Production_", 0) == 0) {
            names.insert(name);
        }
    }
    return names;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<fs::path> typeFolders(const fs::path& designed) {
    std::vector<fs::path> folders;
    if (!fs::exists(designed / "Optima")) {
        return folders;
    }
    for (const auto& entry : fs::recursive_directory_iterator(designed / "Optima")) {
        if (entry.is_directory() && entry.path().filename().string().rfind("Type-", 0) == 0) {
            folders.push_back(entry.path());
        }
    }
    return folders;
}

class Prediction : public TavrinTest::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        work = root / "work";
        fs::create_directories(work);
        parameterFile = root / "parameters.txt";
    }

    void writeParameters(const Settings& settings) const {
        std::ofstream(parameterFile) << parameterText(work, settings);
    }

    // Starts a prediction run of the parameter file with the given further arguments.
    pid_t start(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0) const {
        std::vector<std::string> all{"--crystal=prediction", "-i", parameterFile.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return ProgramRun::start(all, fileSizeLimit);
    }
    RunResult run(const std::vector<std::string>& arguments = {}, rlim_t fileSizeLimit = 0) const {
        return finish(start(arguments, fileSizeLimit));
    }

    fs::path designed() const { return work / "DesignedCrystals"; }

    // Waits for the started program at most the given time, then kills it (its exit status is then -1).
    RunResult finishWithin(pid_t child, std::chrono::steady_clock::duration limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (info.si_pid == 0) {
            ::kill(child, SIGKILL);
        }
        return finish(child);
    }

    fs::path work;
    fs::path parameterFile;
};

// The group of the users who share the work folder in the tests below, and another user in it.
constexpr gid_t sharingGroup = 65534;
constexpr uid_t groupMember = 65534;

// A member of the work folder's group who, as soon as the run has made the file at path, renames a file of their
// own over it; with lock they hold their file's lock from before the rename on. They let go when destroyed.
class FileSubstitute {
public:
    FileSubstitute(const fs::path& path, bool lock) {
        if (::pipe(ready) != 0) {
            return;
        }
        member = ::fork();
        if (member == 0) {
            const gid_t groups[] = {sharingGroup};
            if (::setgroups(1, groups) != 0 || ::setgid(sharingGroup) != 0 || ::setuid(groupMember) != 0) {
                ::_exit(1);
            }
            struct stat status {};
            for (int waited = 0; ::lstat(path.c_str(), &status) != 0 && waited < 20000; ++waited) {
                ::usleep(1000);
            }
            const fs::path theirs = path.parent_path() / (".theirs-" + path.filename().string());
            const int file = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
            const bool done = file >= 0 && ::write(file, "theirs\n", 7) == 7 &&
                              (!lock || ::flock(file, LOCK_EX) == 0) && ::rename(theirs.c_str(), path.c_str()) == 0;
            (void)!::write(ready[1], done ? "y" : "n", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        ready[1] = -1;
    }
    FileSubstitute(const FileSubstitute&) = delete;
    FileSubstitute& operator=(const FileSubstitute&) = delete;
    ~FileSubstitute() {
        if (member > 0) {
            ::kill(member, SIGKILL);
            ::waitpid(member, nullptr, 0);
        }
        ::close(ready[0]);
    }

    // Whether the member's file took the place of the run's by now.
    bool replaced() const {
        pollfd answer{ready[0], POLLIN, 0};
        char done = 'n';
        return ::poll(&answer, 1, 0) == 1 && ::read(ready[0], &done, 1) == 1 && done == 'y';
    }

private:
    pid_t member = -1;
    int ready[2] = {-1, -1};
};

TEST_F(Prediction, RockSaltIsFiledAsSpaceGroup225) {
    writeParameters(Settings{});
    const RunResult result = run();
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("MPI 0:  Finish 3 generating of Na1+_1_Cl1-_1\n"), std::string::npos);
    EXPECT_NE(result.standardOutput.find("\tFinish all the creation of crystal structure prototypes.\n"),
              std::string::npos);

    const fs::path type = designed() / "Optima" / "Na_Cl" / "Na_1_Cl_1" / "SpaceGroup-225" / "Type-1";
    ASSERT_TRUE(fs::is_regular_file(type / "optimalStructure.cif")) << "no rock salt among the designs";
    EXPECT_TRUE(fs::is_regular_file(type / "conventionalStructure.cif"));
    EXPECT_TRUE(fs::is_regular_file(type / "fingerprint.txt"));
    // The project's own reader and spglib find rock salt again: Fm-3m, a primitive cell of one formula unit
    // whose volume 2d³ gives a Na-Cl distance inside the bond window 2.73 to 2.93 angstrom.
    const auto information =
        RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(type / "optimalStructure.cif");
    const RavidurirazoDozeridOvireravu::Analysis::VoronoiCrystallographicAnalyzer analyzer;
    const auto structure = analyzer.readCifFile(information);
    EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), 225);
    ASSERT_EQ(structure.getAtoms().size(), 2u);
    const double distance = std::cbrt(structure.getUnitCell().getVolume() / 2.0) * 0.529177210903;
    EXPECT_GT(distance, 2.73);
    EXPECT_LT(distance, 2.93);
}

TEST_F(Prediction, EveryRecordedStructureIsFiledExactlyOnce) {
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        fs::remove_all(work);
        fs::create_directories(work);
        Settings settings;
        settings.threads = threads;
        settings.requests = "Na+_1 Cl-_1 5\n";
        // A frequency no design reaches: each structure keeps its folder, and that folder is filed.
        settings.recordFrequency = "1000000000";
        writeParameters(settings);
        const RunResult result = run();
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        std::multiset<std::string> expected;
        for (int i = 1; i <= 5; ++i) {
            expected.insert("Mpi_0_Production_" + std::to_string(i));
        }
        EXPECT_EQ(structureFolders(designed()), expected);
        // Nothing stays behind in the factory.
        EXPECT_TRUE(structureFolders(work / "Factory").empty());
    }
}

TEST_F(Prediction, SecondRunExtendsTheTreeAndBothCoordinationOptionsAreFiled) {
    Settings settings;
    settings.requests = "Na+_1 Cl-_1 3\n";
    settings.recordFrequency = "1000000000";
    writeParameters(settings);
    ASSERT_EQ(run().exitStatus, 0);
    const auto first = snapshot(designed());
    const auto firstTypes = typeFolders(designed());
    ASSERT_FALSE(firstTypes.empty());

    // Two options for Na+: 4 and 6; each gets 2 of the 4 structures.
    settings.requests = "Na+_1 Cl-_1 4\n";
    settings.ionicNumbers = "Na+ 4 6\nCl- 6\n";
    writeParameters(settings);
    const RunResult second = run();
    ASSERT_EQ(second.exitStatus, 0) << second.standardError;
    const std::string finish = "MPI 0:  Finish 2 generating of Na1+_1_Cl1-_1\n";
    const auto firstFinish = second.standardOutput.find(finish);
    ASSERT_NE(firstFinish, std::string::npos);
    EXPECT_NE(second.standardOutput.find(finish, firstFinish + 1), std::string::npos);

    // Earlier files stay as they were.
    const auto now = snapshot(designed());
    for (const auto& [path, content] : first) {
        const auto found = now.find(path);
        ASSERT_NE(found, now.end()) << path;
        EXPECT_EQ(found->second, content) << path;
    }
    // Every structure of both runs is there: a name that repeats in one folder gets a suffix instead of
    // replacing the earlier folder.
    const auto names = structureFolders(designed());
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(names.count("Mpi_0_Production_1-2"), 1u);
    // A known type is found again: one type folder per fingerprint in each space-group folder.
    std::map<fs::path, std::set<std::string>> fingerprints;
    for (const fs::path& type : typeFolders(designed())) {
        EXPECT_TRUE(fingerprints[type.parent_path()].insert(readFile(type / "fingerprint.txt")).second) << type;
    }
    // The log names both combinations with their coordination numbers, in the assigner's order.
    std::string logs;
    for (const auto& entry : fs::recursive_directory_iterator(work / "Factory")) {
        if (entry.path().filename() == "log.txt") {
            logs += readFile(entry.path());
        }
    }
    EXPECT_NE(logs.find("Composition 1 of 2: Na1+_1_Cl1-_1, coordination numbers (covalent, ionic) Na1+ (0, 6) "
                        "Cl1- (0, 6), 2 structures."),
              std::string::npos)
        << logs;
    EXPECT_NE(logs.find("Composition 2 of 2: Na1+_1_Cl1-_1, coordination numbers (covalent, ionic) Na1+ (0, 4) "
                        "Cl1- (0, 6), 2 structures."),
              std::string::npos);
    // The automatic production folders of the two runs are both kept.
    EXPECT_TRUE(fs::is_directory(work / "Factory" / "Production_0" / "Mpi_0"));
    EXPECT_TRUE(fs::is_directory(work / "Factory" / "Production_1" / "Mpi_0"));
}

TEST_F(Prediction, RefusedSettingsEndWithStatusOneNamingTheKeyOrIon) {
    const struct {
        Settings settings;
        const char* message;
    } cases[] = {
        {{"70000", "Na+_1 Cl-_1 6\n", "0", "Na+ 6\nCl- 6\n"}, "Maximum.Number.of.Total.Threading is more than 65535."},
        {{"1", "K+_1 Cl-_1 6\n", "0", "Na+ 6\nCl- 6\n"}, "The requested ion K1+ has no line in IONIC_RADIUS."},
        {{"1", "Na+_1 Cl-_70000 6\n", "0", "Na+ 6\nCl- 6\n"}, "Composition is more than 65535."},
        {{"1", "Na+_1 Cl-_1\n", "0", "Na+ 6\nCl- 6\n"}, "There is an invalid chemical composition request."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        writeParameters(c.settings);
        const RunResult result = run();
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError.rfind("Exception: ", 0), 0u);
        EXPECT_NE(result.standardError.find(c.message), std::string::npos) << result.standardError;
        // Refused before any production folder is made.
        EXPECT_TRUE(!fs::exists(work / "Factory") || fs::is_empty(work / "Factory"));
    }
}

TEST_F(Prediction, StdOutputFileHoldsWholeLinesOnly) {
    Settings settings;
    settings.threads = "4";
    settings.requests = "Na+_1 Cl-_1 10\nNa+_2 Cl-_2 0\n";
    writeParameters(settings);
    const RunResult result = run({"--std=disabled", "-production-folder-name", "Run_1"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // The console shows only the program's banner and its last line.
    const std::string rule(112, '=');
    EXPECT_EQ(result.standardOutput,
              rule + "\n\t\t\t\t\t\t Tavrin 2026\n\t\tNew materials have already been discovered.\n\n" + rule +
                  "\nMPI 0: Finalize\n");

    const std::string text = readFile(work / "Factory" / "Run_1" / "Mpi_0" / "stdout.txt");
    const std::regex progress(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+ \S+: Process_0 has designed \d+\.\d\d% structures\.)");
    std::istringstream lines(text);
    std::string line;
    int progressLines = 0;
    std::vector<std::string> others;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, progress)) {
            ++progressLines;
        } else if (!line.empty()) {
            others.push_back(line);
        }
    }
    // 10 structures: one line each.
    EXPECT_EQ(progressLines, 10) << text;
    EXPECT_EQ(others, (std::vector<std::string>{"MPI 0:  Finish 10 generating of Na1+_1_Cl1-_1",
                                                "MPI 0:  Finish 0 generating of Na1+_2_Cl1-_2", rule, rule,
                                                "\tFinish all the creation of crystal structure prototypes."}));

    // The same name again replaces that production folder.
    fs::create_directories(work / "Factory" / "Run_1" / "stale");
    settings.requests = "Na+_1 Cl-_1 1\n";
    writeParameters(settings);
    ASSERT_EQ(run({"--std=disabled", "-production-folder-name", "Run_1"}).exitStatus, 0);
    EXPECT_FALSE(fs::exists(work / "Factory" / "Run_1" / "stale"));
}

TEST_F(Prediction, UnwritableResultEndsWithStatusOneNamedOnStandardError) {
    writeParameters(Settings{});
    // The "Optima" tree cannot be made: every feasible structure fails to be filed.
    fs::create_directories(designed());
    std::ofstream(designed() / "Optima") << "not a folder";
    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 1);
    // The run still designs its compositions and files them as exceptional, but claims no more than it kept:
    // every feasible structure (at least one of the three) is a failed write.
    const std::regex finish("MPI 0:  Finish 3 of 3 generating of Na1\\+_1_Cl1-_1; ([123]) writes? failed\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.standardOutput, match, finish)) << result.standardOutput;
    EXPECT_FALSE(fs::is_empty(designed() / "Exception"));
    const std::string log = readFile(work / "Factory" / "Production_0" / "Mpi_0" / "log.txt");
    EXPECT_NE(log.find("Optima"), std::string::npos) << log;
    // Standard error names the failure and counts the lost writes.
    EXPECT_NE(result.standardError.find("Optima"), std::string::npos) << result.standardError;
    EXPECT_NE(result.standardError.find(match[1].str() + (match[1] == "1" ? " write" : " writes") +
                                        " of results failed in this prediction"),
              std::string::npos)
        << result.standardError;
}

TEST_F(Prediction, FailedTrajectoryWritesEndWithStatusOneAndAreCounted) {
    Settings settings;
    settings.recordFrequency = "1";
    writeParameters(settings);
    // No file may grow beyond 4 KiB (set as a shell sets it, the signal left at its default): every trajectory
    // breaks off within a frame, everything else fits.
    const RunResult result = run({}, 4096);
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("optimizationProcess.md\" (File too large)."), std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("3 writes of results failed in this prediction"), std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardOutput.find("MPI 0:  Finish 3 of 3 generating of Na1+_1_Cl1-_1; 3 writes failed\n"),
              std::string::npos)
        << result.standardOutput;
    // Each structure is filed as exceptional, without its broken trajectory; none stays in the factory either.
    const std::multiset<std::string> expected{"Mpi_0_Production_1", "Mpi_0_Production_2", "Mpi_0_Production_3"};
    EXPECT_EQ(structureFolders(designed() / "Exception"), expected);
    for (const fs::path& tree : {designed(), work / "Factory"}) {
        for (const auto& [file, content] : snapshot(tree)) {
            EXPECT_EQ(file.find("optimizationProcess.md"), std::string::npos) << file << " holds " << content.size();
        }
    }
    EXPECT_TRUE(structureFolders(work / "Factory").empty());
    EXPECT_NE(result.standardError.find("could not be written completely; no trajectory of this structure is filed."),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("3 trajectories could not be written completely and are not filed."),
              std::string::npos)
        << result.standardError;
    const std::string log = readFile(work / "Factory" / "Production_0" / "Mpi_0" / "log.txt");
    std::size_t named = 0;
    for (std::size_t at = log.find("no trajectory of this structure is filed"); at != std::string::npos;
         at = log.find("no trajectory of this structure is filed", at + 1)) {
        ++named;
    }
    EXPECT_EQ(named, 3u) << log;
}

// Every failed write counted in the closing line is reported where that line says. Each structure's trajectory
// breaks off under the 4 KiB limit and is reported in log.txt, until log.txt itself meets the limit or a
// structure's exceptional filing fails: that report and the failure that ended the worker are on standard error.
TEST_F(Prediction, ClosingCountSaysWhereEachFailedWriteIsReported) {
    const struct {
        const char* requests;
        bool exceptionTreeBlocked;
        std::uint64_t onStandardError;
        // In the stop report of the worker.
        std::string stopReason;
    } cases[] = {
        // Twelve reports outgrow log.txt: the one it cannot take, and its own failure.
        {"Na+_1 Cl-_1 12\n", false, 2, "log.txt\" (File too large)."},
        // The first report is logged; its structure's exceptional filing fails.
        {"Na+_1 Cl-_1 3\n", true, 1, "Not a directory"},
    };
    const fs::path log = work / "Factory" / "Production_0" / "Mpi_0" / "log.txt";
    const std::regex closing("\n(\\d+) writes? of results failed in this prediction; (\\d+) (is|are) reported in \"" +
                             log.generic_string() + "\", (\\d+) on standard error above\\.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requests);
        fs::remove_all(work);
        fs::create_directories(designed());
        if (c.exceptionTreeBlocked) {
            std::ofstream(designed() / "Exception") << "not a folder";
        }
        Settings settings;
        settings.requests = c.requests;
        settings.recordFrequency = "1";
        writeParameters(settings);
        const RunResult result = run({}, 4096);
        EXPECT_EQ(result.exitStatus, 1);

        std::smatch match;
        ASSERT_TRUE(std::regex_search(result.standardError, match, closing)) << result.standardError;
        const std::uint64_t all = std::stoull(match[1]);
        const std::uint64_t inLog = std::stoull(match[2]);
        EXPECT_EQ(match[3].str(), inLog == 1 ? "is" : "are");
        EXPECT_EQ(std::stoull(match[4]), c.onStandardError);
        EXPECT_EQ(all, inLog + c.onStandardError);
        EXPECT_NE(result.standardOutput.find("; " + std::to_string(all) + " writes failed\n"), std::string::npos)
            << result.standardOutput;

        // What log.txt holds is what the line claims; the rest is on standard error.
        const std::string logText = readFile(log);
        EXPECT_EQ(occurrences(logText, "no trajectory of this structure is filed"), inLog) << logText;
        EXPECT_EQ(occurrences(result.standardError, "The report of structure ") +
                      occurrences(result.standardError, "A worker of the prediction stopped:\n"),
                  c.onStandardError)
            << result.standardError;
        EXPECT_NE(result.standardError.find(c.stopReason), std::string::npos) << result.standardError;
        if (!c.exceptionTreeBlocked) {
            // One thread: the structure after the logged ones is the one the log could not take.
            const std::string lost = "Mpi_0_Production_" + std::to_string(inLog + 1);
            EXPECT_NE(result.standardError.find("The report of structure " + lost + " could not be written to \"" +
                                                log.generic_string() + "\":\n"),
                      std::string::npos)
                << result.standardError;
            EXPECT_NE(result.standardError.find(lost + "/optimizationProcess.md\" could not be written completely"),
                      std::string::npos);
            EXPECT_EQ(logText.find(lost + "/"), std::string::npos);
        }
        EXPECT_EQ(result.standardError.find("every such failure is in"), std::string::npos);
    }
}

// "DesignedCrystals" on another file system than "Factory" (a link to a memory file system): every trajectory
// folder is copied across and then removed from the factory.
TEST_F(Prediction, RecordedStructuresAreFiledIntoATreeOnAnotherFileSystem) {
    const TavrinTest::OtherFileSystemFolder otherFolder(root);
    if (otherFolder.path.empty()) {
        GTEST_SKIP() << "no second file system beside " << work;
    }
    const fs::path& other = otherFolder.path;
    fs::create_directory_symlink(other, designed());
    Settings settings;
    settings.threads = "2";
    settings.requests = "Na+_1 Cl-_1 6\n";
    settings.recordFrequency = "100";
    writeParameters(settings);
    const RunResult result = run();
    std::multiset<std::string> expected;
    for (int i = 1; i <= 6; ++i) {
        expected.insert("Mpi_0_Production_" + std::to_string(i));
    }
    const std::multiset<std::string> filed = structureFolders(other);
    const std::map<std::string, std::string> files = snapshot(other);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("MPI 0:  Finish 6 generating of Na1+_1_Cl1-_1\n"), std::string::npos)
        << result.standardOutput;
    EXPECT_EQ(filed, expected);
    EXPECT_TRUE(structureFolders(work / "Factory").empty());
    // Every trajectory arrived whole (empty, or ending with a frame's empty line) and no staging is left on
    // either side.
    std::size_t trajectories = 0;
    for (const auto& [file, content] : files) {
        EXPECT_EQ(file.find(".incomplete-"), std::string::npos) << file;
        if (file.size() >= 22 && file.compare(file.size() - 22, 22, "optimizationProcess.md") == 0) {
            ++trajectories;
            EXPECT_TRUE(content.empty() || (content.size() >= 2 && content.compare(content.size() - 2, 2, "\n\n") == 0))
                << file;
        }
    }
    EXPECT_EQ(trajectories, 6u);
    for (const auto& entry : fs::recursive_directory_iterator(work / "Factory")) {
        EXPECT_EQ(entry.path().filename().string().find(".incomplete-"), std::string::npos) << entry.path();
    }
}

// Designs are random: every space group of the composition gets a type folder without its fingerprint, so
// that whichever group the second run's first optimal design falls in, its filing meets one.
TEST_F(Prediction, TypeFolderWithoutFingerprintIsNamedOnStandardError) {
    Settings settings;
    writeParameters(settings);
    ASSERT_EQ(run().exitStatus, 0);
    const std::vector<fs::path> types = typeFolders(designed());
    ASSERT_FALSE(types.empty());
    const fs::path composition = types.front().parent_path().parent_path();
    for (const fs::path& type : types) {
        fs::remove(type / "fingerprint.txt");
    }
    for (int group = 1; group <= 230; ++group) {
        fs::create_directories(composition / ("SpaceGroup-" + std::to_string(group)) / "Type-1");
    }
    settings.requests = "Na+_1 Cl-_1 20\n";
    writeParameters(settings);
    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("Could not find fingerprint file in \"" +
                                        (composition / "SpaceGroup-").generic_string()),
              std::string::npos)
        << result.standardError;
}

TEST_F(Prediction, StagingsOfKilledRunsAreSweptAtTheStart) {
    writeParameters(Settings{});
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const fs::path classFolder = designed() / "Optima" / "Na_Cl" / "Na_1_Cl_1" / "SpaceGroup-225";
    const std::vector<fs::path> swept = {
        classFolder / (".Type-1.incomplete-" + dead + "-0"),
        designed() / "Infeasible" / "Na_Cl" / "Na_1_Cl_1" / (".Mpi_0_Production_1.incomplete-" + dead + "-4"),
        work / "Factory" / "Old" / "Mpi_0" / (".a.cif.incomplete-" + dead + "-2")};
    const fs::path live = classFolder / ".Type-1.incomplete-1-0";  // the init process lives
    for (const fs::path& folder : {swept[0], swept[1], live}) {
        fs::create_directories(folder);
        std::ofstream(folder / "fingerprint.txt") << "half";
    }
    fs::create_directories(swept[2].parent_path());
    std::ofstream(swept[2]) << "half";
    ASSERT_EQ(run().exitStatus, 0);
    for (const fs::path& path : swept) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    EXPECT_TRUE(fs::exists(live / "fingerprint.txt"));
}

TEST_F(Prediction, KilledRunLeavesNoIncompleteTypeFolder) {
    Settings settings;
    settings.threads = "4";
    settings.requests = "Na+_1 Cl-_1 400\n";
    settings.recordFrequency = "1000000000";
    writeParameters(settings);
    std::mt19937 engine(std::random_device{}());
    for (int round = 0; round < 3; ++round) {
        const pid_t child = start({});
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 600)(engine)));
        ::kill(child, SIGKILL);
        finish(child);
        for (const fs::path& type : typeFolders(designed())) {
            for (const char* file : {"fingerprint.txt", "conventionalStructure.cif", "optimalStructure.cif"}) {
                EXPECT_TRUE(fs::is_regular_file(type / file)) << type / file;
            }
        }
    }
    settings.requests = "Na+_1 Cl-_1 2\n";
    writeParameters(settings);
    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("MPI 0:  Finish 2 generating of Na1+_1_Cl1-_1\n"), std::string::npos);
}

// In a work folder that its group may write (setgid, runs under umask 002: trusted), a member of the group renames a
// file of their own over the run's stdout.txt or log.txt while the run works, holding its lock or not. The run's
// later lines do not go into it: they are refused at once (no lock is waited for), the run ends with status 1 and
// standard error names the file.
TEST_F(Prediction, AFilePutInThePlaceOfStdoutOrLogIsRefusedAndEndsTheRunWithStatusOne) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run a test process as another user";
    }
    ASSERT_EQ(::chown(work.c_str(), 0, sharingGroup), 0);
    ASSERT_EQ(::chmod(work.c_str(), 02775), 0);
    Settings settings;
    settings.threads = "2";
    settings.requests = "Na+_1 Cl-_1 8\nNa+_2 Cl-_2 4\n";
    writeParameters(settings);
    const struct {
        const char* file;
        bool lock;
    } cases[] = {{"stdout.txt", false}, {"stdout.txt", true}, {"log.txt", false}, {"log.txt", true}};
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.lock ? " under the member's lock" : ""));
        const std::string name = "Shared_" + std::to_string(++runs);
        const fs::path file = work / "Factory" / name / "Mpi_0" / c.file;
        const FileSubstitute substitute(file, c.lock);
        const mode_t umask = ::umask(002);
        const pid_t child = start({"--std=disabled", "-production-folder-name", name});
        ::umask(umask);
        const RunResult result = finishWithin(child, std::chrono::seconds(20));
        ASSERT_TRUE(substitute.replaced()) << "the member could not put a file in the place of " << file;
        EXPECT_EQ(result.exitStatus, 1) << result.standardError;
        EXPECT_NE(result.standardError.find("Could not write the file of \"" + file.generic_string() +
                                            "\" (another object has taken its place)."),
                  std::string::npos)
            << result.standardError;
        EXPECT_EQ(result.standardError.find("Waited"), std::string::npos) << result.standardError;
        EXPECT_EQ(readFile(file), "theirs\n");
    }
}

// A user who may only read stdout.txt and log.txt holds the lock of both while the run works (three threads, three
// compositions, eighteen progress lines). The run waits for each lock once, as standard error says, and appends
// every later line without it.
TEST_F(Prediction, AReadersLockOnStdoutAndLogIsWaitedForOncePerFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run a test process as another user";
    }
    Settings settings;
    settings.threads = "3";
    settings.requests = "Na+_1 Cl-_1 10\nNa+_2 Cl-_2 7\nNa+_3 Cl-_3 1\n";
    writeParameters(settings);
    const fs::path folder = work / "Factory" / "Locked" / "Mpi_0";
    const pid_t child = start({"--std=disabled", "-production-folder-name", "Locked"});
    const TavrinTest::LockHolder stdoutReader(folder / "stdout.txt", 600, 65534, 20);
    const TavrinTest::LockHolder logReader(folder / "log.txt", 600, 65534, 20);
    // Only a guard against a run that waits without end.
    const RunResult locked = finishWithin(child, std::chrono::minutes(5));
    ASSERT_TRUE(stdoutReader.locked() && logReader.locked());
    EXPECT_EQ(locked.exitStatus, 0) << locked.standardError;
    for (const char* file : {"stdout.txt", "log.txt"}) {
        EXPECT_EQ(occurrences(locked.standardError, "Waited 2 s for the lock on \"" + (folder / file).generic_string() +
                                                        "\", which another process holds; writing without it.\n"),
                  1u)
            << locked.standardError;
    }
    const std::string text = readFile(folder / "stdout.txt");
    EXPECT_EQ(occurrences(text, "has designed"), 18u) << text;
    EXPECT_EQ(occurrences(text, "Finish all the creation of crystal structure prototypes."), 1u) << text;
    EXPECT_EQ(occurrences(readFile(folder / "log.txt"), "Composition "), 3u);
}

// A work folder that every user may write, or a folder of the result trees that an earlier run left so, ends the
// run before anything is made, removed or swept, naming the folder.
TEST_F(Prediction, FoldersThatEveryUserMayWriteAreRefusedBeforeAnythingIsMade) {
    writeParameters(Settings{});
    ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
    const RunResult refused = run({"-production-folder-name", "shared"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.standardError.find("The folder \"" + work.generic_string() +
                                         "\" may be written by every user (mode 0777)"),
              std::string::npos)
        << refused.standardError;
    EXPECT_TRUE(fs::is_empty(work));

    ASSERT_EQ(::chmod(work.c_str(), 0755), 0);
    ASSERT_EQ(run({"-production-folder-name", "shared"}).exitStatus, 0);
    const auto before = snapshot(work);
    for (const fs::path& folder : {work / "Factory" / "shared" / "Mpi_0", designed() / "Optima"}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const RunResult inTree = run({"-production-folder-name", "shared"});
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(inTree.exitStatus, 1) << folder;
        EXPECT_NE(inTree.standardError.find("The folder \"" + folder.generic_string() + "\" may be written"),
                  std::string::npos)
            << inTree.standardError;
        EXPECT_EQ(snapshot(work), before) << folder;
    }
}

// In a sticky work folder that every user may write, another user's "Factory" or "DesignedCrystals" is refused
// before anything is made, replaced or swept: their link, which would have a named production folder of root's
// replaced in a folder that only root may read, or a folder of theirs, whose content they can change at will.
TEST_F(Prediction, AnotherUsersResultTreeInASharedStickyWorkFolderIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    constexpr uid_t otherUser = 65534;
    const fs::path secret = root / "private";
    fs::create_directories(secret / "Factory" / "demo");
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    std::ofstream(secret / "Factory" / "demo" / "keep.txt") << "root's own file\n";
    ASSERT_EQ(::chmod(work.c_str(), 01777), 0);
    writeParameters(Settings{});
    const auto planted = [&](const fs::path& entry) {
        EXPECT_EQ(::lchown(entry.c_str(), otherUser, otherUser), 0) << entry;
        const RunResult result = run({"-production-folder-name", "demo"});
        EXPECT_EQ(result.exitStatus, 1) << entry;
        EXPECT_NE(result.standardError.find("Message    : The entry \"" + entry.generic_string() + "\" ("),
                  std::string::npos)
            << result.standardError;
        EXPECT_NE(result.standardError.find("belongs to another user"), std::string::npos) << result.standardError;
    };
    fs::create_directory_symlink(secret / "Factory", work / "Factory");
    planted(work / "Factory");
    EXPECT_EQ(snapshot(secret), (std::map<std::string, std::string>{{"Factory/demo/keep.txt", "root's own file\n"}}));

    fs::remove(work / "Factory");
    fs::create_directory(designed());
    planted(designed());
    EXPECT_TRUE(fs::is_empty(designed()));
    EXPECT_FALSE(fs::exists(work / "Factory"));
}

}  // namespace
