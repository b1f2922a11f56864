// Periodic boundaries: the PBC statement files slave and master triangles,
// and the build start ties every slave node to a master node, a master edge
// or a master triangle at the point of the master surface that matches it.

#include "modeler/constraints/Constraints.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Properties.h"
#include "core/Variables.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"
#include "modeler/mesh/NodeFields.h"
#include "modeler/constraints/QuadraticWeights.h"

namespace Morvek {

namespace {

// Below this step the grid of the local search no longer advances in double
// precision on coordinates of order one.
const double smallestSearchStep = 1e-13;

// Beyond the pair's tolerance, an image closer to the master faces than this
// share of the nearest master face's longest edge may still belong to a
// valid model (the rim of a curved section, faceted unlike on the two
// sides): it is warned about. Farther off, the pair cannot tie the node.
const double rimShare = 0.1;

const double pi = 3.14159265358979323846;

// Each master face is cut into this many strips along each side for the
// distance of a point from its (quadratic) image.
const int faceDivisions = 8;

// The distance of the point p from the straight triangle (a, b, c) in the plane.
double DistanceToTriangle(const std::array<double, 2>& p, const std::array<double, 2>& a,
                          const std::array<double, 2>& b, const std::array<double, 2>& c)
{
    auto cross = [](const std::array<double, 2>& o, const std::array<double, 2>& u,
                    const std::array<double, 2>& v) {
        return (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0]);
    };
    const double d1 = cross(a, b, p);
    const double d2 = cross(b, c, p);
    const double d3 = cross(c, a, p);
    const bool negative = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
    const bool positive = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
    if (!(negative && positive))
        return 0.0;
    auto segment = [&p](const std::array<double, 2>& u, const std::array<double, 2>& v) {
        const double ex = v[0] - u[0];
        const double ey = v[1] - u[1];
        const double length2 = ex * ex + ey * ey;
        double t = length2 > 0.0 ? ((p[0] - u[0]) * ex + (p[1] - u[1]) * ey) / length2 : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        return std::hypot(p[0] - u[0] - t * ex, p[1] - u[1] - t * ey);
    };
    return std::min(segment(a, b), std::min(segment(b, c), segment(c, a)));
}

}  // namespace

// One pairing run: the coordinates it compares, the constraint maps it
// writes and the searches of the local point on the master surface. The
// steps of both families are these operations of their pairs.
struct Constraints::PeriodicPairing {
    using Triangle = PeriodicTriangle;
    using Triangles = PeriodicTriangles;
    using Local = LocalPoint;  // (xi, eta)
    using Coordinates = std::array<double, 2>;

    Constraints& m;
    bool second;  // the second pair: (rho, z) of the slave against (y, z) of the master
    std::map<int, int>& nodeMap;
    std::map<int, std::vector<int> >& edgeMap;
    std::map<int, std::vector<int> >& faceMap;
    std::map<int, double>& edgeParameters;
    std::map<int, std::vector<double> >& faceParameters;
    double tol;

    // A point or image of the messages, with the digits of the model's
    // rounding, as the command language writes numbers.
    template <class Point>
    std::string PointText(const Point& point, int count = 3) const
    {
        return geometry::PointText(point, geometry::CarriedDigitUnit(geometry::LargestMagnitude(m.model)), count);
    }

    Coordinates SlaveCoordinates(const Node& node) const
    {
        if (second)
            return {m.RadialCoordinate(node), node[2]};
        return {node[0], node[1]};
    }

    Coordinates SlaveCoordinates(int slave) const
    {
        return SlaveCoordinates(*m.model.GetNode(slave - 1));
    }

    Coordinates MasterCoordinates(int id) const
    {
        const Node& node = *m.model.GetNode(id - 1);
        if (second)
            return {node[1], node[2]};
        return {node[0], node[1]};
    }

    static double Distance(const Coordinates& a, const Coordinates& b)
    {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]);
    }

    Coordinates MapToMaster(double xi, double eta, const Triangle& t) const
    {
        double first = 0.0;
        double secondValue = 0.0;
        if (second) {
            m.InterpolateTriangleZY(xi, eta, first, secondValue, t);
            return {secondValue, first};  // (y, z)
        }
        m.InterpolateTriangleXY(xi, eta, first, secondValue, t);
        return {first, secondValue};
    }

    bool IsPaired(int s) const
    {
        return nodeMap.count(s) != 0 || edgeMap.count(s) != 0 || faceMap.count(s) != 0;
    }

    int FindNearestMasterNode(const Coordinates& s, const Triangles& masters) const
    {
        int candidate = masters.front().front();
        double best = Distance(s, MasterCoordinates(candidate));
        for (const Triangle& t : masters) {
            for (int id : t) {
                const double d = Distance(s, MasterCoordinates(id));
                if (d <= best) {
                    best = d;
                    candidate = id;
                }
            }
        }
        return candidate;
    }

    bool TryNodeMatch(int slave, const Coordinates& s, int master) const
    {
        const Coordinates p = MasterCoordinates(master);
        const bool match =
            tol * std::abs(s[0]) >= std::abs(s[0] - p[0]) && tol * std::abs(s[1]) >= std::abs(s[1] - p[1]);
        if (match || tol > 0.1) {
            nodeMap[slave] = master;
            return true;
        }
        return false;
    }

    // Best distance of the grid points (xi, eta) of the triangle, both
    // ranges walked by repeated addition of the step; ties go to the point
    // visited last, and the coordinates keep their value when no point is
    // as close as node 0.
    double GridSearch(const Coordinates& s, const Triangle& t, double xiFrom, double xiTo,
                      double etaFrom, double etaTo, double step, Local& best) const
    {
        double bestDistance = Distance(s, MasterCoordinates(t[0]));
        for (double xi = xiFrom; xi <= xiTo; xi += step) {
            for (double eta = etaFrom; eta <= etaTo; eta += step) {
                if (xi + eta > 1.0 || xi < 0.0 || eta < 0.0)
                    continue;
                const double d = Distance(s, MapToMaster(xi, eta, t));
                if (d <= bestDistance) {
                    bestDistance = d;
                    best = {xi, eta};
                }
            }
        }
        return bestDistance;
    }

    void LocateInPatch(const Coordinates& s, const Triangles& patch, std::vector<Local>& perTriangle,
                       Triangle& bestIds, Local& best) const
    {
        perTriangle.clear();
        bestIds = patch.front();
        best = {0.0, 0.0};
        double bestDistance = Distance(s, MasterCoordinates(bestIds[0]));
        for (const Triangle& t : patch) {
            Local c{0.0, 0.0};
            const double d = GridSearch(s, t, 0.0, 1.0, 0.0, 1.0, 0.1, c);
            perTriangle.push_back(c);
            if (bestDistance >= d) {
                best = c;
                bestIds = t;
                bestDistance = d;
            }
        }
    }

    void RefineInPatch(const Coordinates& s, double h, const Triangles& patch,
                       std::vector<Local>& perTriangle, Triangle& bestIds, Local& best) const
    {
        double bestDistance = Distance(s, MasterCoordinates(bestIds[0]));
        for (std::size_t k = 0; k < patch.size(); ++k) {
            Local w = perTriangle[k];
            const double d = GridSearch(s, patch[k], perTriangle[k][0] - 10 * h,
                                        perTriangle[k][0] + 10 * h, perTriangle[k][1] - 10 * h,
                                        perTriangle[k][1] + 10 * h, h, w);
            perTriangle[k] = w;
            if (bestDistance >= d) {
                best = w;
                bestIds = patch[k];
                bestDistance = d;
            }
        }
    }

    void RefineInTriangle(const Coordinates& s, double h, const Triangle& bestIds, Local& best) const
    {
        do {
            GridSearch(s, bestIds, best[0] - 10 * h, best[0] + 10 * h, best[1] - 10 * h,
                       best[1] + 10 * h, h, best);
            h *= 0.1;
        } while (h >= tol && h >= smallestSearchStep);
    }

    // The edge is the one whose argument is exactly zero: a = 0 is edge 2-0
    // at t = 1 - b, b = 0 edge 0-1 at t = a, both non-zero edge 1-2 at
    // t = 1 - a.
    void RecordEdgeConstraint(int slave, const Triangle& i, double a, double b) const
    {
        if (a == 0.0) {
            edgeMap[slave] = {i[2], i[0], i[5]};
            edgeParameters[slave] = 1.0 - b;
        } else if (b == 0.0) {
            edgeMap[slave] = {i[0], i[1], i[3]};
            edgeParameters[slave] = a;
        } else {
            edgeMap[slave] = {i[1], i[2], i[4]};
            edgeParameters[slave] = 1.0 - a;
        }
    }

    void RecordConstraint(int slave, const Triangle& i, const Local& p) const
    {
        const double xi = p[0];
        const double eta = p[1];
        auto near = [this](double v) { return tol > std::abs(v); };
        if (near(xi) && near(eta))
            nodeMap[slave] = i[0];
        else if (near(xi) && near(eta - 0.5))
            nodeMap[slave] = i[5];
        else if (near(xi) && near(eta - 1.0))
            nodeMap[slave] = i[2];
        else if (near(xi))
            RecordEdgeConstraint(slave, i, 0.0, eta);
        else if (near(eta) && near(xi - 0.5))
            nodeMap[slave] = i[3];
        else if (near(eta) && near(xi - 1.0))
            nodeMap[slave] = i[1];
        else if (near(eta))
            RecordEdgeConstraint(slave, i, xi, 0.0);
        else if (near(xi + eta - 1.0) && near(xi - 0.5) && near(eta - 0.5))
            nodeMap[slave] = i[4];
        else if (near(xi + eta - 1.0))
            RecordEdgeConstraint(slave, i, xi, eta);
        else {
            faceMap[slave] = i;
            faceParameters[slave] = {xi, eta};
        }
    }

    // The point of the master faces the recorded constraint of the slave
    // stands for, in the pairing coordinates.
    Coordinates TiedPoint(int slave) const
    {
        const auto node = nodeMap.find(slave);
        if (node != nodeMap.end())
            return MasterCoordinates(node->second);
        const auto edge = edgeMap.find(slave);
        if (edge != edgeMap.end()) {
            const double t = edgeParameters.at(slave);
            const double n[3] = {(1 - t) * (1 - 2 * t), t * (2 * t - 1), 4 * t * (1 - t)};
            Coordinates p{0.0, 0.0};
            for (int k = 0; k < 3; ++k) {
                const Coordinates q = MasterCoordinates(edge->second[static_cast<std::size_t>(k)]);
                p[0] += n[k] * q[0];
                p[1] += n[k] * q[1];
            }
            return p;
        }
        const std::vector<double>& local = faceParameters.at(slave);
        return MapToMaster(local[0], local[1], faceMap.at(slave));
    }

    // The master nodes and weights of the slave's recorded constraint, the
    // weights by which the slave takes their field.
    void TieWeights(int slave, std::vector<int>& ids, std::vector<double>& weights) const
    {
        const auto node = nodeMap.find(slave);
        if (node != nodeMap.end()) {
            ids.assign(1, node->second);
            weights.assign(1, 1.0);
            return;
        }
        const auto edge = edgeMap.find(slave);
        if (edge != edgeMap.end()) {
            ids.assign(edge->second.begin(), edge->second.end());
            weights = QuadraticEdgeWeights(edgeParameters.at(slave));
            return;
        }
        const std::vector<double>& local = faceParameters.at(slave);
        ids = faceMap.at(slave);
        weights = QuadraticFaceWeights(local[0], local[1]);
    }

    // The point of the master faces the slave is tied to, in space.
    boundary::Vec3 TiedPosition(int slave) const
    {
        std::vector<int> ids;
        std::vector<double> weights;
        TieWeights(slave, ids, weights);
        boundary::Vec3 p{0.0, 0.0, 0.0};
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const Node& node = *m.model.GetNode(ids[k] - 1);
            for (int c = 0; c < 3; ++c)
                p[static_cast<std::size_t>(c)] += weights[k] * node[c];
        }
        return p;
    }

    static double Separation(const Coordinates& a, const Coordinates& b)
    {
        return std::hypot(a[0] - b[0], a[1] - b[1]);
    }

    // A slave node whose image misses the master faces of its key, or lies
    // on them away from the master node a tolerance above 0.1 ties it to.
    struct Miss {
        int slave = 0;
        unsigned key = 0;
        bool radial = false;
        Coordinates image{0.0, 0.0};
        Coordinates nearest{0.0, 0.0};  // the closest point of the master faces, or the tie
        double distance = 0.0;
        double edge = 0.0;  // the longest edge of the master face nearest to the image
    };

    // The master faces of one key, each cut into small straight triangles
    // of its quadratic image, with their bounding boxes; cut when a slave
    // node's tie lies off its image.
    struct MasterSurface {
        unsigned key = 0;
        const Triangles* masters = nullptr;  // not owned
        double rounding = 0.0;   // the rounding of the coordinates
        double tolerance = 0.0;  // an image this close lies on the faces
        std::vector<std::vector<Coordinates>> points;  // per face, the grid of its image
        std::vector<std::array<double, 4>> boxes;       // per face: u, v from; u, v to
        std::vector<double> edges;                       // per face, its longest edge
        std::vector<Miss> off;    // images off the faces
        std::vector<Miss> loose;  // ties away from the image on the faces
        // How far apart the rounding of the coordinates may put two copies
        // of one point, and the wall nodes that lie further off the master
        // edge they are tied to.
        double copies = 0.0;
        std::vector<Miss> apart;
        // Per paired slave node, how far the pair moves it across its plane
        // onto the point it is tied to: along z (first pair), along x, or
        // the turn about the z axis (rotational) with the node's radius.
        struct Across {
            int slave = 0;
            bool radial = false;
            double move = 0.0;
            double radius = 0.0;
        };
        std::vector<Across> across;
    };

    double LongestEdge(const Triangle& t) const
    {
        const Coordinates v[3] = {MasterCoordinates(t[0]), MasterCoordinates(t[1]),
                                  MasterCoordinates(t[2])};
        return std::max({Separation(v[0], v[1]), Separation(v[1], v[2]), Separation(v[2], v[0])});
    }

    // The tolerances of the image check on the master faces of one key: the
    // rounding of the digits the two sides' vertices were written with, and
    // how far apart it may put two copies of one point (each side rounded by
    // the digits it was written with), both bounded by the shortest edge of
    // the two sides' faces; and the pair's tolerance on its longest master
    // edge beside the rounding.
    MasterSurface Surface(unsigned key, const Triangles& masters, const Triangles& slaves) const
    {
        MasterSurface surface;
        surface.key = key;
        surface.masters = &masters;
        double edge = 0.0;
        for (const Triangle& t : masters)
            edge = std::max(edge, LongestEdge(t));
        double shortest = HUGE_VAL;
        std::vector<int> vertices;
        for (const Triangles* side : {&masters, &slaves}) {
            std::vector<int> own;
            for (const Triangle& t : *side) {
                own.insert(own.end(), t.begin(), t.begin() + 3);
                shortest = std::min(shortest, boundary::ShortestSide(boundary::NodeCoordinates(m.model, t[0]),
                                                                     boundary::NodeCoordinates(m.model, t[1]),
                                                                     boundary::NodeCoordinates(m.model, t[2])));
            }
            surface.copies = std::max(surface.copies, geometry::Tolerance::OfWrittenNodes(m.model, own).Distance());
            vertices.insert(vertices.end(), own.begin(), own.end());
        }
        surface.copies = geometry::AtEdge(surface.copies, geometry::LargestMagnitude(m.model), shortest);
        surface.rounding = geometry::Tolerance::OfWrittenNodes(m.model, vertices).AtEdge(shortest).Distance();
        surface.tolerance = tol * edge + surface.rounding;
        return surface;
    }

    void Sample(MasterSurface& surface) const
    {
        if (!surface.points.empty())
            return;
        const int n = faceDivisions;
        for (const Triangle& t : *surface.masters) {
            std::vector<Coordinates> grid;
            std::array<double, 4> box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (int i = 0; i <= n; ++i)
                for (int j = 0; i + j <= n; ++j) {
                    grid.push_back(MapToMaster(static_cast<double>(i) / n, static_cast<double>(j) / n, t));
                    for (int c = 0; c < 2; ++c) {
                        box[c] = std::min(box[c], grid.back()[c]);
                        box[c + 2] = std::max(box[c + 2], grid.back()[c]);
                    }
                }
            surface.edges.push_back(LongestEdge(t));
            surface.points.push_back(std::move(grid));
            surface.boxes.push_back(box);
        }
    }

    // The distance of s from the master faces, the face that comes closest
    // and the point of its image grid nearest to s.
    double DistanceToSurface(const Coordinates& s, MasterSurface& surface, std::size_t& face,
                             Coordinates& nearest) const
    {
        Sample(surface);
        const int n = faceDivisions;
        // The index of grid point (i, j) in the order Sample wrote them.
        auto at = [n](int i, int j) {
            return static_cast<std::size_t>(i * (n + 1) - i * (i - 1) / 2 + j);
        };
        // The faces by the distance of their boxes, which none of their
        // points is nearer than.
        std::vector<std::pair<double, std::size_t>> order;
        order.reserve(surface.boxes.size());
        for (std::size_t f = 0; f < surface.boxes.size(); ++f) {
            const std::array<double, 4>& box = surface.boxes[f];
            order.emplace_back(std::hypot(std::max({box[0] - s[0], s[0] - box[2], 0.0}),
                                          std::max({box[1] - s[1], s[1] - box[3], 0.0})),
                               f);
        }
        std::sort(order.begin(), order.end());
        double best = HUGE_VAL;
        face = 0;
        for (const auto& [outside, f] : order) {
            if (outside >= best)
                break;
            const std::vector<Coordinates>& grid = surface.points[f];
            for (int i = 0; i < n; ++i)
                for (int j = 0; i + j < n; ++j) {
                    double d = DistanceToTriangle(s, grid[at(i, j)], grid[at(i + 1, j)], grid[at(i, j + 1)]);
                    if (i + j + 1 < n)
                        d = std::min(d, DistanceToTriangle(s, grid[at(i + 1, j)], grid[at(i + 1, j + 1)],
                                                           grid[at(i, j + 1)]));
                    if (d < best) {
                        best = d;
                        face = f;
                    }
                }
        }
        nearest = s;
        if (best > 0.0) {
            double closest = HUGE_VAL;
            for (const Coordinates& p : surface.points[face])
                if (Separation(s, p) < closest) {
                    closest = Separation(s, p);
                    nearest = p;
                }
        }
        return best;
    }

    // Where the slave node's tie lies off its image, notes the node when its
    // image lies off the master faces by more than the tolerance too, or,
    // with a tolerance above 0.1, when the tie is a master node away from
    // the image.
    void CheckImage(int slave, MasterSurface& surface) const
    {
        const Coordinates s = SlaveCoordinates(slave);
        const Coordinates tied = TiedPoint(slave);
        const double tie = Separation(s, tied);
        if (tie <= surface.rounding || (tol <= 0.1 && tie <= surface.tolerance))
            return;
        Miss miss;
        miss.slave = slave;
        miss.key = surface.key;
        miss.radial = second && m.radialPeriodicity;
        miss.image = s;
        std::size_t face = 0;
        miss.distance = DistanceToSurface(s, surface, face, miss.nearest);
        miss.edge = surface.edges[face];
        if (miss.distance > surface.tolerance) {
            surface.off.push_back(miss);
        } else if (tol > 0.1 && tie > surface.rounding) {
            miss.nearest = tied;
            miss.distance = tie;
            surface.loose.push_back(miss);
        }
    }

    // Notes a wall node tied to a master edge that it lies off by more than
    // the rounding: a wall meets the planes in lines, and the nodes of each
    // side's line lie on the other's. (A slave node tied to a master node
    // may lie apart from it by the pair's tolerance, along such a line too,
    // where the two sides are meshed unlike each other.)
    void CheckCoincidence(int slave, MasterSurface& surface) const
    {
        const auto edge = edgeMap.find(slave);
        if (edge == edgeMap.end() || !m.walls.GetLocalFrameNormals().count(static_cast<unsigned>(slave)))
            return;
        Miss miss;
        miss.slave = slave;
        miss.key = surface.key;
        miss.radial = second && m.radialPeriodicity;
        miss.image = SlaveCoordinates(slave);
        // The edge's two halves, from its ends to its middle node.
        const std::vector<int>& ids = edge->second;
        miss.distance = HUGE_VAL;
        for (const int end : {ids[0], ids[1]}) {
            const Coordinates middle = MasterCoordinates(ids[2]);
            miss.distance =
                std::min(miss.distance, DistanceToTriangle(miss.image, MasterCoordinates(end), middle, middle));
        }
        if (miss.distance > surface.copies)
            surface.apart.push_back(miss);
    }

    void ReportApart(const MasterSurface& surface) const
    {
        const Miss* worst = Farthest(surface.apart);
        if (!worst)
            return;
        const std::vector<int>& ids = edgeMap.at(worst->slave);
        String text = Describe(*worst);
        text << " lies " << worst->distance << " m off the master edge of " << boundary::NodeIdsText(ids.data(), 2)
             << " it is tied to, more than the rounding of their coordinates (" << surface.copies << " m)";
        if (surface.apart.size() > 1)
            text << "; " << surface.apart.size() << " wall nodes of the key are tied so";
        text << ": a wall meets the planes in lines, and the nodes of each side's line must lie on the other's; "
                "is a node a little off?";
        m.warnings.WarnOnce(text);
    }

    static const Miss* Farthest(const std::vector<Miss>& misses)
    {
        const Miss* worst = nullptr;
        for (const Miss& miss : misses)
            if (!worst || miss.distance > worst->distance)
                worst = &miss;
        return worst;
    }

    String Describe(const Miss& miss) const
    {
        const char* names = second ? "(y, z)" : "(x, y)";
        const Node& node = *m.model.GetNode(miss.slave - 1);
        String text;
        text << "PBC: slave node " << miss.slave << " at " << PointText(node) << " of key " << miss.key
             << ": its image " << (miss.radial ? "turned about the z axis to the plane x = 0 " : "") << "at "
             << names << " = " << PointText(miss.image, 2);
        return text;
    }

    // Stops where a slave node's image lies far off the master faces; warns
    // once per key where images lie off them by less than a share of a face
    // (the pair ties such a node to the nearest point it found), and where a
    // tolerance above 0.1 ties slave nodes to master nodes away from their
    // images on the faces.
    void Report(const MasterSurface& surface) const
    {
        std::vector<Miss> far;
        for (const Miss& miss : surface.off)
            if (miss.distance > rimShare * miss.edge)
                far.push_back(miss);
        const char* names = second ? "(y, z)" : "(x, y)";
        auto off = [&](const Miss& miss, std::size_t count) {
            String text = Describe(miss);
            text << " lies " << miss.distance << " m off the master faces (the nearest point of them is "
                 << names << " = " << PointText(miss.nearest, 2) << "; the pair's tolerance is "
                 << surface.tolerance << " m)";
            if (count > 1)
                text << "; " << count << " slave nodes of the key lie off them";
            return text;
        };
        if (const Miss* worst = Farthest(far)) {
            String message = off(*worst, far.size());
            if (!second)
                message << ": the first pair (PBC codes 11 and 12) matches x and y, so its master "
                           "faces must be its slave faces moved along z";
            else if (!worst->radial)
                message << ": the slave faces lie in a plane x = constant, which the second pair (PBC "
                           "codes 21 and 22) moves along x onto its master faces, matching y and z; "
                           "a rotational pair needs its master faces in the half-plane x = 0, y >= 0 "
                           "and its slave faces in another plane through the z axis";
            else
                message << ": the second pair (PBC codes 21 and 22) turns its slave faces about the "
                           "z axis onto its master faces, which must lie in the half-plane x = 0, y >= 0";
            throw std::invalid_argument(message);
        }
        if (const Miss* worst = Farthest(surface.off)) {
            String text = off(*worst, surface.off.size());
            text << "; such a node is tied to the nearest point found";
            m.warnings.WarnOnce(text);
        }
        if (const Miss* worst = Farthest(surface.loose)) {
            String text = Describe(*worst);
            text << " lies on the master faces, " << worst->distance
                 << " m from the master node it is tied to (" << names << " = " << PointText(worst->nearest, 2)
                 << "): a tolerance of " << tol
                 << " (above 0.1) ties every slave node to its nearest master node";
            if (surface.loose.size() > 1)
                text << "; " << surface.loose.size() << " slave nodes of the key are tied so";
            text << "; a tolerance of 0.01 or less ties them to their images";
            m.warnings.WarnOnce(text);
        }
    }

    // The pairing compares two coordinates; the third, across the planes,
    // is the pair's move from the slave side to the master side, which is
    // the same for every node of a key: along z (first pair) or x (second
    // pair), or a turn about the z axis (rotational pair).
    void NoteAcross(int slave, MasterSurface& surface) const
    {
        const Node& node = *m.model.GetNode(slave - 1);
        const boundary::Vec3 tied = TiedPosition(slave);
        MasterSurface::Across entry;
        entry.slave = slave;
        entry.radial = second && m.radialPeriodicity;
        if (entry.radial) {
            entry.radius = std::hypot(node[0], node[1]);
            entry.move = std::remainder(std::atan2(tied[1], tied[0]) - std::atan2(node[1], node[0]), 2.0 * pi);
        } else {
            const int along = second ? 0 : 2;
            entry.move = tied[static_cast<std::size_t>(along)] - node[along];
        }
        surface.across.push_back(entry);
    }

    // Stops where a slave node is tied to a master point that lies off its
    // image across the planes by more than a share of the master faces
    // there (the median move of the key's slave nodes gives the image);
    // warns where it lies off by more than the pair's tolerance.
    void ReportAcross(const MasterSurface& surface) const
    {
        for (const bool radial : {false, true}) {
            std::vector<double> moves;
            for (const auto& entry : surface.across)
                if (entry.radial == radial)
                    moves.push_back(entry.move);
            if (moves.empty())
                continue;
            std::nth_element(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves.size() / 2), moves.end());
            const double common = moves[moves.size() / 2];
            const MasterSurface::Across* worst = nullptr;
            double worstOffset = 0.0;
            std::size_t count = 0;
            for (const auto& entry : surface.across) {
                if (entry.radial != radial)
                    continue;
                // The chord of the turn's difference, or the difference of the moves.
                const double offset = radial ? 2.0 * entry.radius * std::abs(std::sin(0.5 * (entry.move - common)))
                                             : std::abs(entry.move - common);
                // The move across carries no error of the search: more than
                // the rounding is a node off its plane.
                if (!(offset > std::min(surface.tolerance, surface.copies)))
                    continue;
                ++count;
                if (offset > worstOffset) {
                    worst = &entry;
                    worstOffset = offset;
                }
            }
            if (!worst)
                continue;
            std::vector<int> ids;
            std::vector<double> weights;
            TieWeights(worst->slave, ids, weights);
            double edge = 0.0;
            for (const Triangle& t : *surface.masters)
                if (std::find(t.begin(), t.end(), ids.front()) != t.end())
                    edge = std::max(edge, LongestEdge(t));
            const Node& node = *m.model.GetNode(worst->slave - 1);
            const boundary::Vec3 tied = TiedPosition(worst->slave);
            const int along = second ? 0 : 2;
            String text;
            text << "PBC: slave node " << worst->slave << " at " << PointText(node) << " of key " << surface.key
                 << " is tied to ";
            if (ids.size() == 1)
                text << "master node " << ids.front();
            else
                text << "the point " << PointText(tied) << " of the master "
                     << (ids.size() == 3 ? "edge of " : "face of ") << boundary::NodeIdsText(ids.data(), ids.size() == 3 ? 2 : 3);
            if (ids.size() == 1)
                text << " at " << PointText(tied);
            text << ", " << worstOffset << " m off the node's image: the pair ";
            if (radial)
                text << "turns the key's slave nodes by " << common * 180.0 / pi << " degrees about the z axis";
            else
                text << "moves the key's slave nodes by " << common << " m along " << (along == 0 ? "x" : "z");
            text << " onto their masters";
            if (count > 1)
                text << " (" << count << " slave nodes of the key are tied off their images)";
            if (worstOffset > rimShare * edge) {
                text << ", and each side's nodes must lie on the other's faces moved so: is a node misplaced?";
                throw std::invalid_argument(text);
            }
            text << ", more than the rounding of the coordinates (" << std::min(surface.tolerance, surface.copies)
                 << " m): is a node a little off?";
            m.warnings.WarnOnce(text);
        }
    }

    // A rotational pair turns the master's field from the half-plane
    // x = 0, y >= 0 to the slave's azimuth: warns where master nodes lie
    // off that plane.
    void CheckMasterPlane(const MasterSurface& surface) const
    {
        int farthest = 0;
        double distance = 0.0;
        std::size_t count = 0;
        std::set<int> seen;
        for (const Triangle& t : *surface.masters)
            for (int id : t) {
                const double x = std::abs((*m.model.GetNode(id - 1))[0]);
                if (x > surface.tolerance && seen.insert(id).second) {
                    ++count;
                    if (x > distance) {
                        distance = x;
                        farthest = id;
                    }
                }
            }
        if (count == 0)
            return;
        const Node& node = *m.model.GetNode(farthest - 1);
        String text;
        text << "PBC: master node " << farthest << " at " << PointText(node) << " of key " << surface.key
             << " lies " << distance
             << " m off the plane x = 0";
        if (count > 1)
            text << " (" << count << " master nodes of the key lie off it)";
        text << ": the rotational pair turns the master faces' field as if they lay in the "
                "half-plane x = 0, y >= 0";
        m.warnings.WarnOnce(text);
    }

    void Locate(int slave, const Coordinates& s, int centre, const Triangles& masters) const
    {
        Triangles patch;
        CollectTrianglesAtNode(centre, masters, patch);
        std::vector<Local> perTriangle;
        Triangle bestIds;
        Local best{0.0, 0.0};
        LocateInPatch(s, patch, perTriangle, bestIds, best);
        // Each move goes to a centre not visited before, so the walk ends.
        std::set<int> visited{centre};
        while (m.MoveToEdgeMidNode(centre, bestIds, best) && visited.insert(centre).second) {
            CollectTrianglesAtNode(centre, masters, patch);
            LocateInPatch(s, patch, perTriangle, bestIds, best);
        }
        if (tol <= 0.01) {
            double h = 0.01;
            do {
                if (std::abs(best[0]) >= tol && std::abs(best[1]) >= tol &&
                    std::abs(best[0] + best[1] - 1.0) >= tol) {
                    RefineInTriangle(s, h, bestIds, best);
                    break;
                }
                RefineInPatch(s, h, patch, perTriangle, bestIds, best);
                h *= 0.1;
            } while (h >= tol && h >= smallestSearchStep);
        }
        RecordConstraint(slave, bestIds, best);
    }
    void Run(TriangleLists& slaves, TriangleLists& masterLists)
    {
        for (auto& entry : slaves) {
            const Triangles masters = masterLists[entry.first];
            if (masters.empty()) {
                String message;
                message << "PBC: the slave faces of key " << entry.first
                        << " have no master faces of the same key";
                throw std::invalid_argument(message);
            }
            const Triangles& slaveFaces = entry.second;
            for (const Triangles* list : {&slaveFaces, &masters})
                for (const Triangle& t : *list)
                    if (t.size() != 6) {
                        String message;
                        message << "PBC: a face of key " << entry.first << " has " << t.size()
                                << " nodes; periodic faces need their 6 nodes";
                        throw std::invalid_argument(message);
                    }
            MasterSurface surface = Surface(entry.first, masters, slaveFaces);
            bool turned = false;
            for (const Triangle& t : entry.second) {
                if (second) {
                    const double x0 = (*m.model.GetNode(t[0] - 1))[0];
                    const double x1 = (*m.model.GetNode(t[1] - 1))[0];
                    const double x2 = (*m.model.GetNode(t[2] - 1))[0];
                    m.radialPeriodicity = std::abs(x0 - x1) > 1e-14 ||
                                          std::abs(x1 - x2) > 1e-14 || std::abs(x2 - x0) > 1e-14;
                    turned = turned || m.radialPeriodicity;
                }
                for (int slave : t)
                    if (PairNode(slave, masters)) {
                        CheckImage(slave, surface);
                        CheckCoincidence(slave, surface);
                        NoteAcross(slave, surface);
                    }
            }
            Report(surface);
            ReportApart(surface);
            ReportAcross(surface);
            if (turned)
                CheckMasterPlane(surface);
        }
        slaves.clear();
        masterLists.clear();
    }

    // Whether the node was paired now: false for a node paired before and
    // for a node on the axis of a rotational pair.
    bool PairNode(int slave, const Triangles& masters)
    {
        if (IsPaired(slave))
            return false;
        const boost::shared_ptr<Node> node = m.model.GetNode(slave - 1);
        if (second && m.radialPeriodicity && std::abs((*node)[0]) < 1e-14 &&
            std::abs((*node)[1]) < 1e-14) {
            // On the axis of a rotational pair only the axial component is
            // left free, unless the node carries a local frame.
            if (m.walls.GetLocalFrameNormals().count(static_cast<unsigned>(slave)) == 0) {
                ZeroAndFix(m.model, *node, cEx, node->GetDofX());
                ZeroAndFix(m.model, *node, cEy, node->GetDofY());
            }
            return false;
        }
        ZeroAndFix(m.model, *node, cEx, node->GetDofX());
        ZeroAndFix(m.model, *node, cEy, node->GetDofY());
        ZeroAndFix(m.model, *node, cEz, node->GetDofZ());
        const Coordinates s = SlaveCoordinates(*node);
        const int nearest = FindNearestMasterNode(s, masters);
        if (!TryNodeMatch(slave, s, nearest))
            Locate(slave, s, nearest, masters);
        return true;
    }
};

void Constraints::GeneratePBCElement(const int nodeIds[4], int propertyId)
{
    const boost::shared_ptr<Properties> properties = model.GetProperties(propertyId);
    if (!properties) {
        String message;
        message << "PBC: property id " << propertyId << " has no property set";
        throw std::invalid_argument(message);
    }
    const Vector<double> values = properties->GetValue(cIBC);
    if (values.size() < 2) {
        String message;
        message << "PBC: property id " << propertyId
                << " needs the side code and the tolerance in COMPLEX_IBC, " << values.size()
                << " values given";
        throw std::invalid_argument(message);
    }
    // The code is truncated toward zero; a value that is no code files nothing.
    const int code = std::abs(values[0]) < 1e9 ? static_cast<int>(values[0]) : 0;
    pbcTolerance = values[1];
    const std::vector<int> list = geometry.triangleNodes(std::vector<int>(nodeIds, nodeIds + 3), "PBC");
    TriangleLists* lists = code == 11   ? &pbcElements11
                           : code == 12 ? &pbcElements12
                           : code == 21 ? &pbcElements21
                           : code == 22 ? &pbcElements22
                                        : nullptr;
    if (lists)
        (*lists)[nodeIds[3]].push_back(list);
}

void Constraints::ImposePBC()
{
    if (settings.elementOrder == 2) {
        if (!pbcElements11.empty() || !pbcElements21.empty()) {
            // A tolerance of 0 pairs by exact comparison of the coordinates.
            if (!(pbcTolerance >= 0.0) || !std::isfinite(pbcTolerance)) {
                String message;
                message << "PBC: the tolerance " << pbcTolerance << " must be 0 or positive";
                throw std::invalid_argument(message);
            }
        }
        if (!pbcElements11.empty())
            PairPBCNodes(1);
        if (!pbcElements21.empty())
            PairPBCNodes(2);
        return;
    }
    std::cout << std::endl;
    std::cout << "WARNING: PBC condition is only implemented for 2nd order elements." << std::endl;
    std::cout << "!!!!!!!!!!!!!!!!!!!!!! Change element order !!!!!!!!!!!!!!!!!!!!!!" << std::endl;
    std::cout << std::endl;
    std::size_t faces = 0;
    for (const TriangleLists* lists : {&pbcElements11, &pbcElements12, &pbcElements21, &pbcElements22})
        for (const auto& entry : *lists)
            faces += entry.second.size();
    if (faces != 0) {
        String text;
        text << "PBC: the periodic pairs of the " << faces << " PBC faces are not applied at element order "
             << settings.elementOrder << " (they need order 2): their faces are left without a condition";
        warnings.WarnOnce("PBC order", text);
    }
    // The faces still tell which parts of the mesh the user meant to tie.
    unappliedPbcElements = {{pbcElements11, pbcElements12, pbcElements21, pbcElements22}};
    pbcElements11.clear();
    pbcElements12.clear();
    pbcElements21.clear();
    pbcElements22.clear();
}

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

Constraints::PeriodicPairing Constraints::Pairing(bool second)
{
    if (second)
        return PeriodicPairing{*this, true, nodeConstraintsRZ, edgeConstraintsRZ,
                               faceConstraintsRZ, edgeParametersRZ, faceParametersRZ, pbcTolerance};
    return PeriodicPairing{*this, false, nodeConstraintsXY, edgeConstraintsXY,
                           faceConstraintsXY, edgeParametersXY, faceParametersXY, pbcTolerance};
}

void Constraints::PairPBCNodes(int family)
{
    if (family == 1)
        Pairing(false).Run(pbcElements11, pbcElements12);
    else
        Pairing(true).Run(pbcElements21, pbcElements22);
}

const Constraints::TriangleLists& Constraints::GetPeriodicFaces(int code) const
{
    switch (code) {
    case 11:
        return pbcElements11;
    case 12:
        return pbcElements12;
    case 21:
        return pbcElements21;
    default:
        return pbcElements22;
    }
}

// ---- the steps of the two pairings, one operation of PeriodicPairing each

int Constraints::FindNearestMasterNode(int family, int slave, const PeriodicTriangles& masters)
{
    const PeriodicPairing p = Pairing(family == 2);
    return p.FindNearestMasterNode(p.SlaveCoordinates(slave), masters);
}

bool Constraints::TryNodeMatch(int family, int slave, int master)
{
    const PeriodicPairing p = Pairing(family == 2);
    return p.TryNodeMatch(slave, p.SlaveCoordinates(slave), master);
}

void Constraints::LocateInPatch(int family, int slave, const PeriodicTriangles& patch,
                                std::vector<LocalPoint>& perTriangle, PeriodicTriangle& bestIds,
                                LocalPoint& best)
{
    const PeriodicPairing p = Pairing(family == 2);
    p.LocateInPatch(p.SlaveCoordinates(slave), patch, perTriangle, bestIds, best);
}

double Constraints::GridSearch(int family, int slave, const PeriodicTriangle& ids, double xiFrom, double xiTo,
                               double etaFrom, double etaTo, double step, LocalPoint& point)
{
    const PeriodicPairing p = Pairing(family == 2);
    return p.GridSearch(p.SlaveCoordinates(slave), ids, xiFrom, xiTo, etaFrom, etaTo, step, point);
}

void Constraints::RefineInPatch(int family, int slave, double step, const PeriodicTriangles& patch,
                                std::vector<LocalPoint>& perTriangle, PeriodicTriangle& bestIds,
                                LocalPoint& best)
{
    const PeriodicPairing p = Pairing(family == 2);
    p.RefineInPatch(p.SlaveCoordinates(slave), step, patch, perTriangle, bestIds, best);
}

void Constraints::RefineInTriangle(int family, int slave, double step, const PeriodicTriangle& bestIds,
                                   LocalPoint& best)
{
    const PeriodicPairing p = Pairing(family == 2);
    p.RefineInTriangle(p.SlaveCoordinates(slave), step, bestIds, best);
}

void Constraints::RecordConstraint(int family, int slave, const PeriodicTriangle& bestIds, const LocalPoint& best)
{
    Pairing(family == 2).RecordConstraint(slave, bestIds, best);
}

void Constraints::RecordEdgeConstraint(int family, int slave, const PeriodicTriangle& ids, double a, double b)
{
    Pairing(family == 2).RecordEdgeConstraint(slave, ids, a, b);
}

void Constraints::CollectTrianglesAtNode(int node, const PeriodicTriangles& masters,
                                     PeriodicTriangles& patch)
{
    patch.clear();
    for (const PeriodicTriangle& t : masters)
        if (std::find(t.begin(), t.end(), node) != t.end())
            patch.push_back(t);
}

bool Constraints::MoveToEdgeMidNode(int& centre, const PeriodicTriangle& ids, const LocalPoint& p) const
{
    const double tol = pbcTolerance;
    auto none = [centre](int a, int b, int c) { return centre != a && centre != b && centre != c; };
    if (tol > std::abs(p[0]) && none(ids[0], ids[2], ids[5])) {
        centre = ids[5];
        return true;
    }
    if (tol > std::abs(p[1]) && none(ids[0], ids[1], ids[3])) {
        centre = ids[3];
        return true;
    }
    if (tol > std::abs(p[0] + p[1] - 1.0) && none(ids[1], ids[2], ids[4])) {
        centre = ids[4];
        return true;
    }
    return false;
}

double Constraints::RadialCoordinate(const Node& node) const
{
    if (radialPeriodicity)
        return std::sqrt(node[0] * node[0] + node[1] * node[1]);
    return node[1];
}

namespace {

// Two coordinates (by index) of the quadratic triangle's map at (xi, eta).
void InterpolateCoordinates(Model& model, double xi, double eta, const std::vector<int>& triangle,
                            int first, int second, double& u, double& v)
{
    const double l = 1.0 - xi - eta;
    const double n[6] = {(2 * l - 1) * l, (2 * xi - 1) * xi, (2 * eta - 1) * eta,
                         4 * l * xi,      4 * xi * eta,      4 * eta * l};
    u = 0.0;
    v = 0.0;
    for (int k = 0; k < 6; ++k) {
        const Node& node = *model.GetNode(triangle[k] - 1);
        u += n[k] * node[first];
        v += n[k] * node[second];
    }
}

}  // namespace

void Constraints::InterpolateTriangleXY(double xi, double eta, double& x, double& y,
                                    const std::vector<int>& triangle) const
{
    InterpolateCoordinates(model, xi, eta, triangle, 0, 1, x, y);
}

void Constraints::InterpolateTriangleZY(double xi, double eta, double& z, double& y,
                                    const std::vector<int>& triangle) const
{
    InterpolateCoordinates(model, xi, eta, triangle, 2, 1, z, y);
}

}  // namespace Morvek
