// The checks of the mesh against itself: an element given twice counts
// twice in the system, two tetrahedra that share a face (or faces that a
// periodic pair ties) must lie on opposite sides of it, and elements must
// not overlap without sharing a face; the messages name the elements with
// the places of their statements.

#include "modeler/checks/ModelChecks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/LargePages.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/checks/CheckBlocks.h"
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

// One face of a volume element: its sorted vertex ids, the fourth vertex
// and the element's property id. No two elements given once have a face
// with the same fourth vertex, so the order is total and every sort gives
// the same list.
struct ElementFace {
    std::array<int, 3> face;
    int opposite;
    int propertyId;
    bool operator<(const ElementFace& other) const
    {
        for (std::size_t c = 0; c < 3; ++c)
            if (face[c] != other.face[c])
                return face[c] < other.face[c];
        return opposite < other.opposite;
    }
};

bool SameFace(const ElementFace& a, const ElementFace& b)
{
    return a.face[0] == b.face[0] && a.face[1] == b.face[1] && a.face[2] == b.face[2];
}

// The four faces of every element, sorted, on the team. The buffers are
// left uninitialised, so that their pages are first touched by the threads
// that fill them.
std::unique_ptr<ElementFace[]> SortedFaces(const std::vector<std::array<int, 5> >& elements, int threads)
{
    const std::size_t count = 4 * elements.size();
    std::unique_ptr<ElementFace[]> faces(new ElementFace[count]);
    PreferLargePages(faces.get(), count * sizeof(ElementFace));
    checks::ForEachRange(elements.size(), threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // The vertex ids are sorted, so every face keeps them sorted.
            const std::array<int, 5>& e = elements[i];
            faces[4 * i] = ElementFace{{{e[1], e[2], e[3]}}, e[0], e[4]};
            faces[4 * i + 1] = ElementFace{{{e[0], e[2], e[3]}}, e[1], e[4]};
            faces[4 * i + 2] = ElementFace{{{e[0], e[1], e[3]}}, e[2], e[4]};
            faces[4 * i + 3] = ElementFace{{{e[0], e[1], e[2]}}, e[3], e[4]};
        }
    });
    const std::unique_ptr<ElementFace[]> buffer(new ElementFace[count]);
    PreferLargePages(buffer.get(), count * sizeof(ElementFace));
    checks::SortOnTeam(faces.get(), buffer.get(), count, threads);
    return faces;
}

// What one block of the sorted faces holds: its faces of the mesh and its
// boundary faces (those of one element), up to and with the group of the
// first two elements it finds on one side of their shared face, if any.
struct FaceBlock {
    std::size_t begin = 0, end = 0;  // the block's faces, whole groups
    std::size_t meshFaces = 0, boundaryFaces = 0;
    bool tangled = false;
    std::size_t group = 0;  // the first face of the tangled group
    std::size_t first = 0, second = 0;  // its faces of the two elements on one side
};

// Sorts the elements by their vertex ids on the team, and their places
// with them where every element has one (for the messages that name them).
void SortElements(std::vector<MeshElements::Record>& elements, std::vector<MeshElements::ElementPlace>& places,
                  int threads)
{
    typedef MeshElements::ElementPlace ElementPlace;
    if (places.size() == elements.size()) {
        // The places follow their elements, for the messages below.
        struct Placed {
            std::array<int, 5> element;
            std::uint32_t index;
            bool operator<(const Placed& other) const
            {
                return element < other.element || (element == other.element && index < other.index);
            }
        };
        std::vector<Placed> placed = VectorInLargePages<Placed>(elements.size()),
                            buffer = VectorInLargePages<Placed>(elements.size());
        checks::ForEachRange(elements.size(), threads, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                placed[i] = Placed{elements[i], static_cast<std::uint32_t>(i)};
        });
        checks::SortOnTeam(placed.data(), buffer.data(), placed.size(), threads);
        std::vector<ElementPlace> sortedPlaces = VectorInLargePages<ElementPlace>(places.size());
        checks::ForEachRange(elements.size(), threads, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                elements[i] = placed[i].element;
                sortedPlaces[i] = places[placed[i].index];
            }
        });
        places.swap(sortedPlaces);
    } else {
        std::vector<std::array<int, 5> > buffer = VectorInLargePages<std::array<int, 5> >(elements.size());
        checks::SortOnTeam(elements.data(), buffer.data(), elements.size(), threads);
    }
}

// Refuses an element given twice: in the sorted list, one whose vertices
// are those of the element before it.
void RefuseElementGivenTwice(const std::vector<MeshElements::Record>& elements)
{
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
}

// The end of the group of the sorted faces that are face i.
std::size_t GroupEnd(const ElementFace* faces, std::size_t count, std::size_t i)
{
    std::size_t j = i + 1;
    while (j < count && SameFace(faces[j], faces[i]))
        ++j;
    return j;
}

// The blocks of the sorted faces on the team, whole groups each: a block
// starts at the first group that starts in it.
std::vector<FaceBlock> FaceBlocks(const ElementFace* faces, std::size_t count, int threads)
{
    const int blocks = checks::RangeBlocks(count, threads);
    std::vector<FaceBlock> found(static_cast<std::size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        // A block starts at the first group that starts in it.
        std::size_t start = KernelBlockStart(count, blocks, b);
        while (start > 0 && start < count && SameFace(faces[start], faces[start - 1]))
            ++start;
        found[static_cast<std::size_t>(b)].begin = start;
        if (b > 0)
            found[static_cast<std::size_t>(b) - 1].end = start;
    }
    found.back().end = count;
    return found;
}

// Counts each block's faces of the mesh and boundary faces, up to the first
// two elements of a group that lie on one side of their shared face.
void FindTangledFaces(const ElementFace* faces, std::size_t count, const checks::NodeCoordinateTable& at,
                      int threads, std::vector<FaceBlock>& found)
{
    RunBlocks(threads, static_cast<int>(found.size()), [&](int b) {
        FaceBlock& block = found[static_cast<std::size_t>(b)];
        for (std::size_t i = block.begin; i < block.end;) {
            const std::size_t j = GroupEnd(faces, count, i);
            ++block.meshFaces;
            if (j == i + 1) {
                ++block.boundaryFaces;
                i = j;
                continue;
            }
            // Only the vertices count: a curved element's face is judged by
            // the straight tetrahedron of its vertices.
            const std::array<int, 3>& f = faces[i].face;
            const Xyz a = at(f[0]);
            const Xyz n = Cross(Difference(at(f[1]), a), Difference(at(f[2]), a));
            // The first element above and the first below the face's plane.
            std::size_t above = j, below = j;
            for (std::size_t k = i; k < j; ++k) {
                const Xyz d = Difference(at(faces[k].opposite), a);
                const double scale = Norm(n) * Norm(d);
                const double sine = scale > 0.0 ? Dot(n, d) / scale : 0.0;
                if (std::fabs(sine) <= kSideSine)
                    continue;
                std::size_t& seen = sine > 0.0 ? above : below;
                if (seen == j) {
                    seen = k;
                    continue;
                }
                block.tangled = true;
                block.group = i;
                block.first = seen;
                block.second = k;
                return;
            }
            i = j;
        }
    });
}

// Fills the lists of every face of the mesh and of the boundary faces with
// their opposite vertices and property ids from the blocks up to the first
// tangled one, each block's at its place; returns how many blocks that is.
std::size_t FillFaceLists(const ElementFace* faces, std::size_t count, const std::vector<FaceBlock>& found,
                          const MeshElements::CheckedLists& lists, int threads)
{
    typedef MeshElements::Face Face;
    std::vector<Face>& boundary = lists.boundaryFaces;
    std::vector<int>& opposite = lists.boundaryOpposite;
    std::vector<Face>& meshFaces = lists.meshFaces;
    std::size_t used = 0, meshCount = 0, boundaryCount = 0;
    std::vector<std::size_t> meshAt, boundaryAt;
    while (used < found.size()) {
        meshAt.push_back(meshCount);
        boundaryAt.push_back(boundaryCount);
        meshCount += found[used].meshFaces;
        boundaryCount += found[used].boundaryFaces;
        if (found[used++].tangled)
            break;
    }
    meshFaces.assign(meshCount, Face());
    boundary.assign(boundaryCount, Face());
    opposite.assign(boundaryCount, 0);
    if (lists.boundaryProperties)
        lists.boundaryProperties->assign(boundaryCount, 0);
    RunBlocks(threads, static_cast<int>(used), [&](int b) {
        const FaceBlock& block = found[static_cast<std::size_t>(b)];
        std::size_t m = meshAt[static_cast<std::size_t>(b)], o = boundaryAt[static_cast<std::size_t>(b)];
        for (std::size_t i = block.begin; i < block.end;) {
            const std::size_t j = GroupEnd(faces, count, i);
            meshFaces[m++] = faces[i].face;
            if (j == i + 1) {
                boundary[o] = faces[i].face;
                if (lists.boundaryProperties)
                    (*lists.boundaryProperties)[o] = faces[i].propertyId;
                opposite[o++] = faces[i].opposite;
            }
            if (block.tangled && i == block.group)
                break;
            i = j;
        }
    });
    return used;
}

}  // namespace

void ModelChecks::CheckMeshElements(const MeshElements::CheckedLists& lists)
{
    std::vector<Record>& elements = lists.elements;
    std::vector<ElementPlace>& places = lists.places;
    const int threads = settings.threadCount;
    SortElements(elements, places, threads);
    RefuseElementGivenTwice(elements);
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
    // Sorting the faces pairs the two sides of every shared face in
    // n log n. The groups of one face are split into blocks on the team;
    // the first tangled pair reported is the first in the sorted order,
    // whatever the blocks, and the lists are filled up to it.
    const std::size_t count = 4 * elements.size();
    const std::unique_ptr<ElementFace[]> faces = SortedFaces(elements, threads);
    const checks::NodeCoordinateTable at(model, threads);
    std::vector<FaceBlock> found = FaceBlocks(faces.get(), count, threads);
    FindTangledFaces(faces.get(), count, at, threads, found);
    const std::size_t used = FillFaceLists(faces.get(), count, found, lists, threads);
    const FaceBlock& last = found[used - 1];
    if (!last.tangled)
        return;
    const std::array<int, 3>& f = faces[last.group].face;
    std::array<int, 4> first = {{f[0], f[1], f[2], faces[last.first].opposite}};
    std::array<int, 4> second = {{f[0], f[1], f[2], faces[last.second].opposite}};
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    std::ostringstream message;
    message << "VE: the tetrahedra of " << named(first) << " and of " << named(second) << " share the face of "
            << NodeIdsText(f.data(), 3)
            << " but lie on the same side of it: the mesh is tangled (is a node misplaced?)";
    throw std::invalid_argument(message.str());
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
        mesh::OverlappingElements(model, elements, kGatheredPairs, nullptr, settings.threadCount);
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
