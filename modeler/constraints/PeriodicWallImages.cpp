// The images of a periodic pair that continue the walls across its seams,
// for the nodal normals of faceted walls.

#include "modeler/constraints/Constraints.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"

namespace Morvek {

namespace {

// The images across one key of a periodic pair that continue the walls at
// its seams. Every wall node of a slave triangle that coincides with a wall
// node of a master triangle of the same key, once moved as the pair relates
// the two sides: along z (first pair), along x or about the z axis (second
// pair). The master's faces, moved back, continue the wall at the slave,
// and the slave's at the master. Where the two sides are meshed unlike each
// other, a wall node of one side that has no node at its place on the other
// lies on the other side's faces there, which continue the wall at it.
// Places agree within the pair's tolerance, relative to the size of the
// master side's wall nodes.
class PeriodicWallImages {
public:
    using Vec3 = boundary::Vec3;
    using Triangles = std::vector<std::vector<int> >;

    PeriodicWallImages(Model& model, const std::function<bool(int)>& isWall, double pairTolerance, bool second)
        : model_(model), isWall_(isWall), pairTolerance_(pairTolerance), second_(second), along_(second ? 0 : 2)
    {
    }

    void Add(const Triangles& slaves, const Triangles& masters, boundary::SeamImages& seams)
    {
        CollectMasterWallNodes(masters);
        planeShift_ = PlaneShift(slaves, masters);
        // Never below rounding: a tolerance of 0 pairs by exact
        // comparison, but rotated coordinates differ by rounding.
        tolerance_ = std::max(pairTolerance_, 1e-9) * scale_;
        // The rounding of the slave's coordinates turns the azimuths of
        // its nodes apart by up to twice the allowance over their radius.
        std::vector<int> slaveVertices;
        for (const auto& triangle : slaves)
            slaveVertices.insert(slaveVertices.end(), triangle.begin(), triangle.begin() + 3);
        rounding_ = geometry::Tolerance::OfWrittenNodes(model_, slaveVertices);
        AddSlaveWallImages(slaves);
        if (!anyRadial_) {
            Vec3 shift{0.0, 0.0, 0.0};
            shift[along_] = planeShift_;
            turns_.assign(1, boundary::Motion::Translation(shift));
        }
        AddUnreachedMasterImages();
        Commit(seams);
    }

private:
    Vec3 Position(int id) const { return boundary::Coordinates(*boundary::NodeById(model_, id, "PBC")); }

    // The master side's wall nodes and the size of their coordinates.
    void CollectMasterWallNodes(const Triangles& masters)
    {
        for (const auto& triangle : masters)
            for (int id : triangle)
                if (isWall_(id)) {
                    masterNodes_.insert(id);
                    for (double c : Position(id))
                        scale_ = std::max(scale_, std::abs(c));
                }
    }

    // The translation of a pair that is no rotation, from plane to plane.
    double PlaneShift(const Triangles& slaves, const Triangles& masters) const
    {
        double masterAlong = 0.0;
        double slaveAlong = 0.0;
        for (const auto& triangle : masters)
            masterAlong += Position(triangle[0])[along_];
        for (const auto& triangle : slaves)
            slaveAlong += Position(triangle[0])[along_];
        return masterAlong / static_cast<double>(masters.size()) - slaveAlong / static_cast<double>(slaves.size());
    }

    // Whether the slave triangle of the second pair lies in no plane
    // x = constant: the pair turns it about the z axis.
    bool IsRadial(const std::vector<int>& triangle) const
    {
        const Vec3 v0 = Position(triangle[0]), v1 = Position(triangle[1]), v2 = Position(triangle[2]);
        return second_ && (std::abs(v0[0] - v1[0]) > 1e-14 || std::abs(v1[0] - v2[0]) > 1e-14 ||
                           std::abs(v2[0] - v0[0]) > 1e-14);
    }

    // The turn that takes the slave node's azimuth to the master half-plane
    // x = 0, y > 0, noted among the slave side's turns; false for a node on
    // the axis, which has no azimuth. The test takes no share of the pair's
    // tolerance, which is relative to every coordinate, the length of the
    // model along the axis too. The node's rounding is bounded by the
    // shortest edge of its face.
    bool TurnToMaster(const Vec3& p, double edge, boundary::Motion& toMaster)
    {
        const double rho = std::hypot(p[0], p[1]);
        if (!(rho > 1e-9 * scale_))
            return false;
        toMaster = boundary::Motion::TurnAboutZ(p[1] / rho, p[0] / rho);
        // One slave plane, one turn: the turns of its nodes differ by the
        // rounding of their azimuths only.
        const double apart = rounding_.AtEdge(edge).Angle(rho);
        bool known = false;
        for (const boundary::Motion& t : turns_) {
            // The cosine and the sine of the angle between the two turns.
            const double cosine = t.turn[0][0] * toMaster.turn[0][0] + t.turn[1][0] * toMaster.turn[1][0];
            const double sine = t.turn[1][0] * toMaster.turn[0][0] - t.turn[0][0] * toMaster.turn[1][0];
            known = known || (cosine > 0.0 && std::abs(sine) <= apart);
        }
        if (!known)
            turns_.push_back(toMaster);
        return true;
    }

    // The master wall node at the slave node's image q, nearest in the
    // coordinates the pair matches (the third gives the translation), or 0.
    int MasterWallNodeAt(int s, const Vec3& q, bool radial) const
    {
        int nearest = 0;
        double nearestDistance = 0.0;
        for (int m : masterNodes_) {
            const Vec3 pm = Position(m);
            bool match = m != s;
            double distance = 0.0;
            for (int c = 0; c < 3; ++c)
                if (radial || c != along_) {
                    const double d = std::abs(pm[c] - q[c]);
                    match = match && d <= tolerance_;
                    distance = std::max(distance, d);
                }
            if (match && (nearest == 0 || distance < nearestDistance)) {
                nearest = m;
                nearestDistance = distance;
            }
        }
        return nearest;
    }

    // Each slave wall node's image: the master wall node at its place, both
    // ways, or the point of the master faces it lies on.
    void AddSlaveWallImages(const Triangles& slaves)
    {
        std::set<int> done;
        for (const auto& triangle : slaves) {
            const bool radial = IsRadial(triangle);
            anyRadial_ = anyRadial_ || radial;
            const double edge =
                boundary::ShortestSide(Position(triangle[0]), Position(triangle[1]), Position(triangle[2]));
            for (int s : triangle) {
                if (!isWall_(s) || !done.insert(s).second)
                    continue;
                const Vec3 p = Position(s);
                boundary::Motion toMaster = boundary::Motion::Identity();
                if (radial && !TurnToMaster(p, edge, toMaster))
                    continue;
                const Vec3 q = toMaster.Point(p);
                const int nearest = MasterWallNodeAt(s, q, radial);
                if (nearest != 0) {
                    const Vec3 pm = Position(nearest);
                    Vec3 shift{0.0, 0.0, 0.0};
                    if (!radial)
                        shift[along_] = pm[along_] - q[along_];
                    const boundary::Motion motion = boundary::Motion::Translation(shift).After(toMaster);
                    added_.push_back({s, {nearest, motion.Inverse(), false}});
                    added_.push_back({nearest, {s, motion, false}});
                    matched_.insert(nearest);
                    continue;
                }
                Vec3 shift{0.0, 0.0, 0.0};
                if (!radial)
                    shift[along_] = planeShift_;
                const boundary::Motion motion = boundary::Motion::Translation(shift).After(toMaster);
                added_.push_back({s, {-1, motion.Inverse(), false, motion.Point(p), tolerance_}});
            }
        }
    }

    // The master wall nodes no slave node reached, on the slave side's
    // faces.
    void AddUnreachedMasterImages()
    {
        for (int m : masterNodes_) {
            if (matched_.count(m))
                continue;
            const Vec3 pm = Position(m);
            for (const boundary::Motion& toMaster : turns_)
                added_.push_back({m, {-1, toMaster, false, toMaster.Inverse().Point(pm), tolerance_}});
        }
    }

    // Every image of the key, marked unlike when the two sides are meshed
    // unlike each other (a node's image lies on the other side's faces).
    void Commit(boundary::SeamImages& seams)
    {
        bool unlike = false;
        for (const auto& a : added_)
            unlike = unlike || a.second.node < 0;
        for (auto& a : added_) {
            a.second.unlike = unlike;
            seams[a.first].push_back(a.second);
        }
    }

    Model& model_;
    const std::function<bool(int)>& isWall_;
    const double pairTolerance_;
    const bool second_;
    const int along_;
    std::set<int> masterNodes_;
    double scale_ = 0.0;
    double planeShift_ = 0.0;
    double tolerance_ = 0.0;
    geometry::Tolerance rounding_;
    // The slave side's turns to the master half-plane, one per azimuth.
    std::vector<boundary::Motion> turns_;
    bool anyRadial_ = false;
    std::set<int> matched_;
    std::vector<std::pair<int, boundary::SeamImage> > added_;
};

}  // namespace

void Constraints::AddPeriodicWallImages(boundary::SeamImages& seams) const
{
    // Only a pairing that will run ties the two sides.
    if (settings.elementOrder != 2)
        return;
    const std::function<bool(int)> isWall = [&](int id) {
        const unsigned key = static_cast<unsigned>(id);
        return walls.HasConductingNormals(key);
    };
    auto pair = [&](const TriangleLists& slaves, const TriangleLists& masters, bool second) {
        for (const auto& entry : slaves) {
            const auto found = masters.find(entry.first);
            if (found != masters.end())
                PeriodicWallImages(model, isWall, pbcTolerance, second).Add(entry.second, found->second, seams);
        }
    };
    pair(pbcElements11, pbcElements12, false);
    pair(pbcElements21, pbcElements22, true);
}

}  // namespace Morvek
