// The coherent orientation of a faceted wall's faces: neighbours across an
// edge run through it in opposite directions, and parts that meet only
// across a periodic or mirror seam point to one side of the surface there.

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
namespace faceted {

// Turns faces over so that neighbours across every edge held by two
// faces run through it in opposite directions (contact partners count as
// one node). In each connected part the orientation most faces were
// given is kept.
void Smoother::Orient()
{
    const std::size_t n = faces_.size();
    sign_.assign(n, 1);
    std::unordered_map<int, std::size_t> index;
    std::vector<int> ids;
    for (const auto& entry : nodeFaces_) {
        index[entry.first] = ids.size();
        ids.push_back(entry.first);
    }
    Partition same(ids.size());
    for (int id : ids) {
        const auto found = seams_.find(id);
        if (found == seams_.end())
            continue;
        for (const SeamImage& image : found->second)
            if (image.contact && image.motion.Matches(Motion::Identity(), scale_) && index.count(image.node))
                same.Join(index[id], index[image.node]);
    }
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::size_t, int> > > edges;
    auto edgeOf = [&](std::size_t f, int e, int& direction) {
        const std::uint64_t a = same.Root(index[faces_[f].nodes[e]]);
        const std::uint64_t b = same.Root(index[faces_[f].nodes[(e + 1) % 3]]);
        direction = a < b ? 1 : -1;
        return a == b ? ~std::uint64_t(0) : (std::min(a, b) << 32 | std::max(a, b));
    };
    for (std::size_t f = 0; f < n; ++f)
        for (int e = 0; e < 3; ++e) {
            int direction = 0;
            const std::uint64_t key = edgeOf(f, e, direction);
            if (key != ~std::uint64_t(0))
                edges[key].push_back({f, direction});
        }
    std::vector<bool> seen(n, false);
    std::vector<std::vector<std::size_t> > parts;
    for (std::size_t start = 0; start < n; ++start) {
        if (seen[start])
            continue;
        std::vector<std::size_t> part{start};
        seen[start] = true;
        for (std::size_t i = 0; i < part.size(); ++i) {
            const std::size_t f = part[i];
            for (int e = 0; e < 3; ++e) {
                int direction = 0;
                const std::uint64_t key = edgeOf(f, e, direction);
                if (key == ~std::uint64_t(0))
                    continue;
                const auto& sharing = edges[key];
                if (sharing.size() != 2)
                    continue;
                const auto& other = sharing[0].first == f ? sharing[1] : sharing[0];
                if (seen[other.first])
                    continue;
                seen[other.first] = true;
                sign_[other.first] = -sign_[f] * direction * other.second;
                part.push_back(other.first);
            }
        }
        parts.push_back(part);
    }
    OrientAcrossSeams(parts);
}

// Turns parts over so that the faces of a node and the faces beyond its
// periodic or mirror seams, where they meet smoothly, point to
// one side of the surface they continue; then, in each group of parts so
// tied, the orientation most faces were given is kept.
void Smoother::OrientAcrossSeams(const std::vector<std::vector<std::size_t> >& parts)
{
    std::vector<std::size_t> partOf(faces_.size());
    for (std::size_t k = 0; k < parts.size(); ++k)
        for (std::size_t f : parts[k])
            partOf[f] = k;
    // (other part, 1 when the two must differ in turning)
    std::vector<std::vector<std::pair<std::size_t, int> > > ties(parts.size());
    for (const auto& entry : seams_) {
        const auto own = nodeFaces_.find(entry.first);
        if (own == nodeFaces_.end())
            continue;
        for (const SeamImage& image : entry.second) {
            // Contact partners are one node of the edges above.
            if (image.contact)
                continue;
            std::vector<std::size_t> beyond;
            if (image.node < 0) {
                beyond = FacesHolding(image.point, image.tolerance);
            } else {
                const auto found = nodeFaces_.find(image.node);
                if (found != nodeFaces_.end())
                    beyond = found->second;
            }
            // Every face of another part that meets one of the node's
            // own faces smoothly across the seam ties the two parts.
            for (std::size_t a : own->second)
                for (std::size_t b : beyond) {
                    if (faces_[a].curved || faces_[b].curved || partOf[a] == partOf[b])
                        continue;
                    const double d = Dot(Scaled(sign_[a], faces_[a].normal),
                                         image.motion.Direction(Scaled(sign_[b], faces_[b].normal)));
                    if (!(std::abs(d) >= kSmoothWallCosine))
                        continue;
                    const int differ = d < 0.0 ? 1 : 0;
                    ties[partOf[a]].push_back({partOf[b], differ});
                    ties[partOf[b]].push_back({partOf[a], differ});
                }
        }
    }
    std::vector<int> flip(parts.size(), -1);
    for (std::size_t start = 0; start < parts.size(); ++start) {
        if (flip[start] >= 0)
            continue;
        flip[start] = 0;
        std::vector<std::size_t> group{start};
        for (std::size_t i = 0; i < group.size(); ++i)
            for (const auto& tie : ties[group[i]])
                if (flip[tie.first] < 0) {
                    flip[tie.first] = flip[group[i]] ^ tie.second;
                    group.push_back(tie.first);
                }
        std::size_t faces = 0;
        std::size_t turned = 0;
        for (std::size_t k : group)
            for (std::size_t f : parts[k]) {
                ++faces;
                turned += sign_[f] * (flip[k] ? -1 : 1) < 0 ? 1 : 0;
            }
        const bool all = 2 * turned > faces;
        for (std::size_t k : group)
            if ((flip[k] != 0) != all)
                for (std::size_t f : parts[k])
                    sign_[f] = -sign_[f];
    }
}

}  // namespace faceted
}  // namespace boundary
}  // namespace Morvek
