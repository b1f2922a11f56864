// The checks of a periodic pair's ties: where a slave node's image lies off
// the master faces of its key, a wall node off the master edge it is tied
// to, a node off its plane across the pair, and master nodes of a
// rotational pair off the half-plane x = 0; an error where a tie cannot
// stand, a warning once per key where it is a little off.

#include "modeler/constraints/PeriodicPairing.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Morvek {

namespace {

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

double Constraints::PeriodicPairing::LongestEdge(const Triangle& t) const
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
Constraints::PeriodicPairing::MasterSurface Constraints::PeriodicPairing::Surface(unsigned key,
                                                                                  const Triangles& masters,
                                                                                  const Triangles& slaves) const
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

void Constraints::PeriodicPairing::Sample(MasterSurface& surface) const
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
double Constraints::PeriodicPairing::DistanceToSurface(const Coordinates& s, MasterSurface& surface,
                                                       std::size_t& face, Coordinates& nearest) const
{
    Sample(surface);
    const int n = faceDivisions;
    // The index of grid point (i, j) in the order Sample wrote them.
    auto at = [=](int i, int j) {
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
void Constraints::PeriodicPairing::CheckImage(int slave, MasterSurface& surface) const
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
void Constraints::PeriodicPairing::CheckCoincidence(int slave, MasterSurface& surface) const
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

void Constraints::PeriodicPairing::ReportApart(const MasterSurface& surface) const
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

const Constraints::PeriodicPairing::Miss* Constraints::PeriodicPairing::Farthest(const std::vector<Miss>& misses)
{
    const Miss* worst = nullptr;
    for (const Miss& miss : misses)
        if (!worst || miss.distance > worst->distance)
            worst = &miss;
    return worst;
}

String Constraints::PeriodicPairing::Describe(const Miss& miss) const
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
void Constraints::PeriodicPairing::Report(const MasterSurface& surface) const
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
void Constraints::PeriodicPairing::NoteAcross(int slave, MasterSurface& surface) const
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
void Constraints::PeriodicPairing::ReportAcross(const MasterSurface& surface) const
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
void Constraints::PeriodicPairing::CheckMasterPlane(const MasterSurface& surface) const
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

}  // namespace Morvek
