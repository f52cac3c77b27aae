// The work of each fuzz target on one input, shared by the fuzzers and the unit tests that replay their findings.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/CrystalAppraisalManager.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/CrystalAppraiser.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractionManager.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictionRequest.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/CovalentRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/IonicRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/IO/StreamReader.hpp"

namespace TavrinFuzz {

// Crystals with more atoms than this after expansion by their operations are not analysed.
inline constexpr std::size_t maximumExpandedAtoms = 256;

// Runs the step; a failure that the program reports (its own exceptions and those of the standard library) is
// a normal end. Anything else passes on and is a finding.
template <typename Step>
void runReportingFailures(const Step& step) {
    try {
        step();
    } catch (const System::ExceptionServices::IException&) {
    } catch (const std::exception&) {
    }
}

// A folder of this process for the files a target needs; made once, removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("tavrin-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(
                std::filesystem::temp_directory_path() / ("tavrin-fuzz-" + std::to_string(::getpid())), ignored);
        });
        return made;
    }();
    return folder;
}

// An empty file whose name the CIF reader puts in its messages.
inline const RoviVuzarod::Crystallography::IO::CifStreamReader& scratchReader() {
    static const std::filesystem::path path = [] {
        std::ofstream(scratchFolder() / "input.cif").flush();
        return scratchFolder() / "input.cif";
    }();
    static const RoviVuzarod::Crystallography::IO::CifStreamReader reader(path);
    return reader;
}

// Reads the text as a CIF file.
inline void readCif(std::string_view text) {
    runReportingFailures([&] { static_cast<void>(scratchReader().readCrystallographicInformation(text)); });
}

// Reads the text as a CIF file and puts the crystal through the extraction analysis, writing nothing: the
// pre-check, the primitive and conventional structures, the acceptance test, the substructure and the
// symmetry information that a filed CIF would carry.
inline void analyseCrystal(std::string_view text) {
    using RavidurirazoDozeridOvireravu::ApplicationServices::Extraction::CrystalExtractionManager;
    static CrystalExtractionManager manager = [] {
        CrystalExtractionManager made;
        made.initialize(
            System::IO::StreamReader("&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nX Any\nC 1+ 2+ 3+ 4+\n"
                                     "&CRYSTAL_EXTRACTION_SUBSTRUCTURE_DEFINITION\nFeasible.Super.Chemical.System C\n"
                                     "Maximum.Correlation.Radius 4\n"
                                     "&CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY\nC i m C2 C3 C4\n"
                                     "&CRYSTAL_EXTRACTION_VERTEX_SHARING_GEOMETRICAL_FRUSTRATION\nC C\n"));
        return made;
    }();
    runReportingFailures([&] {
        const auto information = scratchReader().readCrystallographicInformation(text);
        const std::size_t operations = information.getSymmetryOperations().size();
        if (information.getAtomSites().size() * (operations == 0 ? 1 : operations) > maximumExpandedAtoms ||
            !manager.isFeasibleCrystallographicInformation(information)) {
            return;
        }
        const auto& analyzer = manager.getVoronoiCrystallographicAnalyzer();
        const auto primitive = analyzer.readCifFile(information);
        const auto voronoi = analyzer.createVoronoiCrystalStructure(primitive);
        if (voronoi.hasInfeasibleInteratomicDistance(analyzer.getLowerBoundOfFeasibleInteratomicDistance()) ||
            !manager.isOptimalCrystal(primitive, voronoi)) {
            return;
        }
        const auto conventional = analyzer.readConventionalCifFile(information);
        static_cast<void>(primitive.getAnonymousFingerprint());
        static_cast<void>(primitive.getDetailedFingerprint());
        const RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher searcher(0.18897261246257704);
        static_cast<void>(searcher.getCrystallographicInformation(conventional.getUnitCell(), conventional.getAtoms(),
                                                                  conventional.getSpaceGroupNumber()));
        auto& assigner = manager.getSuperChemicalElementAssigner();
        assigner.assignSuperChemicalElements(voronoi);
        const auto substructure = manager.getSubstructureAnalyzer().createSubstructure(voronoi, assigner);
        assigner.clearSuperAtomicSymbolDictionary();
        if (!substructure.getAtoms().empty()) {
            static_cast<void>(analyzer.createConventionalStructure(substructure).getAnonymousFingerprint());
        }
    });
}

// Reads the text as a parameter file with the readers of both services that touch no file: every analysis and
// constraint block, the replacement block, the thread count and the appraisal mode.
inline void readParameters(std::string_view text) {
    using namespace RavidurirazoDozeridOvireravu::ApplicationServices;
    runReportingFailures([&] {
        const System::IO::StreamReader parameters(text);
        Extraction::CrystalExtractionManager().initialize(parameters);
    });
    runReportingFailures([&] {
        const System::IO::StreamReader parameters(text);
        Appraisal::CrystalAppraisalManager().initialize(parameters);
        for (const char* block : {"CRYSTAL_EXTRACTION_COMPUTER_SETTINGS", "CRYSTAL_APPRAISAL_COMPUTER_SETTINGS"}) {
            const System::IO::StreamReader settings = parameters.getListBlock("&", block);
            std::uint16_t threads = 0;
            settings.tryReadUInt16Value("Maximum.Number.of.Total.Threading", threads);
            std::filesystem::path path;
            settings.tryReadPathValue("Cif.Database.Folder.Path", path);
            settings.tryReadPathValue("Work.Folder.Path", path);
            std::string mode;
            Appraisal::AppraisalMode appraisalMode{};
            if (settings.tryReadTextValue("Appraisal.Mode", mode)) {
                Appraisal::toAppraisalMode(mode, appraisalMode);
            }
        }
    });
}

// A design is run only for a first composition of at most this many atoms whose design takes at most this
// many optimiser steps, with the default cut-off ratios or smaller ones.
inline constexpr std::size_t maximumDesignedAtoms = 6;
inline constexpr std::uint64_t maximumDesignSteps = 1200;
inline constexpr double maximumCutoffRatio = 4.0;

// Designs one structure of the request's first composition as a prediction worker does, filing nothing.
inline void designFirstComposition(
    const RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::CrystalPredictionRequest& request) {
    using namespace RavidurirazoDozeridOvireravu;
    const auto& counts = request.getStructureCounts();
    if (counts.empty()) return;
    const auto& composition = counts.front().first;
    std::size_t atoms = 0;
    for (const auto& [species, count] : composition) atoms += count;
    const Design::CrystalDesignParameters& parameters = request.getDesignParameters();
    const auto& options = parameters.getStructuralOptimizationOptions();
    Design::CrystalDesigner designer;
    designer.setDesignParameters(parameters);
    if (atoms == 0 || atoms > maximumDesignedAtoms || designer.getStepLimit() > maximumDesignSteps ||
        options.getInteratomicDistanceTracerCutoffRatio() > maximumCutoffRatio ||
        options.getInteratomicDistanceConstrainerCutoffRatio() > maximumCutoffRatio) {
        return;
    }
    Design::Generation::RandomStructureGenerator generator;
    generator.setGenerationParameters(
        parameters.getInitialStructureGenerationParameters().getRandomStructureGenerationParameters());
    generator.setComposition(composition);
    // The worker's target volume: spheres of the maximum radius (factor 1.33333333333333) over the packing.
    double volume = 0.0;
    for (const auto& [species, count] : composition) {
        const double radius = species.ion.getOxidationState().getValue() != 0 ? species.ionicRadius.getMaximum()
                                                                              : species.covalentRadius.getMaximum();
        volume += count * 1.33333333333333 * radius * radius * radius;
    }
    generator.setTargetVolume(volume / generator.getGenerationParameters().getInitialPackingFraction());
    StructureModel::BooleanCrystalStructure structure;
    generator.generate(structure);
    designer.designCrystal(structure);
    const double rate = parameters.getPreciseOptimizationParameters().getFeasibleGeometricalConstraintErrorRate();
    if (rate > 0) structure.setFeasibleErrorRate(rate);
    static_cast<void>(structure.toOptimalCrystalStructure());
    static_cast<void>(structure.isFeasible());
}

// Reads the text as a prediction parameter file: the settings, every design block, the requests with the radius
// and coordination tables and their expansion; then designs one structure when the first composition is small
// and the budget short. Every line naming the work folder is made to name a folder of this process, so that the
// folders the settings make land there. The process-wide tables and caches start empty for every input.
inline void readPrediction(std::string_view text) {
    using RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::CrystalPredictionRequest;
    static const std::string workLine = "Work.Folder.Path \"" + scratchFolder().string() + "\"";
    std::string rewritten;
    rewritten.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        rewritten += line.find("Work.Folder.Path") == std::string_view::npos ? line : std::string_view(workLine);
        rewritten += '\n';
        start = end + 1;
    }
    RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable::resetForTesting();
    RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable::resetForTesting();
    RavidurirazoDozeridOvireravu::StructureModel::Constraints::CoordinationFeasibilityCaches::clearForTesting();
    runReportingFailures([&] {
        CrystalPredictionRequest request;
        request.initialize(System::IO::StreamReader(rewritten));
        designFirstComposition(request);
    });
}

}  // namespace TavrinFuzz
