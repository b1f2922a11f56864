// The check of the mesh against itself: an element given twice counts
// twice in the system, and two tetrahedra that share a face must lie on
// opposite sides of it.

#include "modeler/Modeler.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "modeler/mesh/BoundaryGeometry.h"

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

void Modeler::CheckMeshElements(std::vector<std::array<int, 5> >& elements, std::vector<ElementPlace>& places,
                                std::vector<std::array<int, 3> >& boundary, std::vector<int>& opposite,
                                std::vector<int>& boundaryProperties)
{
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
    boundaryProperties.clear();
    opposite.clear();
    checks.meshFaces.clear();
    for (std::size_t i = 0; i < faces.size();) {
        std::size_t j = i + 1;
        while (j < faces.size() && faces[j].face == faces[i].face)
            ++j;
        checks.meshFaces.push_back(faces[i].face);
        if (j == i + 1) {
            boundary.push_back(faces[i].face);
            boundaryProperties.push_back(faces[i].propertyId);
            opposite.push_back(faces[i].opposite);
            i = j;
            continue;
        }
        // Only the vertices count: a curved element's face is judged by
        // the straight tetrahedron of its vertices.
        const std::array<int, 3>& f = faces[i].face;
        const Xyz a = Coordinates(*model, f[0]);
        const Xyz n = Cross(Difference(Coordinates(*model, f[1]), a), Difference(Coordinates(*model, f[2]), a));
        // The first element above and the first below the face's plane.
        std::size_t above = j, below = j;
        for (std::size_t k = i; k < j; ++k) {
            const Xyz d = Difference(Coordinates(*model, faces[k].opposite), a);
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

}  // namespace Morvek
