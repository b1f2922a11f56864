#include "solvers/EquationOrder.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

#include "core/LargePages.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {

namespace {

using Packed = CSRMatrix<std::complex<double>>::Packed;

// Most blocks the graph is built in: each block counts the columns it meets
// in a table of one counter per equation.
constexpr int kGraphBlocks = 8;

// The symmetric graph of the stored pattern: a vertex's neighbours are the
// columns of its own row plus the rows that hold it as a column, kept as the
// transposed pattern, each list by increasing row. Self links are skipped;
// an entry stored in both triangles links its pair twice, and counts twice
// in the degrees.
class PatternGraph {
 public:
  PatternGraph(const Packed& m, int threads) : m_(m), start_(m.rows + 1, 0), degree_(m.rows, 0) {
    const std::size_t n = m.rows;
    const int blocks = n >= kParallelKernelLength ? std::max(1, std::min(threads, kGraphBlocks)) : 1;
    // Each block of rows counts the columns it holds in a table of its own;
    // the tables then turn into each block's first slot in every transposed
    // list, so the blocks fill the lists without sharing a counter and every
    // list comes out by increasing row, whatever the blocks.
    std::vector<std::vector<std::uint32_t>> seen(static_cast<std::size_t>(blocks));
    auto rowsOf = [&](int b, std::size_t& i0, std::size_t& i1) {
      i0 = KernelBlockStart(n, blocks, b);
      i1 = KernelBlockStart(n, blocks, b + 1);
    };
    RunBlocks(threads, blocks, [&](int b) {
      std::vector<std::uint32_t>& count = seen[static_cast<std::size_t>(b)];
      count.assign(n, 0);
      std::size_t i0, i1;
      rowsOf(b, i0, i1);
      for (std::size_t i = i0; i < i1; ++i) {
        std::uint32_t own = 0;
        for (std::size_t k = m.start[i]; k < m.start[i + 1]; ++k) {
          const std::uint32_t j = m.columns[k];
          if (j == i) continue;
          ++own;
          ++count[j];
        }
        degree_[i] = own;
      }
    });
    ForEachBlock(n, threads, [&](std::size_t j0, std::size_t j1) {
      for (std::size_t j = j0; j < j1; ++j) {
        std::uint32_t before = 0;  // entries of the earlier blocks in list j
        for (std::vector<std::uint32_t>& count : seen) {
          const std::uint32_t c = count[j];
          count[j] = before;
          before += c;
        }
        degree_[j] += before;
        start_[j + 1] = before;
      }
    });
    for (std::size_t i = 0; i < n; ++i) start_[i + 1] += start_[i];
    transposed_.reset(new std::uint32_t[std::max<std::size_t>(start_[n], 1)]);
    // The fill writes all over the lists: large pages spare it most of the
    // address translations, and the faults of first touch.
    PreferLargePages(transposed_.get(), start_[n] * sizeof(std::uint32_t));
    RunBlocks(threads, blocks, [&](int b) {
      std::vector<std::uint32_t>& at = seen[static_cast<std::size_t>(b)];
      std::size_t i0, i1;
      rowsOf(b, i0, i1);
      for (std::size_t i = i0; i < i1; ++i)
        for (std::size_t k = m.start[i]; k < m.start[i + 1]; ++k) {
          const std::uint32_t j = m.columns[k];
          if (j != i) transposed_[start_[j] + at[j]++] = static_cast<std::uint32_t>(i);
        }
    });
  }

  std::size_t Size() const { return m_.rows; }
  // Whether v comes before w by increasing degree, then id.
  bool Narrower(std::uint32_t v, std::uint32_t w) const {
    return degree_[v] != degree_[w] ? degree_[v] < degree_[w] : v < w;
  }

  template <class Visit>
  void ForEachNeighbour(std::uint32_t v, Visit visit) const {
    for (std::size_t k = m_.start[v]; k < m_.start[v + 1]; ++k)
      if (m_.columns[k] != v) visit(m_.columns[k]);
    for (std::size_t k = start_[v]; k < start_[v + 1]; ++k) visit(transposed_[k]);
  }

  // Asks for the cache lines of v's two lists, which a breadth-first search
  // reaches a few vertices later.
  void Prefetch(std::uint32_t v) const {
    __builtin_prefetch(m_.columns + m_.start[v]);
    __builtin_prefetch(transposed_.get() + start_[v]);
  }
  // Asks for v's list offsets, which Prefetch then reads.
  void PrefetchOffsets(std::uint32_t v) const {
    __builtin_prefetch(m_.start + v);
    __builtin_prefetch(start_.data() + v);
  }

 private:
  const Packed& m_;
  std::vector<std::size_t> start_;  // offsets of the transposed pattern
  std::unique_ptr<std::uint32_t[]> transposed_;
  std::vector<std::uint32_t> degree_;
};

// One bit per vertex, set by whichever thread reaches it first.
class VertexMarks {
 public:
  explicit VertexMarks(std::size_t n) : words_((n + 63) / 64) { Clear(); }
  void Clear() {
    for (auto& w : words_) w.store(0, std::memory_order_relaxed);
  }
  bool Marked(std::uint32_t v) const {
    return (words_[v >> 6].load(std::memory_order_relaxed) >> (v & 63)) & 1;
  }
  // Sets v's bit; true when this call set it.
  bool Claim(std::uint32_t v) {
    const std::uint64_t bit = std::uint64_t(1) << (v & 63);
    return !(words_[v >> 6].fetch_or(bit, std::memory_order_relaxed) & bit);
  }
  // Claim for one thread alone: no atomic read-modify-write.
  void Set(std::uint32_t v) {
    std::atomic<std::uint64_t>& w = words_[v >> 6];
    w.store(w.load(std::memory_order_relaxed) | (std::uint64_t(1) << (v & 63)),
            std::memory_order_relaxed);
  }

 private:
  std::vector<std::atomic<std::uint64_t>> words_;
};

// How far ahead in the queue a search asks for a vertex's lists, and for
// its offsets before that.
constexpr std::size_t kAheadLists = 8, kAheadOffsets = 16;

// More unplaced neighbours than this are sorted by std::sort, fewer by
// insertion.
constexpr std::size_t kFewFresh = 16;

// Levels of fewer vertices than this are spread on one thread: below it,
// waking the team costs more than the level.
constexpr std::size_t kParallelLevel = 2048;

// Breadth-first level structure from a root, for the search of a
// pseudo-peripheral root. Only the depth and the set of the last level are
// read, and neither depends on the order in which a level's vertices are
// met, so a long level is spread over the threads, each collecting what its
// share of the level reaches.
class LevelSearch {
 public:
  LevelSearch(const PatternGraph& g, int threads)
      : g_(g), threads_(threads), marks_(g.Size()), queue_(g.Size()), reached_(kGraphBlocks) {}

  // Depth of the level structure rooted at root; the last level is kept.
  std::size_t Run(std::uint32_t root) {
    marks_.Clear();
    queue_[0] = root;
    marks_.Set(root);
    std::size_t levelBegin = 0, levelEnd = 1, depth = 0;
    while (levelBegin < levelEnd) {
      const std::size_t size = levelEnd - levelBegin;
      const int blocks = threads_ > 1 && size >= kParallelLevel
                             ? static_cast<int>(std::min<std::size_t>(
                                   std::min(threads_, kGraphBlocks), size / (kParallelLevel / 4)))
                             : 1;
      std::size_t end = levelEnd;
      if (blocks == 1) {
        end = SpreadOnOneThread(levelBegin, levelEnd);
      } else {
        RunBlocks(threads_, blocks, [&](int b) {
          std::vector<std::uint32_t>& reached = reached_[static_cast<std::size_t>(b)];
          reached.clear();
          const std::size_t q0 = levelBegin + KernelBlockStart(size, blocks, b);
          const std::size_t q1 = levelBegin + KernelBlockStart(size, blocks, b + 1);
          for (std::size_t q = q0; q < q1; ++q) {
            if (q + kAheadLists < q1) g_.Prefetch(queue_[q + kAheadLists]);
            if (q + kAheadOffsets < q1) g_.PrefetchOffsets(queue_[q + kAheadOffsets]);
            g_.ForEachNeighbour(queue_[q], [&](std::uint32_t w) {
              if (!marks_.Marked(w) && marks_.Claim(w)) reached.push_back(w);
            });
          }
        });
        for (int b = 0; b < blocks; ++b) {
          const std::vector<std::uint32_t>& reached = reached_[static_cast<std::size_t>(b)];
          std::copy(reached.begin(), reached.end(), queue_.begin() + static_cast<std::ptrdiff_t>(end));
          end += reached.size();
        }
      }
      lastBegin_ = levelBegin;
      lastEnd_ = levelEnd;
      levelBegin = levelEnd;
      levelEnd = end;
      ++depth;
    }
    return depth;
  }

  // The vertex of smallest degree in the last level, the smallest id on ties.
  std::uint32_t NarrowestOfLastLevel() const {
    std::uint32_t best = queue_[lastBegin_];
    for (std::size_t q = lastBegin_ + 1; q < lastEnd_; ++q)
      if (g_.Narrower(queue_[q], best)) best = queue_[q];
    return best;
  }

 private:
  // Appends the unmarked neighbours of the level [q0, q1) after it; returns
  // the end of the next level.
  std::size_t SpreadOnOneThread(std::size_t q0, std::size_t q1) {
    std::size_t end = q1;
    for (std::size_t q = q0; q < q1; ++q) {
      // The next level grows behind this one, so the queue ahead is known.
      if (q + kAheadLists < end) g_.Prefetch(queue_[q + kAheadLists]);
      if (q + kAheadOffsets < end) g_.PrefetchOffsets(queue_[q + kAheadOffsets]);
      g_.ForEachNeighbour(queue_[q], [&](std::uint32_t w) {
        if (!marks_.Marked(w)) {
          marks_.Set(w);
          queue_[end++] = w;
        }
      });
    }
    return end;
  }

  const PatternGraph& g_;
  int threads_;
  VertexMarks marks_;
  std::vector<std::uint32_t> queue_;  // the levels in turn
  std::vector<std::vector<std::uint32_t>> reached_;  // per block of a long level
  std::size_t lastBegin_ = 0, lastEnd_ = 0;
};

}  // namespace

std::vector<std::uint32_t> BandwidthReducingOrder(const Packed& matrix, int threads) {
  const std::size_t n = matrix.rows;
  std::vector<std::uint32_t> order(n);
  if (n == 0) return order;
  threads = std::max(1, threads);
  const PatternGraph graph(matrix, threads);
  LevelSearch search(graph, threads);
  VertexMarks placed(n);
  std::size_t tail = 0;  // the order's end
  for (std::size_t s = 0; s < n; ++s) {
    if (placed.Marked(static_cast<std::uint32_t>(s))) continue;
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
    // each vertex taken by increasing degree, then id. That order is total,
    // so the order in which a vertex's neighbours are met does not matter.
    std::size_t head = tail;
    order[tail++] = root;
    placed.Set(root);
    for (; head < tail; ++head) {
      if (head + kAheadLists < tail) graph.Prefetch(order[head + kAheadLists]);
      if (head + kAheadOffsets < tail) graph.PrefetchOffsets(order[head + kAheadOffsets]);
      const std::size_t fresh = tail;
      graph.ForEachNeighbour(order[head], [&](std::uint32_t w) {
        if (!placed.Marked(w)) {
          placed.Set(w);
          order[tail++] = w;
        }
      });
      auto narrower = [&](std::uint32_t v, std::uint32_t w) { return graph.Narrower(v, w); };
      if (tail - fresh > kFewFresh) {
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(fresh),
                  order.begin() + static_cast<std::ptrdiff_t>(tail), narrower);
        continue;
      }
      // Mostly one or two: an insertion sort.
      for (std::size_t k = fresh + 1; k < tail; ++k) {
        const std::uint32_t v = order[k];
        std::size_t q = k;
        for (; q > fresh && narrower(v, order[q - 1]); --q) order[q] = order[q - 1];
        order[q] = v;
      }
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
    order_ = BandwidthReducingOrder(matrix, threads);
    digest_ = digest;
    ++made_;
  }
  return order_;
}

}  // namespace Morvek
