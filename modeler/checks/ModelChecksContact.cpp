// The check of a contact statement's ties, before the constraints part
// pairs the nodes.

#include "modeler/checks/ModelChecks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"

namespace Morvek {

namespace {

// A tie whose nodes lie further apart than this share of the contact
// triangles' shortest edge changes the shape of the elements at it: no
// rounding of a valid model's coordinates moves a node so far.
const double tieEdgeShare = 0.1;

}  // namespace

void ModelChecks::CheckContactTies(const Vector<int>& nodeIds, const std::function<String()>& source)
{
    boundary::RequireIds(nodeIds.size(), 6, "CE");
    const std::vector<int> sideA(nodeIds.begin(), nodeIds.begin() + 3);
    const std::vector<int> sideB(nodeIds.begin() + 3, nodeIds.begin() + 6);
    const std::vector<int> listA = mesh.FullTriangleNodes(sideA, "CE");
    const std::vector<int> listB = mesh.FullTriangleNodes(sideB, "CE");
    auto at = [this](int id) { return boundary::Coordinates(*boundary::NodeById(model, id, "CE")); };
    double edge = HUGE_VAL;
    for (const std::vector<int>* side : {&sideA, &sideB})
        edge = std::min(edge, boundary::ShortestSide(at((*side)[0]), at((*side)[1]), at((*side)[2])));
    const double magnitude = mesh.LargestNodeCoordinate();
    const double rounding = geometry::CopiesApart(magnitude);
    // The pair furthest apart, vertices first.
    std::size_t worst = 0;
    double apart = 0.0;
    for (std::size_t i = 0; i < listA.size() && i < listB.size(); ++i) {
        const double d = boundary::Norm(boundary::Difference(at(listA[i]), at(listB[i])));
        if (d > apart) {
            apart = d;
            worst = i;
        }
    }
    if (apart > rounding) {
        const boundary::Vec3 a = at(listA[worst]);
        const boundary::Vec3 b = at(listB[worst]);
        // The coordinates with the digits that tell the two points apart:
        // two of their largest difference, and at least the model's rounding.
        double difference = 0.0;
        for (int c = 0; c < 3; ++c)
            difference = std::max(difference, std::fabs(a[c] - b[c]));
        const double unit = std::min(geometry::CarriedDigitUnit(magnitude), geometry::CarriedDigitUnit(difference, 2));
        String text;
        text << "node " << listA[worst] << " at " << geometry::PointText(a, unit) << " and node " << listB[worst]
             << " at " << geometry::PointText(b, unit) << ", which the contact ties as one point, lie " << apart
             << " m apart";
        if (apart > tieEdgeShare * edge) {
            text << ", more than a tenth of the contact triangles' shortest edge (" << edge
                 << " m): the two triangles must coincide node by node; is a node misplaced, or are the "
                    "triangles' vertices given in another order?";
            throw std::invalid_argument(String("CE: ") + text);
        }
        String warning = source();
        warning << ": " << text << ", more than the rounding of their coordinates (" << rounding
                << " m at the model's largest coordinate " << magnitude
                << " m): the contact joins them as one point; is a node a little off?";
        // The first such tie stands for the others.
        warnings.WarnOnce("contact tie apart", warning);
    }

    // The tetrahedra on the two triangles, as the mesh pass found them,
    // must lie on opposite sides of the (coincident) triangles.
    int opposite[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const std::array<int, 3> key = boundary::SortedFace(nodeIds.data() + 3 * side);
        const std::vector<std::array<int, 3> >& faces = meshElements.MeshBoundaryFaces();
        const auto found = std::lower_bound(faces.begin(), faces.end(), key);
        if (found == faces.end() || *found != key)
            return;
        opposite[side] = meshElements.MeshBoundaryOpposite()[static_cast<std::size_t>(found - faces.begin())];
    }
    if (!boundary::OnOneSide({at(sideA[0]), at(sideA[1]), at(sideA[2]), at(opposite[0])},
                             {at(sideB[0]), at(sideB[1]), at(sideB[2]), at(opposite[1])}))
        return;
    std::array<int, 4> first = {{sideA[0], sideA[1], sideA[2], opposite[0]}};
    std::array<int, 4> second = {{sideB[0], sideB[1], sideB[2], opposite[1]}};
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    String message;
    message << "CE: the tetrahedra of " << boundary::NodeIdsText(first.data(), 4) << " and of "
            << boundary::NodeIdsText(second.data(), 4) << " lie on the same side of the contact triangles of "
            << boundary::NodeIdsText(sideA.data(), 3) << " and of " << boundary::NodeIdsText(sideB.data(), 3)
            << ": the two regions overlap across the cut (is a node misplaced?)";
    throw std::invalid_argument(message);
}

}  // namespace Morvek
