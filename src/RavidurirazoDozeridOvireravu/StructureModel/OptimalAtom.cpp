/*
 * Collects the ions around one atom and its links to other centres, and writes them as fingerprint
 * text. The add methods keep each list sorted, so the same environment compares equal and prints
 * alike whatever the order of the calls. Both fingerprint methods need the site symmetry, which
 * the constructors leave empty, so it has to be set first. Equality and isBefore treat the
 * environment differently: equality compares full entries and throws on a mismatch, while isBefore
 * ranks by list sizes after the base order.
 */
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"

#include <algorithm>

#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiAtom.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

namespace {

using System::ExceptionServices::InvalidOperationException;

template <typename T>
void insertSorted(std::vector<T>& list, T entry) {
    // Equal entries are kept, since the list sizes are the counts in the fingerprint; upper_bound
    // puts a new one after its equals. The search is done before insert moves the entry, because
    // std::move itself is only a cast.
    list.insert(std::upper_bound(list.begin(), list.end(), entry), std::move(entry));
}

constexpr const char* siteSymmetryKey = "\tSite.Symmetry.Symbol\t\t";

}  // namespace

OptimalAtom::OptimalAtom(const VoronoiAtom& atom) : CrystallographicAtom(atom.getIon(), atom.getPosition()) {}

OptimalAtom::OptimalAtom(const Ion& ion, const Vector& position) : CrystallographicAtom(ion, position) {}

void OptimalAtom::addCoordination(const Ion& ion) { insertSorted(coordinations, ion); }

void OptimalAtom::addVertexSharing(const Ion& centre, const Ion& bridge) {
    insertSorted(vertexSharings, VertexSharing(centre, bridge));
}

void OptimalAtom::addEdgeSharing(const Ion& centre, const Ion& firstBridge, const Ion& secondBridge) {
    // The smaller bridge goes first, so bridges (X, Y) and (Y, X) give one and the same record and
    // cannot make two equal environments look different.
    if (secondBridge < firstBridge) {
        insertSorted(edgeSharings, EdgeSharing{centre, secondBridge, firstBridge});
    } else {
        insertSorted(edgeSharings, EdgeSharing{centre, firstBridge, secondBridge});
    }
}

void OptimalAtom::addFaceSharing(const Ion& centre, std::vector<Ion> bridges) {
    // Sorting works on the by-value copy, so the caller's list keeps its order and can be passed
    // again for the other centre of the link.
    std::sort(bridges.begin(), bridges.end());
    insertSorted(faceSharings, FaceSharing{centre, std::move(bridges)});
}

// Writes counts but no ions, which lets getAnonymousFingerprint compare sites of different
// elements by this text.
std::string OptimalAtom::getFingerprint() const {
    const std::string& siteSymmetry = getSiteSymmetrySymbol().getText();
    if (siteSymmetry.empty()) {
        throw InvalidOperationException(typeid(*this), "getFingerprint", "Site symmetry symbol is empty.");
    }
    std::string text;
    text += siteSymmetryKey + siteSymmetry + "\n";
    text += "\tCoordination.Number\t\t" + std::to_string(coordinations.size()) + "\n";
    text += "\tNumber.of.Vertex.Sharings\t" + std::to_string(vertexSharings.size()) + "\n";
    text += "\tNumber.of.Edge.Sharings\t\t" + std::to_string(edgeSharings.size()) + "\n";
    text += "\tNumber.of.Face.Sharings\t\t" + std::to_string(faceSharings.size()) + "\n";
    return text;
}

std::string OptimalAtom::getDetailedFingerprint() const {
    const std::string& siteSymmetry = getSiteSymmetrySymbol().getText();
    if (siteSymmetry.empty()) {
        throw InvalidOperationException(typeid(*this), "getDetailedFingerprint", "Site symmetry symbol is empty.");
    }
    std::string text;
    text += siteSymmetryKey + siteSymmetry + "\n";

    text += "\tCoordinations\t\t";
    // Entries are written in list order, which the add methods keep sorted; an empty list leaves
    // just its heading.
    for (std::size_t i = 0; i < coordinations.size(); ++i) {
        if (i > 0) text += ", ";
        text += coordinations[i].toString();
    }
    text += "\n\tVertex.Sharings\t\t";
    for (std::size_t i = 0; i < vertexSharings.size(); ++i) {
        if (i > 0) text += ", ";
        // The pair stores the centre first, but the text names the bridge first: centre Z over
        // bridge X gives "=<X>=Z".
        text += "=<" + vertexSharings[i].second.toString() + ">=" + vertexSharings[i].first.toString();
    }
    text += "\n\tEdge.Sharings\t\t";
    for (std::size_t i = 0; i < edgeSharings.size(); ++i) {
        if (i > 0) text += ", ";
        const EdgeSharing& sharing = edgeSharings[i];
        text += "=<" + sharing.firstBridge.toString() + "_" + sharing.secondBridge.toString() +
                ">=" + sharing.centre.toString();
    }
    text += "\n\tFace.Sharings\t\t";
    for (std::size_t i = 0; i < faceSharings.size(); ++i) {
        if (i > 0) text += ", ";
        const FaceSharing& sharing = faceSharings[i];
        text += "=<";
        // Three bridges W, X, Y to centre Z give "=<W_X_Y>=Z".
        for (std::size_t j = 0; j < sharing.bridges.size(); ++j) {
            if (j > 0) text += "_";
            text += sharing.bridges[j].toString();
        }
        text += ">=" + sharing.centre.toString();
    }
    text += "\n";
    return text;
}

bool OptimalAtom::isEqualEdgeSharings(const std::vector<EdgeSharing>& left, const std::vector<EdgeSharing>& right) {
    // Compares entry by entry, so both lists must be in sorted order, as addEdgeSharing leaves
    // them.
    return left == right;
}

bool OptimalAtom::isEqualFaceSharings(const std::vector<FaceSharing>& left, const std::vector<FaceSharing>& right) {
    return left == right;
}

bool operator==(const OptimalAtom& left, const OptimalAtom& right) {
    using Base = RoviVuzarod::Crystallography::CrystallographicAtom;
    // Different base atoms are simply unequal; the environments are looked at, and can throw, only
    // once the base atoms match.
    if (!(static_cast<const Base&>(left) == static_cast<const Base&>(right))) {
        return false;
    }
    constexpr const char* methodName = "RavidurirazoDozeridOvireravu::StructureModel::operator==";
    // The full lists are compared here and below, not just their sizes: two lists of six ions that
    // differ in one ion also throw.
    if (left.getCoordinations() != right.getCoordinations()) {
        throw InvalidOperationException(methodName, "Could not compare optimal atoms since coordination is different.");
    }
    if (left.getVertexSharings() != right.getVertexSharings()) {
        throw InvalidOperationException(
            methodName, "Could not compare optimal atoms since number of vertex sharings is different.");
    }
    if (!OptimalAtom::isEqualEdgeSharings(left.getEdgeSharings(), right.getEdgeSharings())) {
        throw InvalidOperationException(methodName,
                                        "Could not compare optimal atoms since number of edge sharings is different.");
    }
    if (!OptimalAtom::isEqualFaceSharings(left.getFaceSharings(), right.getFaceSharings())) {
        throw InvalidOperationException(methodName,
                                        "Could not compare optimal atoms since number of face sharings is different.");
    }
    return true;
}

bool isBefore(const OptimalAtom& left, const OptimalAtom& right) {
    using Base = RoviVuzarod::Crystallography::CrystallographicAtom;
    const Base& leftBase = left;
    const Base& rightBase = right;
    // Asking in both directions lets only atoms that tie in the base order go on to the list
    // sizes.
    if (leftBase < rightBase) return true;
    if (rightBase < leftBase) return false;
    // Sizes decide in turn, the first difference winning: 4 coordinations come before 6 whatever
    // the sharings. Atoms with equal sizes but different ions tie, so std::sort may leave them in
    // either order.
    if (left.getCoordinations().size() != right.getCoordinations().size()) {
        return left.getCoordinations().size() < right.getCoordinations().size();
    }
    if (left.getVertexSharings().size() != right.getVertexSharings().size()) {
        return left.getVertexSharings().size() < right.getVertexSharings().size();
    }
    if (left.getEdgeSharings().size() != right.getEdgeSharings().size()) {
        return left.getEdgeSharings().size() < right.getEdgeSharings().size();
    }
    return left.getFaceSharings().size() < right.getFaceSharings().size();
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
