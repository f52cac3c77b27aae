// What a prediction run is asked to do: thread counts, filing and design settings, compositions with their counts.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReportParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtomicSpecies.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction {

class CrystalPredictionRequest {
public:
    using IonicAtomicNumber = RoviVuzarod::Generic::IonicAtomicNumber;
    using IonicComposition = RoviVuzarod::Generic::ChemicalComposition<IonicAtomicNumber>;
    using SpeciesComposition = RoviVuzarod::Generic::ChemicalComposition<StructureModel::BooleanAtomicSpecies>;
    // Every species combination of every request with its number of structures: request lines in file order,
    // the combinations of one line in the assigner's order. A list, since species compare by their ions alone.
    using StructureCounts = std::vector<std::pair<SpeciesComposition, std::uint64_t>>;
    using CrystalProductionReportParameters = Design::Diagnostics::CrystalProductionReportParameters;

    // Largest thread count and ion count a run takes: both are kept in 16 bits.
    static constexpr std::uint64_t maximumCount = 65535;
    // Most atoms in the cell of a request (the sum of its item counts). A design holds about 64 KB per atom at the
    // default cut-off ratios (CsCl cells of 256 to 4096 atoms), so that this many take about 1 GB.
    static constexpr std::uint64_t maximumAtomCount = 16384;
    // Most species in the combinations of all requests (each combination holds one per ion), all of which stay in
    // memory for the run: about 200 bytes each.
    static constexpr std::uint64_t maximumSpeciesCount = 1048576;

    CrystalPredictionRequest();
    CrystalPredictionRequest(const CrystalPredictionRequest&) = default;
    CrystalPredictionRequest(CrystalPredictionRequest&&) noexcept = default;
    CrystalPredictionRequest& operator=(const CrystalPredictionRequest&) = default;
    CrystalPredictionRequest& operator=(CrystalPredictionRequest&&) noexcept = default;
    virtual ~CrystalPredictionRequest() = default;

    // Reads the thread counts of "CRYSTAL_PREDICTION_COMPUTER_SETTINGS" (a total or a count per design that
    // does not divide it, or a total above 65535, throws InvalidFileException), the filing settings, the design
    // settings and the composition requests, in this order, from the whole parameter file.
    void initialize(const System::IO::StreamReader& parameters);
    // Reads "CRYSTAL_STRUCTURE_PREDICTION" (one request per line; an equal later request is ignored; a number too
    // large for an int throws ArgumentOutOfRangeException, a cell of more than maximumAtomCount atoms
    // InvalidFileException, both naming the line), then loads the radius tables and expands each request into its
    // species combinations, which share its number of structures evenly (rounded down). Combinations whose
    // species would number more than maximumSpeciesCount throw InvalidFileException naming the line before any
    // is built; running out of memory while they are built throws OutOfMemoryException naming the line.
    void readChemicalCompositionRequests(const System::IO::StreamReader& parameters);
    // One request item such as "Na+_1", "O2-_3" or "Si_1": the ion and its count. Throws
    // ArgumentOutOfRangeException for an unreadable item, a count of 0, a count above 65535 or one too large
    // for an int.
    static std::pair<IonicAtomicNumber, std::uint16_t> toChemicalComposition(std::string_view item);

    std::uint64_t getTotalThreadCount() const { return totalThreadCount; }
    std::uint64_t getThreadCountPerCrystalDesign() const { return threadCountPerCrystalDesign; }
    const CrystalProductionReportParameters& getProductionReportParameters() const {
        return productionReportParameters;
    }
    // The console application sets the production name here after initialize.
    CrystalProductionReportParameters& getProductionReportParameters() { return productionReportParameters; }
    const Design::CrystalDesignParameters& getDesignParameters() const { return designParameters; }
    const StructureCounts& getStructureCounts() const { return structureCounts; }
    // The leftovers of killed runs that the check of the folders found in "Factory" and "DesignedCrystals", to be
    // removed once the run starts writing.
    System::IO::LeftoverSweep& getLeftovers() { return leftovers; }

private:
    void validateThreadings() const;
    // toChemicalComposition of an item of the request line, which a count too large for an int names.
    static std::pair<IonicAtomicNumber, std::uint16_t> readItem(std::string_view item, std::string_view line);

    std::uint64_t totalThreadCount;
    std::uint64_t threadCountPerCrystalDesign = 1;
    CrystalProductionReportParameters productionReportParameters;
    Design::CrystalDesignParameters designParameters;
    StructureCounts structureCounts;
    System::IO::LeftoverSweep leftovers;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction
