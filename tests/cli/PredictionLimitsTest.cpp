// End-to-end prediction runs at the limits of the input: coordinations without a workable limit, cells and
// numbers too large.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/RadiusTablesTestSupport.hpp"
#include "cli/ProgramRunTestSupport.hpp"

namespace {

namespace fs = std::filesystem;

using TavrinTest::readFile;
using TavrinTest::RunResult;
using TavrinTest::sanitized;

// One structure of the request on one thread with a short step budget; exceptional structures are filed.
std::string parameterText(const fs::path& work, const std::string& request, const std::string& tables) {
    const std::string stage =
        "Pressure 1.0\nAttractive.Force.Constants 30.0\nRepulsive.Force.Constants -100.0\n"
        "Maximum.Unit.Cell.Displacement.Factor 0.02\n";
    return "&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\nMaximum.Number.of.Total.Threading 1\nWork.Folder.Path \"" +
           work.string() +
           "\"\nInfeasible.Crystal.Data.Outputs ON\nExceptional.Crystal.Data.Outputs ON\n"
           "Space.Group.Precision 0.3\nMD.Record.Frequency 0\n"
           "&CRYSTAL_STRUCTURE_PREDICTION\n" +
           request + "\n" + tables +
           "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\nMaximum.Steps.of.Structural.Optimization 200\n"
           "&GLOBAL_STRUCTURAL_OPTIMIZATION\n" +
           stage +
           "Number.of.Iterative.Balance.Steps 25\nInitial.Maximum.Atomic.Displacement 0.5\n"
           "Feasible.Geometrical.Constraint.Error.Rate 1.0\nFinal.Maximum.Atomic.Displacement 0.5\n"
           "&LOCAL_STRUCTURAL_OPTIMIZATION\n" +
           stage +
           "Number.of.Iterative.Balance.Steps 200\nInitial.Maximum.Atomic.Displacement 0.3\n"
           "Feasible.Geometrical.Constraint.Error.Rate 0.1\nFinal.Maximum.Atomic.Displacement 0.05\n"
           "&PRECISE_STRUCTURAL_OPTIMIZATION\n" +
           stage +
           "Number.of.Iterative.Balance.Steps 400\nInitial.Maximum.Atomic.Displacement 0.1\n"
           "Feasible.Geometrical.Constraint.Error.Rate 0.05\nFinal.Maximum.Atomic.Displacement 0.005\n"
           "&INITIAL_STRUCTURE_GENERATION\nGeneration.Mode RANDOM\nInitial.Packing.Fraction 0.7\n"
           "Maximum.Lattice.Length.Ratio 3.0\nMaximum.Lattice.Angle 120\nMinimum.Lattice.Angle 60\n";
}

// CsCl with the radii of examples/prediction-CsCl.txt and the given ionic coordination number for both ions.
std::string caesiumChlorideTables(const std::string& ionicNumber) {
    return "&IONIC_RADIUS\nCs+ 1.69 1.79 2.00\nCl- 1.76 1.86 2.00\n"
           "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nCs+ 0\nCl- 0\n"
           "&FEASIBLE_IONIC_COORDINATION_NUMBERS\nCs+ " +
           ionicNumber + "\nCl- " + ionicNumber + "\n";
}

class PredictionLimits : public TavrinTest::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        work = root / "work";
        fs::create_directories(work);
    }
    RunResult predict(const std::string& request, const std::string& tables, rlim_t addressSpaceLimit = 0) const {
        const fs::path file = root / "parameters.txt";
        std::ofstream(file) << parameterText(work, request, tables);
        return run({"--crystal=prediction", "-i", file.string()}, 0, addressSpaceLimit);
    }
    // Structure folders filed under the tree ("Optima", "Infeasible" or "Exception") of DesignedCrystals.
    std::vector<fs::path> filed(const char* tree) const {
        std::vector<fs::path> folders;
        const fs::path top = work / "DesignedCrystals" / tree;
        if (!fs::exists(top)) return folders;
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            if (entry.is_directory() && entry.path().filename().string().rfind("Mpi_0_Production_", 0) == 0) {
                folders.push_back(entry.path());
            }
        }
        return folders;
    }
    fs::path work;
};

// Ca2+ may bond covalently without limit (a covalent radius but no covalent coordination number), or both
// ions of CsCl may take 32767 partners: the partner lists grow to dozens, and pruning them one partner at a
// time would check ever new coordinations for hours. The design stops when its allowance is spent.
TEST_F(PredictionLimits, UnlimitedCoordinationEndsTheDesignAsExceptional) {
    const struct {
        std::string request;
        std::string tables;
        std::string composition;
        std::string stopped;
    } cases[] = {
        {"Ca2+_1 F-_2 1",
         "&COVALENT_RADIUS\nCa2+ 1.70 1.80\n&IONIC_RADIUS\nCa2+ 1.07 1.17 1.60\nF- 1.26 1.36 1.30\n"
         "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nF- 0\n&FEASIBLE_IONIC_COORDINATION_NUMBERS\nCa2+ 8\nF- 4\n",
         "F1-_2_Ca2+_1", "The coordination of Ca2+ (atom 2; coordination numbers: covalent unconstrained, ionic 8)"},
        {"Cs+_1 Cl-_1 1", caesiumChlorideTables("32767"), "Cl1-_1_Cs1+_1",
         "; coordination numbers: covalent 0, ionic 32767) with "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        fs::remove_all(work);
        fs::create_directories(work);
        const RunResult result = predict(c.request, c.tables);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_NE(result.standardOutput.find("MPI 0:  Finish 1 generating of " + c.composition + "\n"),
                  std::string::npos)
            << result.standardOutput;
        const std::string log = readFile(work / "Factory" / "Production_0" / "Mpi_0" / "log.txt");
        EXPECT_NE(log.find(c.stopped), std::string::npos) << log;
        EXPECT_NE(log.find("pair steps, more than the step budget of the design leaves"), std::string::npos);
        EXPECT_EQ(filed("Exception").size(), 1u);
        EXPECT_TRUE(filed("Optima").empty());
        EXPECT_TRUE(filed("Infeasible").empty());
    }
}

// Cs1+ bonds covalently without limit up to 8 angstrom: thousands of its own images are its partners. The check
// of that coordination is refused before the partners' graph is built, which took minutes.
TEST_F(PredictionLimits, PartnerGraphBeyondTheAllowanceIsNotBuilt) {
    const std::string tables = "&COVALENT_RADIUS\nCs+ 1.0 8.0\n" + caesiumChlorideTables("8");
    const std::string withoutCaesiumLine = "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nCs+ 0\nCl- 0\n";
    std::string unlimited = tables;
    unlimited.replace(unlimited.find(withoutCaesiumLine), withoutCaesiumLine.size(),
                      "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nCl- 0\n");
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = predict("Cs+_1 Cl-_1 1", unlimited);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string log = readFile(work / "Factory" / "Production_0" / "Mpi_0" / "log.txt");
    EXPECT_NE(log.find("The coordination of Cs1+ (atom "), std::string::npos) << log;
    EXPECT_NE(log.find("; coordination numbers: covalent unconstrained, ionic 8) with "), std::string::npos);
    EXPECT_NE(log.find("pair steps, more than the step budget of the design leaves"), std::string::npos);
    EXPECT_EQ(filed("Exception").size(), 1u);
    EXPECT_LT(seconds, 20.0);
}

// With a limit on processes that lets one of three worker threads start, the main thread designs alongside it:
// every structure of both compositions is designed and filed, and the run ends with status 1, saying so once.
TEST_F(PredictionLimits, AWorkerThreadThatCannotStartLeavesNoStructureUndone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the run is made as another user, whom root makes";
    }
    constexpr uid_t otherUser = 65534;
    // Four combinations of coordination numbers of two structures each.
    std::string text = parameterText(work, "Cs+_1 Cl-_1 8", caesiumChlorideTables("8 6"));
    const std::string oneThread = "Maximum.Number.of.Total.Threading 1\n";
    text.replace(text.find(oneThread), oneThread.size(), "Maximum.Number.of.Total.Threading 3\n");
    const fs::path file = root / "parameters.txt";
    std::ofstream(file) << text;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), otherUser, otherUser), 0);
    }
    ASSERT_EQ(::chown(root.c_str(), otherUser, otherUser), 0);
    // The helper that starts the program, the program and one worker thread.
    const rlim_t tasks = static_cast<rlim_t>(TavrinTest::countTasksOf(otherUser) + 3);
    const RunResult result = runFrom({"--crystal=prediction", "-i", file.string()}, [tasks] {
        const rlimit limit{tasks, tasks};
        return ::setgroups(0, nullptr) == 0 && ::setgid(otherUser) == 0 && ::setuid(otherUser) == 0 &&
               ::setrlimit(RLIMIT_NPROC, &limit) == 0;
    });
    ASSERT_NE(result.exitStatus, 77) << "could not become another user";
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    // One thread starts (none where a sanitizer's own thread takes the place).
    const std::string message = " could be started (Resource temporarily unavailable); the main thread did the work of "
                                "the others.";
    const std::size_t at = result.standardError.find(message);
    EXPECT_NE(at, std::string::npos) << result.standardError;
    EXPECT_EQ(result.standardError.find(message, at + 1), std::string::npos) << result.standardError;
    EXPECT_EQ(filed("Optima").size() + filed("Infeasible").size() + filed("Exception").size(), 8u);
    std::size_t finished = 0;
    for (std::size_t found = 0; (found = result.standardOutput.find("Finish 2 generating of Cl1-_1_Cs1+_1", found)) !=
                                std::string::npos;
         ++found) {
        ++finished;
    }
    EXPECT_EQ(finished, 4u) << result.standardOutput;
}

TEST_F(PredictionLimits, RequestBeyondTheLimitsIsRefusedNamingTheLine) {
    const struct {
        std::string request;
        std::string message;
    } cases[] = {
        {"Cs+_40000 Cl-_40000 1",
         "System::IO::InvalidFileException\nClass name : class "
         "RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::CrystalPredictionRequest\n"
         "Method name: initialize\nMessage    : The chemical composition request \"Cs+_40000 Cl-_40000 1\" has "
         "80000 atoms in a cell, more than 16384, the most whose design fits in about 1 GB of memory.\n"},
        // A design holds about 64 KB per atom: this cell would take 4 GB.
        {"Cs+_32768 Cl-_32768 1", "\"Cs+_32768 Cl-_32768 1\" has 65536 atoms in a cell, more than 16384"},
        // An ion named twice counts twice, and the line is named before the ion's sum overflows.
        {"Cs+_40000 Cl-_1 Cs+_30000 1", "\"Cs+_40000 Cl-_1 Cs+_30000 1\" has 70001 atoms in a cell"},
        {"Cs+_1 Cl-_1 2147483648",
         "System::ExceptionServices::ArgumentOutOfRangeException\nClass name : class "
         "RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::CrystalPredictionRequest\n"
         "Method name: initialize\nMessage    : The number 2147483648 in the chemical composition request "
         "\"Cs+_1 Cl-_1 2147483648\" is too large for an int.\n"},
        {"Cs+_1 Cl-_12345678901234567890 1",
         "System::ExceptionServices::ArgumentOutOfRangeException\nMethod name: "
         "RavidurirazoDozeridOvireravu::Design::CrystalPredictionRequest::toChemicalComposition\nMessage    : The "
         "number 12345678901234567890 in the chemical composition request \"Cs+_1 Cl-_12345678901234567890 1\" is "
         "too large for an int.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const RunResult result = predict(c.request, caesiumChlorideTables("8"));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError.rfind("Exception: class ", 0), 0u) << result.standardError;
        EXPECT_NE(result.standardError.find(c.message), std::string::npos) << result.standardError;
        EXPECT_TRUE(!fs::exists(work / "Factory") || fs::is_empty(work / "Factory"));
    }
    // The largest cell is taken (and nothing designed for a count of 0).
    const RunResult largest = predict("Cs+_8192 Cl-_8192 0", caesiumChlorideTables("8"));
    EXPECT_EQ(largest.exitStatus, 0) << largest.standardError;
    EXPECT_NE(largest.standardOutput.find("MPI 0:  Finish 0 generating of Cl1-_8192_Cs1+_8192\n"), std::string::npos)
        << largest.standardOutput;
}

// Six ions with 16 ionic options each make 16,777,216 combinations: refused on reading, before any is listed.
TEST_F(PredictionLimits, CoordinationCombinationsBeyondTheLimitAreRefusedNamingTheLine) {
    const RunResult result =
        predict("Na+_1 K+_1 Rb+_1 Cl-_1 Br-_1 I-_1 1",
                TavrinTest::sixteenIonicOptionTables({"Na+", "K+", "Rb+", "Cl-", "Br-", "I-"}));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("Message    : The chemical composition request \"Na+_1 K+_1 Rb+_1 Cl-_1 Br-_1 "
                                        "I-_1 1\" has 16777216 combinations of coordination options for its 6 ions"),
              std::string::npos)
        << result.standardError;
    EXPECT_TRUE(!fs::exists(work / "Factory") || fs::is_empty(work / "Factory"));
}

// A design that runs out of memory is reported naming the structure and filed as exceptional, not as a bare
// std::bad_alloc; the run counts it and ends with status 1, as the structure was not designed.
TEST_F(PredictionLimits, DesignOutOfMemoryNamesTheStructure) {
    if (sanitized) {
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
    }
    // 16384 atoms take about 1 GB; the program gets 300 MB of address space.
    const RunResult result = predict("Cs+_8192 Cl-_8192 1", caesiumChlorideTables("8"), 300u << 20);
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    const std::string log = readFile(work / "Factory" / "Production_0" / "Mpi_0" / "log.txt");
    EXPECT_NE(
        result.standardError.find("1 structure could not be designed for want of memory and is filed as "
                                  "exceptional; each is reported in \"" +
                                  (work / "Factory" / "Production_0" / "Mpi_0" / "log.txt").generic_string() + "\"."),
        std::string::npos)
        << result.standardError;
    EXPECT_NE(log.find("System::ExceptionServices::OutOfMemoryException\nClass name : class "
                       "RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::CrystalPredictor::"
                       "ProduceCrystals\nMethod name: produceCrystal\nMessage    : Out of memory while building the "
                       "design of structure Mpi_0_Production_1 (16384 atoms).\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("bad_alloc"), std::string::npos);
    EXPECT_EQ(filed("Exception").size(), 1u);
}

}  // namespace
