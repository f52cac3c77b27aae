// The prediction service in process: the shared counter, progress lines, seeds of the workers' generators, the
// tree each design is filed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictor.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunValues.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"
#include "RavidurirazoDozeridOvireravu/Design/DesignTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/RadiusTablesTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/ScratchDirectory.hpp"
#include "System/RandomSeedSource.hpp"

namespace {

namespace fs = std::filesystem;
namespace Prediction = RavidurirazoDozeridOvireravu::ApplicationServices::Prediction;
using Prediction::CrystalPredictor;
using ProduceCrystals = CrystalPredictor::ProduceCrystals;
namespace Constraints = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
using DesignTest::angstrom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::IO::CifStreamReader;

// NaCl with six-coordinate radii unless other ions are given; one global, local and precise stage each, kept
// short.
std::string parameters(const fs::path& work, const std::string& threads, const std::string& requests,
                       const std::string& ionicRadii = "Na+ 0.97 1.07 1.95\nCl- 1.76 1.86 1.95\n",
                       const std::string& exceptionalOutputs = "ON", const std::string& recordFrequency = "0",
                       const std::string& covalentNumbers = "Na+ 0\nCl- 0\n",
                       const std::string& ionicNumbers = "Na+ 6\nCl- 6\n") {
    std::string stages;
    for (const char* stage : {"GLOBAL", "LOCAL", "PRECISE"}) {
        stages += std::string("&") + stage +
                  "_STRUCTURAL_OPTIMIZATION\nPressure 1.0\nAttractive.Force.Constants 30.0\n"
                  "Repulsive.Force.Constants -100.0\nMaximum.Unit.Cell.Displacement.Factor 0.02\n"
                  "Number.of.Iterative.Balance.Steps 25\nInitial.Maximum.Atomic.Displacement 0.5\n"
                  "Feasible.Geometrical.Constraint.Error.Rate 0.1\nFinal.Maximum.Atomic.Displacement 0.05\n";
    }
    return "&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\nMaximum.Number.of.Total.Threading " + threads +
           "\nWork.Folder.Path \"" + work.string() +
           "\"\nInfeasible.Crystal.Data.Outputs ON\nExceptional.Crystal.Data.Outputs " + exceptionalOutputs +
           "\nMD.Record.Frequency " + recordFrequency + "\n&CRYSTAL_STRUCTURE_PREDICTION\n" + requests +
           "&IONIC_RADIUS\n" + ionicRadii + "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\n" + covalentNumbers +
           "&FEASIBLE_IONIC_COORDINATION_NUMBERS\n" + ionicNumbers +
           "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\nMaximum.Steps.of.Structural.Optimization 2000\n" + stages;
}

class CrystalPredictorTest : public TavrinTest::EmptyRadiusTables<TavrinTest::ScratchDirectory> {
protected:
    // A run with its messages in "stdout.txt"; returns that file's text.
    std::string produce(const fs::path& work, const std::string& threads, const std::string& requests,
                        const std::string& name = "Run") {
        fs::create_directories(work);
        CrystalPredictor predictor;
        predictor.setStandardOutputEnabled(false);
        predictor.getRequest().initialize(System::IO::StreamReader(parameters(work, threads, requests)));
        predictor.getRequest().getProductionReportParameters().getRecordParameters().setProductionName(name);
        predictor.produceCrystals();
        EXPECT_FALSE(predictor.hasFailed());
        return readFile(work / "Factory" / name / "Mpi_0" / "stdout.txt");
    }
};

// The percentages of the progress lines, in order.
std::vector<std::string> progressOf(const std::string& text) {
    std::vector<std::string> percentages;
    const std::string marker = "has designed ";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const auto start = at + marker.size();
        percentages.push_back(text.substr(start, text.find('%', start) - start));
    }
    return percentages;
}

TEST_F(CrystalPredictorTest, FourThreadsHandOutExactlyThreeNumbersWithALinePerStructure) {
    const std::string text = produce(root / "work", "4", "Na+_1 Cl-_1 3\nNa+_2 Cl-_2 0\n");
    EXPECT_EQ(Prediction::producedStructureCount, 0u);  // the last composition had none
    // Below ten structures every structure prints its line: 1, 2 and 3 of 3, once each and in that order.
    EXPECT_EQ(progressOf(text), (std::vector<std::string>{"33.33", "66.67", "100.00"})) << text;
    EXPECT_NE(text.find("MPI 0:  Finish 3 generating of Na1+_1_Cl1-_1\n"), std::string::npos);
    EXPECT_NE(text.find("MPI 0:  Finish 0 generating of Na1+_2_Cl1-_2\n"), std::string::npos);
    EXPECT_EQ(RavidurirazoDozeridOvireravu::ApplicationServices::totalThreadCount, 4);
}

TEST_F(CrystalPredictorTest, ProgressLinesOfEightThreadsRiseInPercentAndTime) {
    const std::string text = produce(root / "work", "8", "Na+_1 Cl-_1 16\n");
    std::vector<std::string> expected;
    for (int k = 1; k <= 16; ++k) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.2f", k * 100.0 / 16);
        expected.push_back(percent);
    }
    EXPECT_EQ(progressOf(text), expected) << text;
    // Each line starts with its local time: they never go back.
    std::vector<std::string> times;
    for (std::size_t at = 0; (at = text.find(": Process_", at)) != std::string::npos; ++at) {
        const std::size_t start = text.rfind('\n', at);
        times.push_back(
            text.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1)));
    }
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << text;
}

TEST_F(CrystalPredictorTest, RenewedGeneratorsStartFromTheirOwnSeeds) {
    ProduceCrystals worker(0);
    CrystalPredictor::SpeciesComposition composition;
    RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies sodium;
    sodium.ion = RoviVuzarod::Generic::IonicAtomicNumber("Na+");
    composition.add(sodium, 2);
    worker.getGenerator().setGenerationParameters(
        RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerationParameters());
    worker.getGenerator().setComposition(composition);
    worker.getGenerator().setTargetVolume(300.0);
    const auto firstCell = [](ProduceCrystals copy) {
        RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure structure;
        copy.getGenerator().generate(structure);
        std::vector<double> positions;
        for (const auto& atom : structure.getAtoms()) {
            positions.push_back(atom.getPosition()[0]);
        }
        return positions;
    };
    // Plain copies repeat the same start structure; renewed ones differ.
    EXPECT_EQ(firstCell(worker).size(), 2u);
    EXPECT_EQ(firstCell(worker), firstCell(worker));
    ProduceCrystals renewed = worker;
    renewed.renewGenerator();
    EXPECT_NE(firstCell(renewed), firstCell(worker));
}

TEST_F(CrystalPredictorTest, WorkerRefusesAnEmptyStdFilePath) {
    ProduceCrystals worker(0);
    System::IO::FileStream closed(root / "stdout.txt", System::IO::FileMode::append);
    closed.close();
    EXPECT_THROW(worker.setStdFile(closed), System::ExceptionServices::ArgumentOutOfRangeException);
    EXPECT_TRUE(worker.getStdFilePath().empty());
}

// Minimum ionic radii of 0.01 angstrom: the spheres fill far less than 0.2 of any start cell, so every
// design ends after its first global stage with "Unit cell is infeasible." (fast failing structures).
const std::string tinyMinimumRadii = "Na+ 0.01 1.07 1.95\nCl- 0.01 1.86 1.95\n";

// A predictor whose request is read and whose messages go to "stdout.txt" of the production folder "Run".
CrystalPredictor preparedPredictor(const fs::path& work, const std::string& text) {
    fs::create_directories(work);
    CrystalPredictor predictor;
    predictor.setStandardOutputEnabled(false);
    predictor.getRequest().initialize(System::IO::StreamReader(text));
    predictor.getRequest().getProductionReportParameters().getRecordParameters().setProductionName("Run");
    return predictor;
}

fs::path processFolder(const fs::path& work) { return work / "Factory" / "Run" / "Mpi_0"; }

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

const std::string closingBanner = "\tFinish all the creation of crystal structure prototypes.\n";

// From ten structures on, a line follows every (target / 10)-th structure number, giving this process's
// share with two decimals.
TEST_F(CrystalPredictorTest, ProgressLinesFollowEveryTenthOfTheTarget) {
    struct Case {
        int target;
        std::vector<std::string> percentages;
    };
    const Case cases[] = {
        {10, {"10.00", "20.00", "30.00", "40.00", "50.00", "60.00", "70.00", "80.00", "90.00", "100.00"}},
        // Interval 1: every structure.
        {15,
         {"6.67", "13.33", "20.00", "26.67", "33.33", "40.00", "46.67", "53.33", "60.00", "66.67", "73.33", "80.00",
          "86.67", "93.33", "100.00"}},
        // Interval 2: structures 2, 4, ... 24, and none for the 25th.
        {25,
         {"8.00", "16.00", "24.00", "32.00", "40.00", "48.00", "56.00", "64.00", "72.00", "80.00", "88.00", "96.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path work = root / std::to_string(c.target);
        CrystalPredictor predictor = preparedPredictor(
            work, parameters(work, "2", "Na+_1 Cl-_1 " + std::to_string(c.target) + "\n", tinyMinimumRadii, "OFF"));
        predictor.produceCrystals();
        const std::string text = readFile(processFolder(work) / "stdout.txt");
        std::vector<std::string> percentages = progressOf(text);
        const auto byValue = [](const std::string& l, const std::string& r) { return std::stod(l) < std::stod(r); };
        std::sort(percentages.begin(), percentages.end(), byValue);
        EXPECT_EQ(percentages, c.percentages) << text;
    }
}

// A structure whose design fails leaves its report text and an empty line in "log.txt", is filed as
// exceptional (without atoms: no CIF file), and the worker goes on with the next structure.
TEST_F(CrystalPredictorTest, FailedStructureLeavesItsReportAndAnEmptyLineInTheLog) {
    const fs::path work = root / "work";
    CrystalPredictor predictor = preparedPredictor(work, parameters(work, "1", "Na+_1 Cl-_1 2\n", tinyMinimumRadii));
    predictor.produceCrystals();

    const std::string entry = System::ExceptionServices::InvalidOperationException(
                                  typeid(RavidurirazoDozeridOvireravu::Design::CrystalDesigner), "updateConstraints",
                                  "Unit cell is infeasible.")
                                  .toString() +
                              "\n\n";
    const std::string log = readFile(processFolder(work) / "log.txt");
    EXPECT_EQ(occurrences(log, entry), 2u) << log;
    ASSERT_GE(log.size(), 2 * entry.size());
    EXPECT_EQ(log.substr(log.size() - 2 * entry.size()), entry + entry) << log;
    const fs::path exceptional = work / "DesignedCrystals" / "Exception" / "Na_Cl" / "Na_1_Cl_1";
    for (const char* name : {"Mpi_0_Production_1", "Mpi_0_Production_2"}) {
        EXPECT_TRUE(fs::is_directory(exceptional / name)) << name;
        EXPECT_FALSE(fs::exists(exceptional / name / "optimalStructure.cif")) << name;
    }
    EXPECT_NE(readFile(processFolder(work) / "stdout.txt").find(closingBanner), std::string::npos);
}

// When filing a failed structure as exceptional fails as well, the worker reports that failure and ends:
// no further structure number is taken, and the service still finishes.
TEST_F(CrystalPredictorTest, FailedExceptionalFilingEndsTheWorker) {
    const fs::path work = root / "work";
    CrystalPredictor predictor = preparedPredictor(work, parameters(work, "1", "Na+_1 Cl-_1 3\n", tinyMinimumRadii));
    const fs::path exception = work / "DesignedCrystals" / "Exception";
    writeFile(exception, "not a folder");
    predictor.produceCrystals();

    EXPECT_EQ(Prediction::producedStructureCount, 1u);
    const std::string log = readFile(processFolder(work) / "log.txt");
    EXPECT_EQ(occurrences(log, "Unit cell is infeasible."), 1u) << log;
    const std::string text = readFile(processFolder(work) / "stdout.txt");
    EXPECT_NE(text.find(exception.string()), std::string::npos) << text;
    EXPECT_NE(text.find(closingBanner), std::string::npos) << text;
    EXPECT_EQ(readFile(exception), "not a folder");
}

// A failure of the service itself after its folders exist (here the workers' reporters find no
// "DesignedCrystals" folder) is reported by the service in "stdout.txt"; nothing is produced, no closing
// banner follows, and the call returns normally.
TEST_F(CrystalPredictorTest, ServiceReportsItsOwnFailureAndReturns) {
    const fs::path work = root / "work";
    CrystalPredictor predictor = preparedPredictor(work, parameters(work, "2", "Na+_1 Cl-_1 3\n"));
    fs::remove(work / "DesignedCrystals");
    EXPECT_NO_THROW(predictor.produceCrystals());

    const std::string text = readFile(processFolder(work) / "stdout.txt");
    EXPECT_NE(text.find("Could not find the directory of \"" + (work / "DesignedCrystals").generic_string() + "\"."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("has designed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Finish"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_regular_file(processFolder(work) / "log.txt"));
}

// The production folder, the process folder and its "log.txt" must exist, each failure naming the path.
TEST_F(CrystalPredictorTest, ProductionPathsAreValidatedInOrder) {
    const fs::path work = root / "work";
    const CrystalPredictor predictor = preparedPredictor(work, parameters(work, "1", "Na+_1 Cl-_1 1\n"));
    const fs::path production = root / "production";
    const fs::path process = production / "Mpi_0";
    const auto messageOf = [&]() -> std::string {
        try {
            predictor.validateProductionPaths(production);
        } catch (const System::ExceptionServices::IException& e) {
            EXPECT_EQ(e.getClassName(), System::ExceptionServices::getTypeName<CrystalPredictor>());
            EXPECT_EQ(e.getMethodName(), "validateProductionPaths");
            return e.getMessage();
        }
        return "";
    };
    EXPECT_EQ(messageOf(), "Could not find the directory of \"" + production.generic_string() + "\".");
    fs::create_directory(production);
    EXPECT_EQ(messageOf(), "Could not find the directory of \"" + process.generic_string() + "\".");
    fs::create_directories(process / "log.txt");  // a folder where the log file belongs
    EXPECT_EQ(messageOf(), "Could not find the file of \"" + (process / "log.txt").generic_string() + "\".");
    fs::remove(process / "log.txt");
    EXPECT_EQ(messageOf(), "Could not find the file of \"" + (process / "log.txt").generic_string() + "\".");
    writeFile(process / "log.txt", "");
    EXPECT_EQ(messageOf(), "");
}

// With recording on, every structure's trajectory is filed with it: its frames follow every 10th
// optimiser step, the first carrying the elapsed count 10.
TEST_F(CrystalPredictorTest, RecordedTrajectoriesAreFiledWithEveryTenthStep) {
    const fs::path work = root / "work";
    CrystalPredictor predictor = preparedPredictor(
        work, parameters(work, "2", "Na+_1 Cl-_1 3\n", "Na+ 0.97 1.07 1.95\nCl- 1.76 1.86 1.95\n", "ON", "10"));
    predictor.produceCrystals();

    std::map<std::string, std::vector<std::uint64_t>> counts;
    for (const auto& entry : fs::recursive_directory_iterator(work / "DesignedCrystals")) {
        if (entry.path().filename() == "optimizationProcess.md") {
            for (const auto& frame : DesignTest::readFrames(entry.path())) {
                counts[entry.path().parent_path().filename().string()].push_back(frame.elapsedCount);
            }
        }
    }
    ASSERT_EQ(counts.size(), 3u);
    for (const char* name : {"Mpi_0_Production_1", "Mpi_0_Production_2", "Mpi_0_Production_3"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint64_t>& frames = counts[name];
        ASSERT_FALSE(frames.empty());
        for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k], 10 * (k + 1)) << k;
    }
}

// Every file of that name under the folder, none when the folder is missing.
std::vector<fs::path> filesNamed(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == name) files.push_back(entry.path());
    }
    return files;
}

// Where the worker files a design: under "Optima" when it ends feasible, under "Infeasible" otherwise, with
// and without recording. KCl with K+ five- and Cl- six-coordinate can never be feasible (a bond counts once at
// either end, and 5 is not 6): all its structures land under "Infeasible", none under "Optima". NaCl designs
// end either way: every structure filed under "Optima" keeps the distance rules of its radii (precise error
// rate 0.1, exclusion ratio 1.3), read back from its CIF file, and every one under "Infeasible" breaks them.
TEST_F(CrystalPredictorTest, FeasibleDesignsAreFiledUnderOptimaAndInfeasibleOnesUnderInfeasible) {
    const std::string radii = "Na+ 0.97 1.07 1.95\nK+ 1.33 1.43 1.95\nCl- 1.76 1.86 1.95\n";
    const std::map<std::uint16_t, BooleanAtomicSpecies> species = {
        {11, DesignTest::sodium()},
        {17, DesignTest::chlorine()},
        {19, BooleanAtomicSpecies{RoviVuzarod::Generic::IonicAtomicNumber("K+"),
                                  Constraints::CoordinationNumberConstraint(0, 5),
                                  Constraints::CovalentRadius(angstrom(1.0), angstrom(1.1)),
                                  Constraints::IonicRadius(angstrom(1.33), angstrom(1.43)),
                                  Constraints::IonicRepulsionRadius(angstrom(1.95))}}};
    const auto keepsRules = [&](const fs::path& cif) {
        const CrystallographicInformation information = CifStreamReader::loadCifFile(cif);
        std::vector<BooleanAtom> ions;
        for (const auto& site : information.getAtomSites()) {
            ions.emplace_back(species.at(site.getAtomicNumber().getValue()),
                              information.getUnitCell().toCartesianPosition(site.getPosition()));
        }
        return DesignTest::keepsIonicDistanceRules(information.getUnitCell().getLatticeMatrix(), ions, 0.1, 1.3);
    };
    for (const std::string recordFrequency : {"0", "10"}) {
        SCOPED_TRACE(recordFrequency);
        System::RandomSeedSource::useFixedSeed(3);
        const fs::path work = root / ("record" + recordFrequency);
        CrystalPredictor predictor =
            preparedPredictor(work, parameters(work, "1", "Na+_1 Cl-_1 8\nK+_1 Cl-_1 3\n", radii, "ON", recordFrequency,
                                               "Na+ 0\nK+ 0\nCl- 0\n", "Na+ 6\nK+ 5\nCl- 6\n"));
        predictor.produceCrystals();
        System::RandomSeedSource::useRandomDevice();
        EXPECT_FALSE(predictor.hasFailed());

        const fs::path optima = work / "DesignedCrystals" / "Optima";
        const fs::path infeasible = work / "DesignedCrystals" / "Infeasible";
        EXPECT_EQ(filesNamed(optima / "Cl_K", "optimalStructure.cif").size(), 0u);
        EXPECT_EQ(filesNamed(infeasible / "Cl_K" / "Cl_1_K_1", "optimalStructure.cif").size(), 3u);

        const std::vector<fs::path> feasibleNacl = filesNamed(optima / "Na_Cl", "optimalStructure.cif");
        EXPECT_GE(feasibleNacl.size(), 1u);
        for (const fs::path& cif : feasibleNacl) EXPECT_TRUE(keepsRules(cif)) << cif;
        for (const fs::path& cif : filesNamed(infeasible / "Na_Cl", "optimalStructure.cif")) {
            EXPECT_FALSE(keepsRules(cif)) << cif;
        }
        // While recording, every NaCl structure's trajectory is filed with it, in one tree or the other.
        EXPECT_EQ(filesNamed(optima / "Na_Cl", "optimizationProcess.md").size() +
                      filesNamed(infeasible / "Na_Cl", "optimizationProcess.md").size(),
                  recordFrequency == "0" ? 0u : 8u);
    }
}

}  // namespace
