// CIF test helpers: reference values of the real crystals and the expansion by symmetry operations.
#pragma once

#include <cctype>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace TavrinTest {

// One line of reference.jsonl, the fields the CIF tests compare.
struct CifReference {
    std::string file;
    std::string formulaConventional;  // "La4 Mn4 O12"
    unsigned atomsConventional = 0;
    unsigned operationsWritten = 0;
    unsigned siteRows = 0;
    std::map<std::string, int> spaceGroups;  // precision in angstrom ("0.01") to number
    struct Site {
        std::string label;
        std::string wyckoff;
        double fract[3] = {0, 0, 0};
    };
    std::vector<Site> sites;
};

namespace Internal {

// The text after "key": in a JSON line, from position start on.
inline std::size_t findJsonValue(const std::string& line, const std::string& key, std::size_t start = 0) {
    const std::string pattern = "\"" + key + "\": ";
    const std::size_t found = line.find(pattern, start);
    return found == std::string::npos ? std::string::npos : found + pattern.size();
}

inline std::string jsonString(const std::string& line, std::size_t at) {
    if (at == std::string::npos || line[at] != '"') {
        return std::string();
    }
    return line.substr(at + 1, line.find('"', at + 1) - at - 1);
}

inline double jsonNumber(const std::string& line, std::size_t at) {
    return at == std::string::npos ? std::nan("") : std::stod(line.substr(at));
}

}  // namespace Internal

// Reads the fields of CifReference from every line of a reference.jsonl file.
inline std::vector<CifReference> readCifReferences(const std::string& path) {
    using namespace Internal;
    std::vector<CifReference> references;
    std::ifstream stream(path);
    std::string line;
    while (std::getline(stream, line)) {
        CifReference reference;
        reference.file = jsonString(line, findJsonValue(line, "file"));
        reference.formulaConventional = jsonString(line, findJsonValue(line, "formula_conventional"));
        reference.atomsConventional =
            static_cast<unsigned>(jsonNumber(line, findJsonValue(line, "n_atoms_conventional")));
        reference.operationsWritten =
            static_cast<unsigned>(jsonNumber(line, findJsonValue(line, "n_operations_written")));
        reference.siteRows = static_cast<unsigned>(jsonNumber(line, findJsonValue(line, "n_site_rows")));
        const std::size_t groups = findJsonValue(line, "spacegroup_spglib");
        for (const char* precision : {"0.001", "0.01", "0.1", "0.3"}) {
            const std::size_t at = findJsonValue(line, precision, groups);
            reference.spaceGroups[precision] = static_cast<int>(jsonNumber(line, findJsonValue(line, "number", at)));
        }
        // Sites: each holds "fract": [x, y, z], then later "label" and "wyckoff".
        std::size_t at = findJsonValue(line, "sites");
        while ((at = findJsonValue(line, "fract", at)) != std::string::npos) {
            CifReference::Site site;
            std::size_t cursor = at + 1;
            for (double& value : site.fract) {
                value = std::stod(line.substr(cursor));
                cursor = line.find_first_of(",]", cursor) + 1;
            }
            site.label = jsonString(line, findJsonValue(line, "label", at));
            site.wyckoff = jsonString(line, findJsonValue(line, "wyckoff", at));
            reference.sites.push_back(site);
        }
        references.push_back(reference);
    }
    return references;
}

// One atom of the expanded cell.
struct ExpandedAtom {
    RoviVuzarod::Generic::IonicAtomicNumber ion;
    RoviVuzarod::Crystallography::UnitCell::Vector fractional;
    RoviVuzarod::Crystallography::UnitCell::Vector cartesian;
};

// Every site mapped by every operation and wrapped into the cell; an image within the
// operation's distance tolerance of an atom of the same element (in any neighbouring
// cell) is the same atom.
inline std::vector<ExpandedAtom> expandBySymmetry(
    const RoviVuzarod::Crystallography::CrystallographicInformation& information) {
    using RoviVuzarod::Crystallography::UnitCell;
    const UnitCell::Matrix& lattice = information.getUnitCell().getLatticeMatrix();
    std::vector<ExpandedAtom> atoms;
    for (const auto& site : information.getAtomSites()) {
        const RoviVuzarod::Generic::IonicAtomicNumber ion(site.getAtomicNumber(),
                                                          RoviVuzarod::Generic::OxidationState(site.getFormalCharge()));
        for (const auto& operation : information.getSymmetryOperations()) {
            UnitCell::Vector fractional = operation.apply(site.getPosition());
            for (std::size_t k = 0; k < 3; ++k) {
                fractional[k] -= std::floor(fractional[k]);
                if (fractional[k] >= 1.0) fractional[k] = 0.0;
            }
            const UnitCell::Vector cartesian = fractional * lattice;
            const double tolerance = operation.getDistanceTolerance();
            bool duplicate = false;
            for (const ExpandedAtom& atom : atoms) {
                if (atom.ion.getAtomicNumber() != ion.getAtomicNumber()) continue;
                for (int i = -1; i <= 1 && !duplicate; ++i) {
                    for (int j = -1; j <= 1 && !duplicate; ++j) {
                        for (int l = -1; l <= 1 && !duplicate; ++l) {
                            double squared = 0.0;
                            for (std::size_t k = 0; k < 3; ++k) {
                                const double d = cartesian[k] + i * lattice(0, k) + j * lattice(1, k) +
                                                 l * lattice(2, k) - atom.cartesian[k];
                                squared += d * d;
                            }
                            duplicate = squared < tolerance * tolerance;
                        }
                    }
                }
                if (duplicate) break;
            }
            if (!duplicate) {
                atoms.push_back(ExpandedAtom{ion, fractional, cartesian});
            }
        }
    }
    return atoms;
}

// Element symbol to count of a composition.
template <typename Composition>
std::map<std::string, unsigned> toElementCounts(const Composition& composition) {
    std::map<std::string, unsigned> counts;
    for (const auto& [atomicNumber, count] : composition) {
        counts[atomicNumber.toElementSymbol().toString()] += count;
    }
    return counts;
}

// Element counts of a formula text such as "La4 Mn4 O12" (a missing count is 1).
inline std::map<std::string, unsigned> parseFormula(const std::string& formula) {
    std::map<std::string, unsigned> counts;
    std::size_t i = 0;
    while (i < formula.size()) {
        if (formula[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < formula.size() && std::islower(static_cast<unsigned char>(formula[j]))) ++j;
        const std::string symbol = formula.substr(i, j - i);
        std::size_t k = j;
        while (k < formula.size() && std::isdigit(static_cast<unsigned char>(formula[k]))) ++k;
        counts[symbol] += k > j ? static_cast<unsigned>(std::stoul(formula.substr(j, k - j))) : 1u;
        i = k;
    }
    return counts;
}

}  // namespace TavrinTest
