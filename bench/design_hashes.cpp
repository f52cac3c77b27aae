// Fixed-seed designs of the four bench crystals, hashed: a change that should leave designs as they were
// must leave every line of the output as it was.
// Usage: bench_design_hashes [designs per crystal (40)] [first seed (1)]
// Each design resets the process-wide seed source to its own seed, then builds its generator and
// structure; the designs run in one thread, in order, so the feasibility caches fill the same way.
// Per crystal: the hash of the cell, positions, partner sets, pair counts and verdict of every design,
// the count of feasible, infeasible and exceptional designs; then one hash over all crystals.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "DesignBenchSupport.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "System/Fnv1aHash.hpp"
#include "System/IO/StreamReader.hpp"
#include "System/RandomSeedSource.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Design::CrystalDesigner;
using RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters;
using RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerator;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using System::Fnv1aHash;

// Feeds the bytes of a value into the hash.
template <typename T>
void appendBytes(Fnv1aHash& hash, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    hash.append(std::string_view(bytes, sizeof(T)));
}

// A set's members in ascending order, so that the hash does not depend on its iteration order.
template <typename Set>
void appendSorted(Fnv1aHash& hash, const Set& set) {
    std::vector<typename Set::value_type> members(set.begin(), set.end());
    std::sort(members.begin(), members.end());
    appendBytes(hash, members.size());
    for (const auto& member : members) {
        if constexpr (std::is_same_v<typename Set::value_type, TranslatedAtomIndex>) {
            appendBytes(hash, member.index);
            appendBytes(hash, member.translation.u);
            appendBytes(hash, member.translation.v);
            appendBytes(hash, member.translation.w);
        } else {
            appendBytes(hash, member);
        }
    }
}

void appendStructure(Fnv1aHash& hash, const BooleanCrystalStructure& structure) {
    const auto& lattice = structure.getUnitCell().getLatticeMatrix();
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) appendBytes(hash, lattice(r, c));
    }
    for (const BooleanAtom& atom : structure.getAtoms()) {
        appendBytes(hash, atom.ion.getAtomicNumber().getValue());
        appendBytes(hash, atom.ion.getOxidationState().getValue());
        for (std::size_t k = 0; k < 3; ++k) appendBytes(hash, atom.position[k]);
        appendSorted(hash, atom.covalentBonds);
        appendSorted(hash, atom.ionicBonds);
        appendSorted(hash, atom.ionicRepulsions);
        appendSorted(hash, atom.translatedCovalentBonds);
        appendSorted(hash, atom.translatedIonicBonds);
        appendSorted(hash, atom.translatedIonicRepulsions);
    }
    appendBytes(hash, structure.getTracedPairs().size());
    appendBytes(hash, structure.getConstrainedPairs().size());
}

}  // namespace

int main(int argc, char** argv) {
    const int designsPerCrystal = argc > 1 ? std::atoi(argv[1]) : 40;
    const std::uint32_t firstSeed = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
    const System::IO::StreamReader text(DesignBench::parameterText(std::filesystem::temp_directory_path()));
    CrystalDesignParameters parameters;
    parameters.initialize(text);
    CrystalDesigner designer;
    designer.setDesignParameters(parameters);
    const double preciseRate =
        parameters.getPreciseOptimizationParameters().getFeasibleGeometricalConstraintErrorRate();

    Fnv1aHash overall;
    std::uint32_t seed = firstSeed;
    for (const DesignBench::Crystal& crystal : DesignBench::crystals()) {
        Fnv1aHash hash;
        int feasible = 0;
        int infeasible = 0;
        int exceptional = 0;
        for (int k = 0; k < designsPerCrystal; ++k, ++seed) {
            System::RandomSeedSource::useFixedSeed(seed);
            RandomStructureGenerator generator;
            DesignBench::setUpGenerator(generator, crystal, parameters);
            BooleanCrystalStructure structure;
            try {
                generator.generate(structure);
                designer.designCrystal(structure);
                structure.setFeasibleErrorRate(preciseRate);
                const bool verdict = structure.isFeasible();
                ++(verdict ? feasible : infeasible);
                hash.append(verdict ? "feasible" : "infeasible");
                appendStructure(hash, structure);
            } catch (const std::exception& error) {
                ++exceptional;
                hash.append("exception:");
                hash.append(error.what());
            }
        }
        std::printf("%-11s %016llx  feasible %d infeasible %d exceptional %d\n", crystal.name,
                    static_cast<unsigned long long>(hash.getValue()), feasible, infeasible, exceptional);
        appendBytes(overall, hash.getValue());
    }
    std::printf("%-11s %016llx\n", "all", static_cast<unsigned long long>(overall.getValue()));
    System::RandomSeedSource::useRandomDevice();
    return 0;
}
