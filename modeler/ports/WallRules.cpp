// What the wall rules leave of a field at a node.

#include "modeler/ports/WallRules.h"

#include <cmath>
#include <vector>

#include "modeler/constraints/Constraints.h"
#include "modeler/walls/Walls.h"

namespace Morvek {

namespace {

// The share of the digits' bound on a frame's tilt that the estimate leaves
// to the held profile.
const double kDigitsTiltShare = 0.5;

}  // namespace

boundary::Vec3 WallRules::Held(const Node& node, const boundary::Vec3& value) const
{
    // A wall node keeps only the components of its frame that are free (the
    // normal one on a conducting wall, the tangential ones on a magnetic
    // wall); a node held at zero keeps none.
    // A node that takes its field from another (a periodic slave, the
    // eliminated node of a contact pair) holds what that node holds.
    const auto frame = walls.GetLocalFrameNormals().find(static_cast<unsigned>(node.GetId()));
    if (frame == walls.GetLocalFrameNormals().end() || TakesItsFieldElsewhere(static_cast<int>(node.GetId())))
        return value;
    const bool fixed[3] = {node.GetDofX()->IsFixed(), node.GetDofY()->IsFixed(), node.GetDofZ()->IsFixed()};
    std::vector<double> axes[3];
    axes[0].assign(frame->second.begin(), frame->second.end());
    const double length = std::sqrt(axes[0][0] * axes[0][0] + axes[0][1] * axes[0][1] + axes[0][2] * axes[0][2]);
    for (double& c : axes[0])
        c /= length;
    Walls::CalculateTangents(axes[0], axes[1], axes[2]);
    boundary::Vec3 held = value;
    for (int c = 0; c < 3; ++c) {
        if (!fixed[c])
            continue;
        const double along = held[0] * axes[c][0] + held[1] * axes[c][1] + held[2] * axes[c][2];
        for (int k = 0; k < 3; ++k)
            held[k] -= along * axes[c][k];
    }
    // The written digits may tilt the frame by up to the node's entry of
    // wallDigitsTilt. That bound is the worst the rounding may do, and the
    // answer feels less of it than the held profile would (the gmsh
    // quarter turned, moved to (6, 8, 0) m and written with 6 digits keeps
    // its |S11| to 7e-4), but leaving the whole bound to the profile also
    // leaves what the wall rules take from it on the exact frames (the gmsh
    // sector of 120 degrees, warned at 0.31, fell silent when moved 9 m at
    // 6 digits): a share of it is left.
    const boundary::Vec3 lost = boundary::Difference(value, held);
    const double loss = boundary::Norm(lost);
    const auto tilt = walls.GetWallDigitsTilt().find(static_cast<int>(node.GetId()));
    const double allowed =
        tilt == walls.GetWallDigitsTilt().end() ? 0.0 : kDigitsTiltShare * tilt->second * boundary::Norm(value);
    if (!(loss > allowed))
        return value;
    for (int k = 0; k < 3; ++k)
        held[k] += lost[k] * (allowed / loss);
    return held;
}

bool WallRules::TakesItsFieldElsewhere(int id) const
{
    if (constraints.TiesNode(1, id) || constraints.TiesNode(2, id))
        return true;
    return constraints.GetContactRecords().count(static_cast<unsigned>(id)) != 0;
}

bool WallRules::OnConductingWall(const Node& node) const
{
    return walls.GetLocalFrameNormals().count(static_cast<unsigned>(node.GetId())) && node.GetDofY()->IsFixed() &&
           node.GetDofZ()->IsFixed() && !TakesItsFieldElsewhere(static_cast<int>(node.GetId()));
}

}  // namespace Morvek
