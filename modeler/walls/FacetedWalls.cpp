// Nodal normals of faceted smooth walls: coherent face orientation, the
// faces around a node across seams, angle- or area-weighted vertex normals of
// each smooth sector and their linear interpolation at the high-order nodes
// of each face. This file runs the smoothing over the nodes; its steps are
// in FacetOrientation.cpp, SeamStars.cpp and SectorNormals.cpp, the motions
// across seams in Motion.cpp, and the tilt of the normals by written digits
// and misplaced vertices in WallTilts.cpp.

#include "modeler/walls/FacetedWalls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "modeler/walls/FacetSmoother.h"
#include "modeler/walls/WallVectors.h"

namespace Morvek {
namespace boundary {

namespace {

Vector<double> ToVector(const Vec3& v)
{
    return Vector<double>(v.begin(), v.end());
}

}  // namespace

namespace faceted {

Smoother::Smoother(Model& model, const std::vector<WallFace>& faces, const SeamImages& seams, const Lists& lists,
                   const char* what)
    : model_(model), faces_(faces), seams_(seams), lists_(lists), what_(what)
{
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int id : faces[f].nodes) {
            nodeFaces_[id].push_back(f);
            for (const double c : Position(model_, id, what_))
                scale_ = std::max(scale_, std::abs(c));
        }
    for (const auto& entry : seams)
        for (const SeamImage& image : entry.second)
            if (image.unlike)
                unlike_.insert(entry.first);
    if (!seams.empty()) {
        std::vector<int> vertices;
        for (const WallFace& face : faces)
            vertices.insert(vertices.end(), face.nodes.begin(), face.nodes.begin() + 3);
        tolerance_ = geometry::Tolerance::OfWrittenNodes(model_, vertices);
    }
    Orient();
}

// The new lists of the nodes and the nodes where faces meet sharply.
void Smoother::Run(Lists& out, std::set<unsigned>& sharp)
{
    for (auto& entry : out) {
        const int id = static_cast<int>(entry.first);
        const auto found = nodeFaces_.find(id);
        if (found == nodeFaces_.end() || found->second.size() != entry.second.size())
            continue;
        const std::vector<Placed> star = Star(id);
        bool curved = false;
        bool isSharp = false;
        // A vertex of its own faces; the faces beyond a seam may touch
        // it elsewhere.
        bool vertex = true;
        for (const Placed& p : star)
            if (p.node == id && p.motion.Matches(Motion::Identity(), scale_))
                vertex = vertex && p.corner >= 0;
        if (vertex) {
            const VertexSectors& sectors = Sectors(id);
            curved = sectors.curved;
            isSharp = sectors.sharp;
        } else {
            for (const Placed& p : star)
                curved = curved || faces_[p.face].curved;
            isSharp = !MeetSmoothly(star);
        }
        if (isSharp)
            sharp.insert(entry.first);
        if (isSharp || curved) {
            // The recorded normals, with those of turned faces reversed.
            for (std::size_t k = 0; k < entry.second.size(); ++k)
                if (sign_[found->second[k]] < 0)
                    for (double& c : entry.second[k])
                        c = -c;
            continue;
        }
        std::vector<Vector<double> > entries(entry.second.size(), Vector<double>(3, 0.0));
        const std::vector<double> sides = vertex ? SideScales(id, star) : std::vector<double>();
        for (std::size_t i = 0; i < star.size(); ++i) {
            const Placed& p = star[i];
            if (!p.contributes)
                continue;
            Vec3 n = p.motion.Direction(EntryAt(p, vertex));
            if (!sides.empty())
                n = Scaled(sides[i], n);
            if (p.node == id) {
                for (int c = 0; c < 3; ++c)
                    entries[p.entry][c] += n[c];
            } else {
                entries.push_back(ToVector(n));
            }
        }
        entry.second = std::move(entries);
    }
}

}  // namespace faceted

using faceted::Lists;
using faceted::Smoother;

std::set<unsigned> SmoothFacetedWallNormals(Model& model, const std::vector<WallFace>& faces,
                                            const SeamImages& seams, Lists& lists, const char* what)
{
    std::set<unsigned> sharp;
    if (faces.empty())
        return sharp;
    // The new entries are read from the recorded lists, so they are written
    // into a copy.
    Lists result = lists;
    Smoother smoother(model, faces, seams, lists, what);
    smoother.Run(result, sharp);
    lists = std::move(result);
    return sharp;
}

}  // namespace boundary
}  // namespace Morvek
