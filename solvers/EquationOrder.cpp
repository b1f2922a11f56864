#include "solvers/EquationOrder.h"

#include <algorithm>
#include <cstddef>

#include "solvers/ParallelBlocks.h"

namespace Morvek {

namespace {

using Packed = CSRMatrix<std::complex<double>>::Packed;

// The symmetric graph of the stored pattern: a vertex's neighbours are the
// columns of its own row plus the rows that hold it as a column, kept as the
// transposed pattern. Self links are skipped.
class PatternGraph {
 public:
  explicit PatternGraph(const Packed& m) : m_(m), start_(m.rows + 1, 0), degree_(m.rows, 0) {
    const std::size_t n = m.rows;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = m.start[i]; k < m.start[i + 1]; ++k) {
        const std::uint32_t j = m.columns[k];
        if (j == i) continue;
        ++degree_[i];
        ++start_[j + 1];
      }
    for (std::size_t i = 0; i < n; ++i) {
      degree_[i] += start_[i + 1];
      start_[i + 1] += start_[i];
    }
    transposed_.resize(start_[n]);
    std::vector<std::size_t> at(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = m.start[i]; k < m.start[i + 1]; ++k) {
        const std::uint32_t j = m.columns[k];
        if (j != i) transposed_[at[j]++] = static_cast<std::uint32_t>(i);
      }
  }

  std::size_t Size() const { return m_.rows; }
  std::uint32_t Degree(std::uint32_t v) const { return degree_[v]; }

  template <class Visit>
  void ForEachNeighbour(std::uint32_t v, Visit visit) const {
    for (std::size_t k = m_.start[v]; k < m_.start[v + 1]; ++k)
      if (m_.columns[k] != v) visit(m_.columns[k]);
    for (std::size_t k = start_[v]; k < start_[v + 1]; ++k) visit(transposed_[k]);
  }

 private:
  const Packed& m_;
  std::vector<std::size_t> start_;  // offsets of the transposed pattern
  std::vector<std::uint32_t> transposed_;
  std::vector<std::uint32_t> degree_;
};

// Breadth-first level structure from a root, for the search of a
// pseudo-peripheral root. Marks are stamps, so no clearing between searches.
class LevelSearch {
 public:
  explicit LevelSearch(const PatternGraph& g) : g_(g), mark_(g.Size(), 0) { queue_.reserve(64); }

  // Depth of the level structure rooted at v; the last level is kept.
  std::size_t Run(std::uint32_t root) {
    ++stamp_;
    queue_.clear();
    queue_.push_back(root);
    mark_[root] = stamp_;
    std::size_t levelBegin = 0, depth = 0;
    while (levelBegin < queue_.size()) {
      const std::size_t levelEnd = queue_.size();
      for (std::size_t q = levelBegin; q < levelEnd; ++q)
        g_.ForEachNeighbour(queue_[q], [&](std::uint32_t w) {
          if (mark_[w] != stamp_) {
            mark_[w] = stamp_;
            queue_.push_back(w);
          }
        });
      lastBegin_ = levelBegin;
      lastEnd_ = levelEnd;
      levelBegin = levelEnd;
      ++depth;
    }
    return depth;
  }

  // The vertex of smallest degree in the last level, the smallest id on ties.
  std::uint32_t NarrowestOfLastLevel() const {
    std::uint32_t best = queue_[lastBegin_];
    for (std::size_t q = lastBegin_ + 1; q < lastEnd_; ++q) {
      const std::uint32_t v = queue_[q];
      if (g_.Degree(v) < g_.Degree(best) || (g_.Degree(v) == g_.Degree(best) && v < best))
        best = v;
    }
    return best;
  }

 private:
  const PatternGraph& g_;
  std::vector<std::uint32_t> mark_;
  std::vector<std::uint32_t> queue_;
  std::uint32_t stamp_ = 0;
  std::size_t lastBegin_ = 0, lastEnd_ = 0;
};

}  // namespace

std::vector<std::uint32_t> BandwidthReducingOrder(const Packed& matrix) {
  const std::size_t n = matrix.rows;
  std::vector<std::uint32_t> order;
  order.reserve(n);
  if (n == 0) return order;
  const PatternGraph graph(matrix);
  LevelSearch search(graph);
  std::vector<char> placed(n, 0);
  std::vector<std::uint32_t> fresh;
  for (std::size_t s = 0; s < n; ++s) {
    if (placed[s]) continue;
    // A root far from the rest of its part: move to the narrowest vertex of
    // the last level while that deepens the level structure.
    std::uint32_t root = static_cast<std::uint32_t>(s);
    std::size_t depth = search.Run(root);
    for (int trial = 0; trial < 4; ++trial) {
      const std::uint32_t candidate = search.NarrowestOfLastLevel();
      const std::size_t candidateDepth = search.Run(candidate);
      if (candidateDepth <= depth) break;
      root = candidate;
      depth = candidateDepth;
    }
    // Cuthill-McKee: breadth first from the root, the unplaced neighbours of
    // each vertex taken by increasing degree.
    std::size_t head = order.size();
    order.push_back(root);
    placed[root] = 1;
    for (; head < order.size(); ++head) {
      fresh.clear();
      graph.ForEachNeighbour(order[head], [&](std::uint32_t w) {
        if (!placed[w]) {
          placed[w] = 1;
          fresh.push_back(w);
        }
      });
      std::sort(fresh.begin(), fresh.end(), [&](std::uint32_t a, std::uint32_t b) {
        return graph.Degree(a) != graph.Degree(b) ? graph.Degree(a) < graph.Degree(b) : a < b;
      });
      order.insert(order.end(), fresh.begin(), fresh.end());
    }
  }
  std::reverse(order.begin(), order.end());
  return order;
}

std::size_t Bandwidth(const Packed& matrix, const std::vector<std::uint32_t>& order) {
  const std::size_t n = matrix.rows;
  std::vector<std::uint32_t> position(order.empty() ? 0 : n);
  for (std::size_t p = 0; p < order.size(); ++p) position[order[p]] = static_cast<std::uint32_t>(p);
  auto at = [&](std::size_t i) { return order.empty() ? i : std::size_t(position[i]); };
  std::size_t width = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = matrix.start[i]; k < matrix.start[i + 1]; ++k) {
      const std::size_t a = at(i), b = at(matrix.columns[k]);
      width = std::max(width, a > b ? a - b : b - a);
    }
  return width;
}

std::uint64_t PatternDigest(const Packed& matrix, int threads) {
  // Blocks of a fixed number of rows, each digested on its own and then
  // combined in block order, so the digest does not depend on the threads.
  constexpr std::size_t kRows = 65536;
  const std::size_t n = matrix.rows, blocks = (n + kRows - 1) / kRows;
  std::vector<std::uint64_t> digests(blocks);
  RunBlocks(threads, static_cast<int>(blocks), [&](int block) {
    const std::size_t b = static_cast<std::size_t>(block);
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a over 64-bit words
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (std::size_t i = b * kRows; i < std::min(n, (b + 1) * kRows); ++i) {
      mix(matrix.start[i + 1] - matrix.start[i]);
      for (std::size_t k = matrix.start[i]; k < matrix.start[i + 1]; ++k) mix(matrix.columns[k]);
    }
    digests[b] = h;
  });
  std::uint64_t h = n;
  for (const std::uint64_t d : digests) h = h * 0x9e3779b97f4a7c15ull + d;
  return h;
}

const std::vector<std::uint32_t>& KeptOrder::For(const Packed& matrix, int threads) {
  const std::uint64_t digest = PatternDigest(matrix, threads);
  if (made_ == 0 || digest != digest_ || order_.size() != matrix.rows) {
    order_ = BandwidthReducingOrder(matrix);
    digest_ = digest;
    ++made_;
  }
  return order_;
}

}  // namespace Morvek
