// The checks of the mesh against itself: an element given twice counts
// twice in the system, two tetrahedra that share a face (or faces that a
// periodic pair ties) must lie on opposite sides of it, and elements must
// not overlap without sharing a face; the messages name the elements with
// the places of their statements.

#include "modeler/checks/ModelChecks.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/checks/ElementOverlaps.h"

namespace Morvek {

namespace {

using boundary::Cross;
using boundary::Difference;
using boundary::Dot;
using boundary::NodeIdsText;
using boundary::Norm;
typedef std::array<double, 3> Xyz;

// Two tetrahedra on one side of their shared face are tangled only where
// both stand clear of its plane: the sine of the angle between the face and
// the edge to the opposite vertex exceeds this. A flat sliver is left to
// the element checks.
const double kSideSine = 1e-9;

// How many overlapping pairs are gathered, and how many elements a message
// names.
const std::size_t kGatheredPairs = 64;
const std::size_t kNamedElements = 4;

Xyz Coordinates(Model& model, int id) { return boundary::NodeCoordinates(model, id); }

// One face of a volume element: its sorted vertex ids, the fourth vertex
// and the element's property id.
struct ElementFace {
    std::array<int, 3> face;
    int opposite;
    int propertyId;
    bool operator<(const ElementFace& other) const
    {
        return face < other.face || (face == other.face && opposite < other.opposite);
    }
};

}  // namespace

void ModelChecks::CheckMeshElements(const MeshElements::CheckedLists& lists)
{
    std::vector<Record>& elements = lists.elements;
    std::vector<ElementPlace>& places = lists.places;
    std::vector<Face>& boundary = lists.boundaryFaces;
    std::vector<int>& opposite = lists.boundaryOpposite;
    std::vector<Face>& meshFaces = lists.meshFaces;
    if (places.size() == elements.size()) {
        // The places follow their elements, for the messages below.
        std::vector<unsigned> order(elements.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<unsigned>(i);
        std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return elements[a] < elements[b]; });
        std::vector<std::array<int, 5> > sorted;
        sorted.reserve(elements.size());
        std::vector<ElementPlace> sortedPlaces;
        sortedPlaces.reserve(places.size());
        for (const unsigned i : order) {
            sorted.push_back(elements[i]);
            sortedPlaces.push_back(places[i]);
        }
        elements.swap(sorted);
        places.swap(sortedPlaces);
    } else {
        std::sort(elements.begin(), elements.end());
    }
    // The element of sorted vertex ids, named with the place of its statement.
    const auto named = [&](const std::array<int, 4>& ids) {
        const auto at = std::lower_bound(elements.begin(), elements.end(), ids,
                                         [](const std::array<int, 5>& e, const std::array<int, 4>& v) {
                                             return std::lexicographical_compare(e.begin(), e.begin() + 4,
                                                                                 v.begin(), v.end());
                                         });
        const std::size_t i = static_cast<std::size_t>(at - elements.begin());
        return ElementText(ids.data(), i < places.size() ? places[i] : ElementPlace());
    };
    const auto twice = std::adjacent_find(elements.begin(), elements.end(),
                                          [](const std::array<int, 5>& a, const std::array<int, 5>& b) {
                                              return std::equal(a.begin(), a.begin() + 4, b.begin());
                                          });
    if (twice != elements.end()) {
        const std::array<int, 5>& a = *twice;
        std::ostringstream message;
        message << "VE: the tetrahedron of nodes " << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3]
                << " is given twice; an element given twice counts twice in the system";
        throw std::invalid_argument(message.str());
    }
    // Sorting the faces pairs the two sides of every shared face in
    // n log n, and the first tangled pair reported is the same every run.
    std::vector<ElementFace> faces;
    faces.reserve(4 * elements.size());
    for (const std::array<int, 5>& e : elements) {
        // The vertex ids are sorted, so every face keeps them sorted.
        faces.push_back(ElementFace{{{e[1], e[2], e[3]}}, e[0], e[4]});
        faces.push_back(ElementFace{{{e[0], e[2], e[3]}}, e[1], e[4]});
        faces.push_back(ElementFace{{{e[0], e[1], e[3]}}, e[2], e[4]});
        faces.push_back(ElementFace{{{e[0], e[1], e[2]}}, e[3], e[4]});
    }
    std::sort(faces.begin(), faces.end());
    boundary.clear();
    if (lists.boundaryProperties)
        lists.boundaryProperties->clear();
    opposite.clear();
    meshFaces.clear();
    for (std::size_t i = 0; i < faces.size();) {
        std::size_t j = i + 1;
        while (j < faces.size() && faces[j].face == faces[i].face)
            ++j;
        meshFaces.push_back(faces[i].face);
        if (j == i + 1) {
            boundary.push_back(faces[i].face);
            if (lists.boundaryProperties)
                lists.boundaryProperties->push_back(faces[i].propertyId);
            opposite.push_back(faces[i].opposite);
            i = j;
            continue;
        }
        // Only the vertices count: a curved element's face is judged by
        // the straight tetrahedron of its vertices.
        const std::array<int, 3>& f = faces[i].face;
        const Xyz a = Coordinates(model, f[0]);
        const Xyz n = Cross(Difference(Coordinates(model, f[1]), a), Difference(Coordinates(model, f[2]), a));
        // The first element above and the first below the face's plane.
        std::size_t above = j, below = j;
        for (std::size_t k = i; k < j; ++k) {
            const Xyz d = Difference(Coordinates(model, faces[k].opposite), a);
            const double scale = Norm(n) * Norm(d);
            const double sine = scale > 0.0 ? Dot(n, d) / scale : 0.0;
            if (std::fabs(sine) <= kSideSine)
                continue;
            std::size_t& seen = sine > 0.0 ? above : below;
            if (seen == j) {
                seen = k;
                continue;
            }
            std::array<int, 4> first = {{f[0], f[1], f[2], faces[seen].opposite}};
            std::array<int, 4> second = {{f[0], f[1], f[2], faces[k].opposite}};
            std::sort(first.begin(), first.end());
            std::sort(second.begin(), second.end());
            std::ostringstream message;
            message << "VE: the tetrahedra of " << named(first) << " and of " << named(second)
                    << " share the face of " << NodeIdsText(f.data(), 3)
                    << " but lie on the same side of it: the mesh is tangled (is a node misplaced?)";
            throw std::invalid_argument(message.str());
        }
        i = j;
    }
}

ModelChecks::ElementPlace ModelChecks::StatementPlace(const std::string* file, int line)
{
    ElementPlace place;
    place.line = line;
    place.file = StatementFileIndex(file);
    return place;
}

int ModelChecks::StatementFileIndex(const std::string* file)
{
    if (!file || file->empty())
        return -1;
    // A data set reads its statements from a few files, mostly the last one.
    auto known = std::find(elementFiles.rbegin(), elementFiles.rend(), *file);
    if (known == elementFiles.rend()) {
        elementFiles.push_back(*file);
        known = elementFiles.rbegin();
    }
    return static_cast<int>(elementFiles.rend() - known) - 1;
}

std::string ModelChecks::ElementPlaceText(const ElementPlace& place) const
{
    if (place.line <= 0)
        return std::string();
    std::ostringstream text;
    if (place.file >= 0 && static_cast<std::size_t>(place.file) < elementFiles.size())
        text << elementFiles[static_cast<std::size_t>(place.file)] << ", ";
    text << "line " << place.line;
    return text.str();
}

std::string ModelChecks::ElementText(const int vertexIds[4], const ElementPlace& place) const
{
    const std::string text = boundary::NodeIdsText(vertexIds, 4);
    const std::string where = ElementPlaceText(place);
    return where.empty() ? text : text + " (" + where + ")";
}

String ModelChecks::ElementOverlapFault(const std::vector<std::array<int, 5> >& elements,
                                        const std::vector<ElementPlace>& places)
{
    const unsigned long long fingerprint = mesh::ElementsFingerprint(elements);
    if (elements.empty() || fingerprint == overlapFreeElements)
        return String();
    const std::vector<std::pair<std::size_t, std::size_t> > pairs =
        mesh::OverlappingElements(model, elements, kGatheredPairs);
    if (pairs.empty()) {
        overlapFreeElements = fingerprint;
        return String();
    }
    const auto named = [&](std::size_t i) {
        std::string text = boundary::NodeIdsText(elements[i].data(), 4);
        const std::string place = i < places.size() ? ElementPlaceText(places[i]) : std::string();
        return place.empty() ? text : text + " (" + place + ")";
    };
    std::ostringstream message;
    const std::size_t culprit = mesh::CommonElement(elements, pairs);
    if (culprit < elements.size()) {
        std::vector<std::size_t> others;
        for (const auto& pair : pairs)
            others.push_back(pair.first == culprit ? pair.second : pair.first);
        message << "VE: the tetrahedron of " << named(culprit) << " overlaps "
                << (others.size() == 1 ? "the tetrahedron of " : "the tetrahedra of ");
        for (std::size_t k = 0; k < others.size() && k < kNamedElements; ++k)
            message << (k ? "; of " : "") << named(others[k]);
        if (others.size() > kNamedElements)
            message << " and " << others.size() - kNamedElements << " more";
        message << " without sharing a face with "
                << (others.size() == 1 ? "it" : "them")
                << ": the elements of a mesh fill its space once, meeting at shared faces (is a node id "
                   "of its VE statement wrong?)";
    } else {
        message << "VE: tetrahedra overlap without sharing a face: ";
        for (std::size_t k = 0; k < pairs.size() && k < kNamedElements; ++k)
            message << (k ? "; " : "") << "the tetrahedra of " << named(pairs[k].first) << " and of "
                    << named(pairs[k].second);
        if (pairs.size() > kNamedElements)
            message << " and " << pairs.size() - kNamedElements << " more pairs";
        message << ": the elements of a mesh fill its space once, meeting at shared faces (is a node id "
                   "of one of their VE statements wrong?)";
    }
    return String(message.str());
}

void ModelChecks::CheckTiedFaceSides() const
{
    const std::vector<std::array<int, 3> >& faces = meshElements.BoundaryFaces();
    if (faces.empty() || (constraints.GetNodeConstraints(1).empty() && constraints.GetNodeConstraints(2).empty()))
        return;
    // The master node a periodic pair ties a node to, or 0.
    auto tied = [this](int id) {
        for (const std::map<int, int>* map : {&constraints.GetNodeConstraints(1), &constraints.GetNodeConstraints(2)}) {
            const auto master = map->find(id);
            if (master != map->end())
                return master->second;
        }
        return 0;
    };
    auto at = [this](int id) { return boundary::NodeCoordinates(model, id); };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::array<int, 3>& f = faces[i];
        std::array<int, 3> g{};
        bool all = true;
        for (std::size_t k = 0; k < 3 && all; ++k) {
            g[k] = tied(f[k]);
            all = g[k] != 0 && g[k] != f[k];
        }
        if (!all)
            continue;
        std::array<int, 3> key = g;
        std::sort(key.begin(), key.end());
        const auto found = std::lower_bound(faces.begin(), faces.end(), key);
        if (found == faces.end() || *found != key)
            continue;
        const int ownOpposite = meshElements.BoundaryOpposite()[i];
        const int otherOpposite = meshElements.BoundaryOpposite()[static_cast<std::size_t>(found - faces.begin())];
        // The pair moves one side rigidly onto the other, which keeps the
        // orientation: the two tetrahedra lie on opposite sides where the
        // signs differ.
        if (!boundary::OnOneSide({at(f[0]), at(f[1]), at(f[2]), at(ownOpposite)},
                                 {at(g[0]), at(g[1]), at(g[2]), at(otherOpposite)}))
            continue;
        std::array<int, 4> first = {{f[0], f[1], f[2], ownOpposite}};
        std::array<int, 4> second = {{key[0], key[1], key[2], otherOpposite}};
        std::sort(first.begin(), first.end());
        std::sort(second.begin(), second.end());
        String message;
        message << "PBC: the tetrahedra of " << boundary::NodeIdsText(first.data(), 4) << " and of "
                << boundary::NodeIdsText(second.data(), 4) << " lie on the same side of the slave face of "
                << boundary::NodeIdsText(f.data(), 3) << " and of its master face of "
                << boundary::NodeIdsText(key.data(), 3)
                << " once the periodic pair moves the one onto the other: the two sides overlap across "
                   "the pair (is a node misplaced?)";
        throw std::invalid_argument(message);
    }
}

}  // namespace Morvek
