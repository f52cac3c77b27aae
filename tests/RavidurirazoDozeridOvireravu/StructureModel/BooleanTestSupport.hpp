// Helpers of the Boolean model tests: a concrete constrainer, atoms from a short spec or an ion text, relations
// entered on both atoms, partner-set texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtomicSpecies.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/InteratomicDistanceConstrainer.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"

namespace BooleanTest {

using RavidurirazoDozeridOvireravu::StructureModel::AtomPairTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::CoordinationNumberConstraint;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::CovalentRadius;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::IonicRadius;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::IonicRepulsionRadius;
using Matrix = RoviVuzarod::Crystallography::UnitCell::Matrix;
using Vector = RoviVuzarod::Crystallography::UnitCell::Vector;

// The constrainer chain is abstract; this is its smallest concrete member.
class TestConstrainer : public RavidurirazoDozeridOvireravu::StructureModel::Internal::InteratomicDistanceConstrainer {
public:
    TestConstrainer() = default;
    using InteratomicDistanceConstrainer::addTranslatedCovalentBond;
    using InteratomicDistanceConstrainer::removeTranslatedCovalentBond;
};

// Radii in bohr and coordination numbers of one atom; defaults allow every bond.
struct AtomSpec {
    // Held as a bare pointer and parsed when makeAtom runs, so the text has to live until then;
    // string literals do.
    const char* ion;
    Vector fractional;
    // The fields without defaults stand first, so {"Na+", {0, 0, 0}} is a complete spec and a
    // third value sets the covalent number.
    std::int16_t covalentNumber = -1;
    std::int16_t ionicNumber = -1;
    double covalentMinimum = 1.0;
    double covalentMaximum = 1.5;
    // The default ionic range starts where the covalent one ends: 1.0 to 1.5 is covalent, 1.5 to
    // 2.0 ionic.
    double ionicMinimum = 1.5;
    double ionicMaximum = 2.0;
    double repulsionRadius = 1.25;
};

// "Na+", "O2-", or a bare symbol for a neutral atom.
inline RoviVuzarod::Generic::IonicAtomicNumber ion(std::string_view text) {
    // A sign marks a charged ion, which is parsed whole below. Without one the text is read as an
    // element symbol and given charge 0, so "Na" becomes sodium with charge 0.
    if (text.find_first_of("+-") == std::string_view::npos) {
        return RoviVuzarod::Generic::IonicAtomicNumber(RoviVuzarod::Generic::AtomicNumber(text), 0);
    }
    return RoviVuzarod::Generic::IonicAtomicNumber(text);
}

// The atom has no partners yet; tests add them with relate() or let a structure find them.
inline BooleanAtom makeAtom(const AtomSpec& spec, const Matrix& lattice) {
    BooleanAtom atom;
    atom.ion = ion(spec.ion);
    // The vector stands on the left because rows() stores the cell edges as matrix rows. With
    // cubic(10), the fractional position (0.5, 0, 0) becomes (5, 0, 0).
    atom.position = spec.fractional * lattice;
    atom.coordinationNumberConstraint = CoordinationNumberConstraint(spec.covalentNumber, spec.ionicNumber);
    atom.covalentRadius = CovalentRadius(spec.covalentMinimum, spec.covalentMaximum);
    atom.ionicRadius = IonicRadius(spec.ionicMinimum, spec.ionicMaximum);
    atom.ionicRepulsionRadius = IonicRepulsionRadius(spec.repulsionRadius);
    return atom;
}

enum class Relation { covalentBond, ionicBond, ionicRepulsion };

// An atom of the ion ("Na+", "O2-"; a bare symbol for a neutral atom) with default radii and constraint.
inline BooleanAtom makeAtom(const char* ion, const Vector& position = Vector{}) {
    using RoviVuzarod::Generic::IonicAtomicNumber;
    // The parameter hides the ion() function above, so this overload does its own parsing.
    BooleanAtomicSpecies species;
    // A successful parse fills species.ion directly; text it rejects is taken as a bare symbol
    // with charge 0, and an unknown symbol is left to AtomicNumber to handle.
    if (!IonicAtomicNumber::tryParse(ion, species.ion)) {
        species.ion = IonicAtomicNumber(RoviVuzarod::Generic::AtomicNumber(std::string_view(ion)), 0);
    }
    return BooleanAtom(species, position);
}

// Enters a relation between atom i and the image of atom j shifted by t on both atoms: in-cell sets for
// t = 0, otherwise (j, t) on atom i and (i, -t) on atom j.
inline void relate(std::vector<BooleanAtom>& atoms, std::uint16_t i, std::uint16_t j, const LatticeTranslation& t,
                   Relation relation) {
    // The indices may be equal, for an atom related to its own image. Both references then name
    // one atom, whose set receives t and -t.
    BooleanAtom& first = atoms[i];
    BooleanAtom& second = atoms[j];
    // In-cell repulsions leave here, so the next branch has just the two bond kinds to choose
    // between.
    if (t.isZero() && relation == Relation::ionicRepulsion) {
        first.ionicRepulsions.insert(j);
        second.ionicRepulsions.insert(i);
        return;
    }
    if (t.isZero()) {
        BooleanAtom::IndexSet& a = relation == Relation::covalentBond ? first.covalentBonds : first.ionicBonds;
        BooleanAtom::IndexSet& b = relation == Relation::covalentBond ? second.covalentBonds : second.ionicBonds;
        a.insert(j);
        b.insert(i);
        return;
    }
    // What gets here with this condition true is a repulsion to another cell. Testing the first
    // atom is enough to skip a repeat, because both sides are entered together.
    if (relation != Relation::covalentBond && relation != Relation::ionicBond) {
        if (!first.translatedIonicRepulsions.contains(TranslatedAtomIndex(j, t))) {
            first.translatedIonicRepulsions.emplace(j, t);
            second.translatedIonicRepulsions.emplace(i, -t);
        }
        return;
    }
    BooleanAtom::TranslatedIndexSet& a =
        relation == Relation::covalentBond ? first.translatedCovalentBonds : first.translatedIonicBonds;
    BooleanAtom::TranslatedIndexSet& b =
        relation == Relation::covalentBond ? second.translatedCovalentBonds : second.translatedIonicBonds;
    // Seen from atom j, atom i lies the opposite way. Relating 0 and 1 by (0,1,0) stores
    // (1,(0,1,0)) on atom 0 and (0,(0,-1,0)) on atom 1; relating 1 and 0 by (0,-1,0) stores the
    // same two entries.
    a.insert(TranslatedAtomIndex(j, t));
    b.insert(TranslatedAtomIndex(i, -t));
}

inline Matrix rows(const Vector& a, const Vector& b, const Vector& c) {
    Matrix lattice;
    lattice.setRow(0, a);
    lattice.setRow(1, b);
    lattice.setRow(2, c);
    return lattice;
}

inline Matrix cubic(double edge) { return rows(Vector{edge, 0, 0}, Vector{0, edge, 0}, Vector{0, 0, edge}); }

// Works with whatever type offers setStructure(UnitCell, atoms). Atoms keep the order of the
// specs, so a spec's position in the list is its atom index.
template <typename Structure>
void setAtoms(Structure& structure, const Matrix& lattice, const std::vector<AtomSpec>& specs) {
    std::vector<BooleanAtom> atoms;
    for (const AtomSpec& spec : specs) {
        atoms.push_back(makeAtom(spec, lattice));
    }
    structure.setStructure(RoviVuzarod::Crystallography::UnitCell(lattice), std::move(atoms));
}

inline std::string text(const LatticeTranslation& t) {
    std::string result = "(";
    result.append(std::to_string(t.u)).append(",").append(std::to_string(t.v)).append(",");
    result.append(std::to_string(t.w)).append(")");
    return result;
}

// Gives "0-1(0,0,1)" for atoms 0 and 1 with translation (0,0,1).
inline std::string text(const AtomPairTranslation& p) {
    return std::to_string(p.i) + "-" + std::to_string(p.j) + text(p.translation);
}

template <typename Set>
std::string sortedText(const Set& set) {
    std::vector<std::string> items;
    for (const auto& item : set) {
        // Chosen at compile time, since std::to_string has no overload for a translated index. The
        // decay strips the const reference of the loop variable before the types are compared.
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, TranslatedAtomIndex>) {
            items.push_back(std::to_string(item.index) + text(item.translation));
        } else {
            items.push_back(std::to_string(item));
        }
    }
    // Sorting makes the text independent of the set's iteration order. It compares strings, not
    // numbers, so the indices 2 and 10 come out as "10 2".
    std::sort(items.begin(), items.end());
    std::string result;
    for (const std::string& item : items) {
        result += (result.empty() ? "" : " ") + item;
    }
    return result;
}

// The non-empty partner sets of an atom: "ion{1} tion{0(-1,0,0)}" and so on, "-" when all are empty.
inline std::string relations(const BooleanAtom& atom) {
    std::string result;
    // Writes nothing for an empty set, so expected texts name just the relations present, in the
    // fixed order of the calls below.
    const auto add = [&](const char* name, const std::string& items) {
        if (!items.empty()) {
            result += (result.empty() ? "" : " ") + std::string(name) + "{" + items + "}";
        }
    };
    add("cov", sortedText(atom.covalentBonds));
    add("ion", sortedText(atom.ionicBonds));
    add("rep", sortedText(atom.ionicRepulsions));
    add("tcov", sortedText(atom.translatedCovalentBonds));
    add("tion", sortedText(atom.translatedIonicBonds));
    add("trep", sortedText(atom.translatedIonicRepulsions));
    return result.empty() ? "-" : result;
}

}  // namespace BooleanTest
