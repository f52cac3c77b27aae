// The prediction service in process: the shared counter, progress lines, seeds of the workers' generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictor.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunValues.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/RadiusTablesTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
namespace Prediction = RavidurirazoDozeridOvireravu::ApplicationServices::Prediction;
using Prediction::CrystalPredictor;
using ProduceCrystals = CrystalPredictor::ProduceCrystals;

// NaCl with six-coordinate radii; one global, local and precise stage each, kept short.
std::string parameters(const fs::path& work, const std::string& threads, const std::string& requests) {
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
           "\"\nInfeasible.Crystal.Data.Outputs ON\nExceptional.Crystal.Data.Outputs ON\n"
           "&CRYSTAL_STRUCTURE_PREDICTION\n" +
           requests +
           "&IONIC_RADIUS\nNa+ 0.97 1.07 1.95\nCl- 1.76 1.86 1.95\n"
           "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nNa+ 0\nCl- 0\n"
           "&FEASIBLE_IONIC_COORDINATION_NUMBERS\nNa+ 6\nCl- 6\n"
           "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\nMaximum.Steps.of.Structural.Optimization 2000\n" +
           stages;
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
    EXPECT_THROW(worker.setStdFilePath(fs::path()), System::ExceptionServices::ArgumentOutOfRangeException);
}

}  // namespace
