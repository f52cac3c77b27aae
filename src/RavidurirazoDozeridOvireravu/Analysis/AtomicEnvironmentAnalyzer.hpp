// Limits on the number of distinct atomic environments of a crystal.
#pragma once

#include <cstdint>
#include <limits>
#include <map>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

// Settings of "CRYSTAL_EXTRACTION_ATOMIC_ENVIRONMENT_CONSTRAINTS". Environments are counted per ionic
// species (Fe2+ and Fe3+ apart); anions have a negative, cations a positive oxidation state.
class AtomicEnvironmentAnalyzer {
public:
    using IonicAtomicNumber = RoviVuzarod::Generic::IonicAtomicNumber;
    using EnvironmentCounts = std::map<IonicAtomicNumber, std::uint64_t>;

    static constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

    AtomicEnvironmentAnalyzer() = default;
    AtomicEnvironmentAnalyzer(const AtomicEnvironmentAnalyzer&) = default;
    AtomicEnvironmentAnalyzer(AtomicEnvironmentAnalyzer&&) noexcept = default;
    AtomicEnvironmentAnalyzer& operator=(const AtomicEnvironmentAnalyzer&) = default;
    AtomicEnvironmentAnalyzer& operator=(AtomicEnvironmentAnalyzer&&) noexcept = default;
    virtual ~AtomicEnvironmentAnalyzer() = default;

    // Reads the block from the whole parameter file. A switch absent or without a value keeps its
    // value; any other switch text throws InvalidFileException. An absent or unreadable maximum
    // means no limit.
    void initialize(const System::IO::StreamReader& parameters);

    // True when the total, anionic, cationic and per-species counts are all within their limits.
    bool isFeasible(const StructureModel::OptimalCrystalStructure& structure) const;
    // Number of distinct environments per species of the representative atom.
    EnvironmentCounts getAtomicEnvironments(const StructureModel::OptimalCrystalStructure& structure) const;
    // Same environment under the four switches; the atoms' own species are not compared.
    bool isEqualAtomicEnvironment(const StructureModel::OptimalAtom& left,
                                  const StructureModel::OptimalAtom& right) const;

    bool isSiteLabelIdentified() const { return siteLabelIdentified; }
    bool isSiteSymmetryIdentified() const { return siteSymmetryIdentified; }
    bool areCoordinationsIdentified() const { return coordinationsIdentified; }
    bool areCoordinationPolyhedraLinkingsIdentified() const { return coordinationPolyhedraLinkingsIdentified; }
    std::uint64_t getMaximumNumberOfAtomicEnvironments() const { return maximumNumberOfAtomicEnvironments; }
    std::uint64_t getMaximumNumberOfAnionicEnvironments() const { return maximumNumberOfAnionicEnvironments; }
    std::uint64_t getMaximumNumberOfCationicEnvironments() const { return maximumNumberOfCationicEnvironments; }
    std::uint64_t getMaximumNumberOfEnvironmentsPerElement() const { return maximumNumberOfEnvironmentsPerElement; }
    std::uint64_t getMaximumNumberOfEnvironmentsPerAnionicElement() const {
        return maximumNumberOfEnvironmentsPerAnionicElement;
    }
    std::uint64_t getMaximumNumberOfEnvironmentsPerCationicElement() const {
        return maximumNumberOfEnvironmentsPerCationicElement;
    }

private:
    bool siteLabelIdentified = true;
    bool siteSymmetryIdentified = true;
    bool coordinationsIdentified = true;
    bool coordinationPolyhedraLinkingsIdentified = true;
    std::uint64_t maximumNumberOfAtomicEnvironments = unlimited;
    std::uint64_t maximumNumberOfAnionicEnvironments = unlimited;
    std::uint64_t maximumNumberOfCationicEnvironments = unlimited;
    std::uint64_t maximumNumberOfEnvironmentsPerElement = unlimited;
    std::uint64_t maximumNumberOfEnvironmentsPerAnionicElement = unlimited;
    std::uint64_t maximumNumberOfEnvironmentsPerCationicElement = unlimited;
};

}  // namespace RavidurirazoDozeridOvireravu::Analysis
