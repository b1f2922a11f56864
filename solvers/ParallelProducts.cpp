#include "solvers/ParallelProducts.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/LargePages.h"
#include "core/PhaseTimers.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {

namespace {

using Complex = std::complex<double>;

// Every kernel here gives the bits of the row-by-row sums. The build keeps
// compilers from fusing products into sums (-ffp-contract=off in
// CMakeLists.txt): on a target with fused multiply-adds each kernel would
// otherwise be fused differently, and round differently.

// Complex vectors read as interleaved (re, im) doubles, which the standard
// allows for arrays of std::complex<double>.
inline double* AsDoubles(Complex* p) { return reinterpret_cast<double*>(p); }
inline const double* AsDoubles(const Complex* p) { return reinterpret_cast<const double*>(p); }

// Two doubles in one register where the target has them (SSE2, NEON, ...);
// the compiler splits them into plain doubles elsewhere, with the same
// arithmetic.
typedef double Pair __attribute__((vector_size(16)));

inline Pair Load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// Adds one row of the symmetric product: the row sum of the stored entries
// lands in acc at the row's own position p, and every entry off the diagonal
// adds its mirrored contribution a x_p at the entry's column. acc holds the
// position origin at its entry 0. Complex numbers are (re, im) pairs.
//
// The complex products are split so that no sign change sits in the chain of
// an entry: the row sum is kept as (sum ar x_j) + i (sum ai x_j) and joined
// once per row, and the mirror adds ar x_p + ai (i x_p) with i x_p formed
// once per row. The library's complex product is not used: it checks for
// infinities, which costs a call per entry.
template <bool Conjugate>
inline void AddRow(const std::uint32_t* __restrict columns, const double* __restrict values,
                   std::size_t k0, std::size_t k1, const double* __restrict x, std::size_t p,
                   double* __restrict acc, std::size_t origin) {
  const Pair xp = Load(x + 2 * p);
  const Pair ixp = {-xp[1], xp[0]};  // i x_p
  Pair realSum = {0.0, 0.0}, imagSum = {0.0, 0.0};
  for (std::size_t k = k0; k < k1; ++k) {
    const std::size_t j = columns[k];
    const Pair a = Load(values + 2 * k);
    const double im = Conjugate ? -a[1] : a[1];
    const Pair ar = {a[0], a[0]}, ai = {im, im};
    const Pair xj = Load(x + 2 * j);
    realSum += ar * xj;                      // ar (xr, xi)
    imagSum += ai * Pair{xj[1], xj[0]};      // ai (xi, xr)
    if (j != p) {
      double* to = acc + 2 * (j - origin);
      Store(to, (Load(to) + ar * xp) + ai * ixp);  // += a x_p
    }
  }
  double* own = acc + 2 * (p - origin);
  // += (sum ar xr - sum ai xi, sum ar xi + sum ai xr)
  Store(own, Load(own) + (realSum + Pair{-imagSum[0], imagSum[1]}));
}

// The products stream through the rows faster than the hardware prefetchers
// fetch on their own: each row asks for the part of the arrays that lies the
// given distance ahead of it, so that every cache line is asked for once.
// Always inlined: as a call without effects on memory it could be dropped.
constexpr std::size_t kPrefetchBytes = 4096;  // of values; a quarter of it for columns

template <class T>
__attribute__((always_inline)) inline void PrefetchAhead(const T* begin, const T* end,
                                                         std::size_t distance) {
  const char* from = reinterpret_cast<const char*>(begin) + distance;
  const char* to = reinterpret_cast<const char*>(end) + distance;
  for (const char* line = from; line < to; line += 64) __builtin_prefetch(line);
}

// The rows p0 .. p1 - 1 of a product, one AddRow each.
template <bool Conjugate>
void AddRows(const CSRMatrix<Complex>::Packed& m, std::size_t p0, std::size_t p1,
             const double* x, double* acc, std::size_t origin) {
  const double* values = AsDoubles(m.values);
  for (std::size_t p = p0; p < p1; ++p) {
    const std::size_t k0 = m.start[p], k1 = m.start[p + 1];
    PrefetchAhead(m.columns + k0, m.columns + k1, kPrefetchBytes / 4);
    PrefetchAhead(values + 2 * k0, values + 2 * k1, kPrefetchBytes);
    AddRow<Conjugate>(m.columns, values, k0, k1, x, p, acc, origin);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QUENVAR_WIDE_ROWS 1

// AddRows for rows sorted by column, on four-double registers: the same
// products and sums per entry, in the same order, so the results are bit
// for bit those of AddRow. One register holds both row sums (ar xr, ar xi |
// ai xi, ai xr) and one product a * (xp | i xp) both mirrored terms.
// Rows sorted by column start with their diagonal entries, the only ones
// that add no mirrored term; the entries after them all do.
template <bool Conjugate>
__attribute__((target("avx"))) void AddSortedRowsWide(const CSRMatrix<Complex>::Packed& m,
                                                      std::size_t p0, std::size_t p1,
                                                      const double* x, double* acc,
                                                      std::size_t origin) {
  const std::uint32_t* __restrict columns = m.columns;
  const double* __restrict values = AsDoubles(m.values);
  // Negates the imaginary parts of the values in the conjugate product, and
  // the imaginary row sum's real part when the sums are joined.
  const __m256d valueSign = _mm256_set_pd(Conjugate ? -0.0 : 0.0, Conjugate ? -0.0 : 0.0, 0.0, 0.0);
  const __m128d joinSign = _mm_set_pd(0.0, -0.0);
  for (std::size_t p = p0; p < p1; ++p) {
    std::size_t k = m.start[p];
    const std::size_t k1 = m.start[p + 1];
    PrefetchAhead(columns + k, columns + k1, kPrefetchBytes / 4);
    PrefetchAhead(values + 2 * k, values + 2 * k1, kPrefetchBytes);
    const __m128d xp = _mm_loadu_pd(x + 2 * p);
    // (xr, xi | -xi, xr): x_p and i x_p
    const __m256d xp4 = _mm256_insertf128_pd(_mm256_castpd128_pd256(xp),
                                             _mm_xor_pd(_mm_shuffle_pd(xp, xp, 1), joinSign), 1);
    __m256d sums = _mm256_setzero_pd();
    for (; k < k1 && columns[k] == p; ++k) {
      // (ar, ar | ai, ai) and (xr, xi | xi, xr)
      const __m256d a = _mm256_xor_pd(
          _mm256_permute_pd(_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(values + 2 * k)),
                            0xC),
          valueSign);
      const __m256d xj =
          _mm256_permute_pd(_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(x + 2 * p)), 0x6);
      sums = _mm256_add_pd(sums, _mm256_mul_pd(a, xj));
    }
    for (; k < k1; ++k) {
      const std::size_t j = columns[k];
      const __m256d a = _mm256_xor_pd(
          _mm256_permute_pd(_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(values + 2 * k)),
                            0xC),
          valueSign);
      const __m256d xj =
          _mm256_permute_pd(_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(x + 2 * j)), 0x6);
      sums = _mm256_add_pd(sums, _mm256_mul_pd(a, xj));
      const __m256d mirrored = _mm256_mul_pd(a, xp4);  // ar x_p | ai (i x_p)
      double* to = acc + 2 * (j - origin);
      _mm_storeu_pd(to, _mm_add_pd(_mm_add_pd(_mm_loadu_pd(to), _mm256_castpd256_pd128(mirrored)),
                                   _mm256_extractf128_pd(mirrored, 1)));  // += a x_p
    }
    double* own = acc + 2 * (p - origin);
    // += (sum ar xr - sum ai xi, sum ar xi + sum ai xr)
    const __m128d joined = _mm_add_pd(_mm256_castpd256_pd128(sums),
                                      _mm_xor_pd(_mm256_extractf128_pd(sums, 1), joinSign));
    _mm_storeu_pd(own, _mm_add_pd(_mm_loadu_pd(own), joined));
  }
}

// The sorted rows two at a time, on eight-double registers: one register
// holds the row sums of both rows, so that the two chains of additions run
// side by side and each step costs one product and one sum for two entries.
// Each entry still takes the products and sums of AddRow, in its row's
// order, so the results are bit for bit those of AddRow.
//
// A step takes entry i + s of the first row's entries off the diagonal with
// entry i of the second row's, the first row's mirrored term added first.
// The pair's skew s (see PairSkew) is large enough that every position both
// rows reach takes the first row's term before the second's, as in row
// order. The first row's leading s entries run alone before the steps, and
// what is left of either row after them. A pair marked kSingleRows, and a
// last row without a partner, run alone.
#define QUENVAR_PAIR_ROWS 1
#define QUENVAR_PAIR_TARGET target("avx512f,avx512dq")
#define QUENVAR_PAIR_INLINE __attribute__((QUENVAR_PAIR_TARGET, always_inline)) inline

constexpr std::uint8_t kSingleRows = 255;

// (ar, ar | ai, ai) of the value at v, ai negated in the conjugate product.
template <bool Conjugate>
QUENVAR_PAIR_INLINE __m256d SpreadValue(const double* v) {
  const __m256d a = _mm256_permute_pd(_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(v)), 0xC);
  return Conjugate ? _mm256_xor_pd(a, _mm256_set_pd(-0.0, -0.0, 0.0, 0.0)) : a;
}

// (xr, xi | xi, xr) of the entry of x at v.
QUENVAR_PAIR_INLINE __m256d SpreadX(const double* v) {
  return _mm256_permute_pd(_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(v)), 0x6);
}

// (xr, xi | -xi, xr): x_p and i x_p.
QUENVAR_PAIR_INLINE __m256d WithTimesI(const double* v) {
  const __m128d xp = _mm_loadu_pd(v);
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(xp),
                              _mm_xor_pd(_mm_shuffle_pd(xp, xp, 1), _mm_set_pd(0.0, -0.0)), 1);
}

// (low | high) in one register. (The plain casts and inserts of GCC's
// headers take undefined values, which its warnings flag.)
QUENVAR_PAIR_INLINE __m512d Join(__m256d low, __m256d high) {
  const __m512d zero = _mm512_setzero_pd();
  return _mm512_maskz_insertf64x4(0xFF, _mm512_maskz_insertf64x4(0xFF, zero, low, 0), high, 1);
}

// to += ar x_p, then += ai (i x_p).
QUENVAR_PAIR_INLINE void AddMirrored(double* to, __m128d real, __m128d imag) {
  _mm_storeu_pd(to, _mm_add_pd(_mm_add_pd(_mm_loadu_pd(to), real), imag));
}

// own += (sum ar xr - sum ai xi, sum ar xi + sum ai xr)
QUENVAR_PAIR_INLINE void AddRowSum(double* own, __m256d sums) {
  const __m128d joined = _mm_add_pd(_mm256_castpd256_pd128(sums),
                                    _mm_xor_pd(_mm256_extractf128_pd(sums, 1), _mm_set_pd(0.0, -0.0)));
  _mm_storeu_pd(own, _mm_add_pd(_mm_loadu_pd(own), joined));
}

// The leading diagonal entries k .. of row p: their row sums only. Returns
// the first entry past them.
template <bool Conjugate>
QUENVAR_PAIR_INLINE std::size_t AddDiagonal(const std::uint32_t* columns, const double* values,
                                            std::size_t k, std::size_t k1, const double* x,
                                            std::size_t p, __m256d& sums) {
  for (; k < k1 && columns[k] == p; ++k)
    sums = _mm256_add_pd(sums, _mm256_mul_pd(SpreadValue<Conjugate>(values + 2 * k), SpreadX(x + 2 * p)));
  return k;
}

// Entries k0 .. k1 - 1 of one row off the diagonal, on their own: the row
// sums and the mirrored terms, with xp4 = (x_p | i x_p) of the row.
template <bool Conjugate>
QUENVAR_PAIR_INLINE void AddOffDiagonal(const std::uint32_t* columns, const double* values,
                                        std::size_t k0, std::size_t k1, const double* x,
                                        __m256d xp4, double* acc, std::size_t origin,
                                        __m256d& sums) {
  for (std::size_t k = k0; k < k1; ++k) {
    const std::size_t j = columns[k];
    const __m256d a = SpreadValue<Conjugate>(values + 2 * k);
    sums = _mm256_add_pd(sums, _mm256_mul_pd(a, SpreadX(x + 2 * j)));
    const __m256d mirrored = _mm256_mul_pd(a, xp4);  // ar x_p | ai (i x_p)
    AddMirrored(acc + 2 * (j - origin), _mm256_castpd256_pd128(mirrored),
                _mm256_extractf128_pd(mirrored, 1));
  }
}

template <bool Conjugate>
__attribute__((QUENVAR_PAIR_TARGET)) void AddSortedRowPairsWide(
    const CSRMatrix<Complex>::Packed& m, const std::uint8_t* skew, std::size_t p0, std::size_t p1,
    const double* x, double* acc, std::size_t origin) {
  const std::uint32_t* __restrict columns = m.columns;
  const double* __restrict values = AsDoubles(m.values);
  const std::size_t* start = m.start;
  // Gather patterns of the steps: (ar, ar | ai, ai) of the first row's value
  // and of the second's, and (xr, xi | xi, xr) of both rows' x entries.
  const __m512i valueSpread = _mm512_set_epi64(9, 9, 8, 8, 1, 1, 0, 0);
  const __m512i xSpread = _mm512_set_epi64(8, 9, 9, 8, 0, 1, 1, 0);
  const __m512d valueSign = Conjugate ? _mm512_set_pd(-0.0, -0.0, 0.0, 0.0, -0.0, -0.0, 0.0, 0.0)
                                      : _mm512_setzero_pd();
  // acc seen from position 0, so that a column indexes x and it alike.
  double* y = reinterpret_cast<double*>(reinterpret_cast<std::uintptr_t>(acc) -
                                        origin * sizeof(Complex));
  std::size_t p = p0;
  while (p < p1) {
    const std::size_t a = p, b = p + 1;
    const std::size_t ka0 = start[a], kb0 = start[b];
    if (b == p1 || skew[a] == kSingleRows) {
      PrefetchAhead(columns + ka0, columns + kb0, kPrefetchBytes / 4);
      PrefetchAhead(values + 2 * ka0, values + 2 * kb0, kPrefetchBytes);
      __m256d sums = _mm256_setzero_pd();
      const std::size_t k = AddDiagonal<Conjugate>(columns, values, ka0, kb0, x, a, sums);
      AddOffDiagonal<Conjugate>(columns, values, k, kb0, x, WithTimesI(x + 2 * a), acc, origin, sums);
      AddRowSum(acc + 2 * (a - origin), sums);
      p = b;
      continue;
    }
    const std::size_t kb1 = start[b + 1];
    PrefetchAhead(columns + ka0, columns + kb1, kPrefetchBytes / 4);
    PrefetchAhead(values + 2 * ka0, values + 2 * kb1, kPrefetchBytes);
    const __m256d xpa = WithTimesI(x + 2 * a), xpb = WithTimesI(x + 2 * b);
    __m256d sumsA = _mm256_setzero_pd(), sumsB = _mm256_setzero_pd();
    std::size_t ka = AddDiagonal<Conjugate>(columns, values, ka0, kb0, x, a, sumsA);
    std::size_t kb = AddDiagonal<Conjugate>(columns, values, kb0, kb1, x, b, sumsB);
    const std::size_t lead = std::min(kb0, ka + skew[a]);
    AddOffDiagonal<Conjugate>(columns, values, ka, lead, x, xpa, acc, origin, sumsA);
    ka = lead;
    // The steps: both rows' sums in one register, (row a | row b).
    __m512d sums = Join(sumsA, sumsB);
    const __m512d xp8 = Join(xpa, xpb);
    const std::size_t steps = std::min(kb0 - ka, kb1 - kb);
    const std::uint32_t* columnsA = columns + ka;
    const std::uint32_t* columnsB = columns + kb;
    const double* valuesA = values + 2 * ka;
    const double* valuesB = values + 2 * kb;
    for (std::size_t i = 0; i < steps; ++i) {
      const std::size_t ja = columnsA[i], jb = columnsB[i];
      const __m512d v = _mm512_xor_pd(
          _mm512_permutex2var_pd(_mm512_zextpd128_pd512(_mm_loadu_pd(valuesA + 2 * i)), valueSpread,
                                 _mm512_zextpd128_pd512(_mm_loadu_pd(valuesB + 2 * i))),
          valueSign);
      const __m512d xj =
          _mm512_permutex2var_pd(_mm512_zextpd128_pd512(_mm_loadu_pd(x + 2 * ja)), xSpread,
                                 _mm512_zextpd128_pd512(_mm_loadu_pd(x + 2 * jb)));
      sums = _mm512_add_pd(sums, _mm512_mul_pd(v, xj));
      const __m512d mirrored = _mm512_mul_pd(v, xp8);  // per row: ar x_p | ai (i x_p)
      AddMirrored(y + 2 * ja, _mm512_extractf64x2_pd(mirrored, 0), _mm512_extractf64x2_pd(mirrored, 1));
      AddMirrored(y + 2 * jb, _mm512_extractf64x2_pd(mirrored, 2), _mm512_extractf64x2_pd(mirrored, 3));
    }
    ka += steps;
    kb += steps;
    sumsA = _mm512_maskz_extractf64x4_pd(0xFF, sums, 0);
    sumsB = _mm512_maskz_extractf64x4_pd(0xFF, sums, 1);
    // What is left of one of the rows.
    AddOffDiagonal<Conjugate>(columns, values, ka, kb0, x, xpa, acc, origin, sumsA);
    AddRowSum(acc + 2 * (a - origin), sumsA);
    AddOffDiagonal<Conjugate>(columns, values, kb, kb1, x, xpb, acc, origin, sumsB);
    AddRowSum(acc + 2 * (b - origin), sumsB);
    p = b + 1;
  }
}

// The skew of the rows at positions p and p + 1 (sorted by column) for
// AddSortedRowPairsWide: the least s such that, counting each row's entries
// off the diagonal from 0, every column of both rows stands in the first
// row no later than s entries after its first place in the second. It is
// kSingleRows where it is that large or more.
std::uint8_t PairSkew(const CSRMatrix<Complex>::Packed& m, std::size_t p) {
  const std::uint32_t* columns = m.columns;
  std::size_t a0 = m.start[p], a1 = m.start[p + 1], b0 = a1, b1 = m.start[p + 2];
  while (a0 < a1 && columns[a0] == p) ++a0;
  while (b0 < b1 && columns[b0] == p + 1) ++b0;
  std::size_t ia = a0, ib = b0, skew = 0;
  while (ia < a1 && ib < b1) {
    const std::uint32_t ca = columns[ia], cb = columns[ib];
    if (ca < cb) {
      ++ia;
    } else if (cb < ca) {
      ++ib;
    } else {
      while (ia + 1 < a1 && columns[ia + 1] == ca) ++ia;  // the column's last place in the first row
      skew = std::max(skew, (ia - a0) - std::min(ia - a0, ib - b0));
      while (ib < b1 && columns[ib] == cb) ++ib;
      ++ia;
    }
  }
  return static_cast<std::uint8_t>(std::min<std::size_t>(skew, kSingleRows));
}
#endif

template <bool Conjugate>
void FreeProduct(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                 std::vector<Complex>& y, int threadCount) {
  const std::size_t n = A.Size();
  if (x.size() < n || y.size() < n)
    throw std::invalid_argument("ParallelSymmetricMultiply: vectors of " +
                                std::to_string(x.size()) + " and " + std::to_string(y.size()) +
                                " entries for a matrix of " + std::to_string(n) + " rows");
  // Entries beyond the matrix are cleared here, the others by the product.
  std::fill(y.begin() + static_cast<std::ptrdiff_t>(n), y.end(), Complex(0.0, 0.0));
  if (n == 0) return;
  const SymmetricProduct product(A, threadCount);
  if (Conjugate)
    product.ConjMultiply(x, y);
  else
    product.Multiply(x, y);
}

// The widest kernel of the products made from now on.
std::atomic<int> rowKernelLimit{static_cast<int>(RowKernel::Pairs)};

}  // namespace

bool RunsRowKernel(RowKernel kernel) {
  // The processor is asked once for each.
#ifdef QUENVAR_PAIR_ROWS
  static const bool pairs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  if (kernel == RowKernel::Pairs) return pairs;
#endif
#ifdef QUENVAR_WIDE_ROWS
  static const bool wide = __builtin_cpu_supports("avx");
  if (kernel == RowKernel::Wide) return wide;
#endif
  return kernel == RowKernel::Plain;
}

RowKernel LimitRowKernels(RowKernel widest) {
  return static_cast<RowKernel>(rowKernelLimit.exchange(static_cast<int>(widest)));
}

void ParallelSymmetricMultiply(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                               std::vector<Complex>& y, int threadCount) {
  FreeProduct<false>(A, x, y, threadCount);
}

void ParallelSymmetricConjMultiply(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                                   std::vector<Complex>& y, int threadCount) {
  FreeProduct<true>(A, x, y, threadCount);
}

// ---------------------------------------------------------------------------
// SymmetricProduct

// Gives a taken matrix's storage back to the system while its rows are
// copied: the entries are counted per chunk, and the pages of a chunk whose
// entries have all been copied are returned at once. Rows are copied in
// parallel, so the counts are atomic.
class SymmetricProduct::SourceRelease {
 public:
  explicit SourceRelease(CSRMatrix<Complex>::Storage& storage)
      : storage_(storage), entries_(storage.columns.size()),
        left_((entries_ + kChunkEntries - 1) / kChunkEntries) {
    for (std::size_t c = 0; c < left_.size(); ++c)
      left_[c].store(static_cast<std::uint32_t>(
          std::min(kChunkEntries, entries_ - c * kChunkEntries)));
  }

  // Entries k0 .. k1 - 1 are copied.
  void Copied(std::size_t k0, std::size_t k1) {
    while (k0 < k1) {
      const std::size_t c = k0 / kChunkEntries;
      const std::size_t end = std::min(k1, (c + 1) * kChunkEntries);
      const auto count = static_cast<std::uint32_t>(end - k0);
      if (left_[c].fetch_sub(count) == count) Return(c);
      k0 = end;
    }
  }

 private:
  static constexpr std::size_t kChunkEntries = std::size_t(1) << 18;

  void Return(std::size_t c) {
    const std::size_t k0 = c * kChunkEntries, k1 = std::min(entries_, k0 + kChunkEntries);
    ReturnPages(storage_.columns.data() + k0, (k1 - k0) * sizeof(std::uint32_t));
    ReturnPages(storage_.values.data() + k0, (k1 - k0) * sizeof(Complex));
  }

  CSRMatrix<Complex>::Storage& storage_;
  std::size_t entries_;
  std::vector<std::atomic<std::uint32_t>> left_;
};

SymmetricProduct::SymmetricProduct(const CSRMatrix<Complex>& A, int threadCount,
                                   std::vector<std::uint32_t> order)
    : order_(std::move(order)), threads_(std::max(1, threadCount)) {
  const CSRMatrix<Complex>::Packed source = A.GetPacked();
  CopyRows(source, Positions(source.rows), nullptr);
  Plan();
}

SymmetricProduct::SymmetricProduct(CSRMatrix<Complex>& A, int threadCount,
                                   std::vector<std::uint32_t> order, TakeMatrix)
    : order_(std::move(order)), threads_(std::max(1, threadCount)) {
  const std::vector<std::uint32_t> position = Positions(A.Size());
  CSRMatrix<Complex>::Storage taken = A.TakePacked();
  const CSRMatrix<Complex>::Packed source{taken.Rows(), taken.start.data(), taken.columns.data(),
                                          taken.values.data()};
  SourceRelease release(taken);
  CopyRows(source, position, &release);
  Plan();
}

std::vector<std::uint32_t> SymmetricProduct::Positions(std::size_t n) const {
  std::vector<std::uint32_t> position(n, std::uint32_t(-1));
  if (order_.empty()) {
    for (std::size_t i = 0; i < n; ++i) position[i] = static_cast<std::uint32_t>(i);
    return position;
  }
  if (order_.size() != n)
    throw std::invalid_argument("SymmetricProduct: an order of " + std::to_string(order_.size()) +
                                " equations for a matrix of " + std::to_string(n) + " rows");
  for (std::size_t p = 0; p < n; ++p) {
    if (order_[p] >= n || position[order_[p]] != std::uint32_t(-1))
      throw std::invalid_argument("SymmetricProduct: the order is not a permutation");
    position[order_[p]] = static_cast<std::uint32_t>(p);
  }
  return position;
}

void SymmetricProduct::CopyRows(const CSRMatrix<Complex>::Packed& source,
                                const std::vector<std::uint32_t>& position,
                                SourceRelease* release) {
  // Every entry (i, j) goes to the row of the smaller of the two positions,
  // its column being the larger: the rows then only reach forward, which
  // keeps each product's reads and writes of the vectors just ahead of its
  // row (a matrix stored both ways runs markedly slower).
  const std::size_t n = source.rows, m = source.start[n];
  auto rowOf = [&](std::size_t i, std::uint32_t j) {
    return std::min(position[i], position[j]);
  };
  // In the matrix's own numbering the rows are filled on one thread, so
  // that they keep their stored order.
  const int threads = order_.empty() ? 1 : threads_;
  std::unique_ptr<std::atomic<std::size_t>[]> cursor(new std::atomic<std::size_t>[n + 1]);
  for (std::size_t p = 0; p <= n; ++p) cursor[p].store(0, std::memory_order_relaxed);
  // The rows are counted in position order: each row's entries then land
  // at and just before its own position, whose counters stay in the cache.
  auto rowAt = [&](std::size_t p) { return order_.empty() ? p : std::size_t(order_[p]); };
  ForEachBlock(n, threads, [&](std::size_t p0, std::size_t p1) {
    for (std::size_t p = p0; p < p1; ++p) {
      const std::size_t i = rowAt(p);
      for (std::size_t k = source.start[i]; k < source.start[i + 1]; ++k)
        cursor[rowOf(i, source.columns[k])].fetch_add(1, std::memory_order_relaxed);
    }
  });
  ownStart_.assign(n + 1, 0);
  for (std::size_t p = 0; p < n; ++p) {
    const std::size_t count = cursor[p].load(std::memory_order_relaxed);
    cursor[p].store(ownStart_[p], std::memory_order_relaxed);
    ownStart_[p + 1] = ownStart_[p] + count;
  }
  // Left unwritten until the copy, so that pages are only taken as entries
  // arrive while the source, when taken, gives its own back.
  ownColumns_.reset(new std::uint32_t[std::max<std::size_t>(m, 1)]);
  ownValues_.reset(new double[2 * std::max<std::size_t>(m, 1)]);
  PreferLargePages(ownColumns_.get(), m * sizeof(std::uint32_t));
  PreferLargePages(ownValues_.get(), m * sizeof(Complex));
  // A matrix only read is copied in position order too, for the same
  // reason, which makes the copy far faster. A matrix taken is copied in its
  // own order, so that its pages are given back steadily while the copy
  // grows: in position order most would be given back only at the end, with
  // both held whole until then.
  const bool positionOrder = !release;
  const double* values = AsDoubles(source.values);
  ForEachBlock(n, threads, [&](std::size_t q0, std::size_t q1) {
    for (std::size_t q = q0; q < q1; ++q) {
      const std::size_t i = positionOrder ? rowAt(q) : q;
      const std::size_t k0 = source.start[i], k1 = source.start[i + 1];
      for (std::size_t k = k0; k < k1; ++k) {
        const std::uint32_t j = source.columns[k];
        const std::size_t at = cursor[rowOf(i, j)].fetch_add(1, std::memory_order_relaxed);
        ownColumns_[at] = std::max(position[i], position[j]);
        ownValues_[2 * at] = values[2 * k];
        ownValues_[2 * at + 1] = values[2 * k + 1];
      }
      if (release) release->Copied(k0, k1);
    }
  });
  cursor.reset();
  // The threads filled the rows in no set order: sorting each row by column
  // (equal columns by value, whose order then cannot change a sum) makes the
  // copy, and every product's rounding, the same on every run.
  if (!order_.empty())
    ForEachBlock(n, threads_, [&](std::size_t p0, std::size_t p1) {
      for (std::size_t p = p0; p < p1; ++p) SortRow(ownStart_[p], ownStart_[p + 1]);
    });
  packed_ = CSRMatrix<Complex>::Packed{n, ownStart_.data(), ownColumns_.get(),
                                       reinterpret_cast<const Complex*>(ownValues_.get())};
}

void SymmetricProduct::SortRow(std::size_t k0, std::size_t k1) {
  std::uint32_t* columns = ownColumns_.get();
  double* values = ownValues_.get();
  auto before = [&](std::uint32_t c, double re, double im, std::size_t k) {
    if (c != columns[k]) return c < columns[k];
    if (re != values[2 * k]) return re < values[2 * k];
    return im < values[2 * k + 1];
  };
  // Rows are short: insertion sort.
  for (std::size_t k = k0 + 1; k < k1; ++k) {
    const std::uint32_t c = columns[k];
    const double re = values[2 * k], im = values[2 * k + 1];
    std::size_t q = k;
    for (; q > k0 && before(c, re, im, q - 1); --q) {
      columns[q] = columns[q - 1];
      values[2 * q] = values[2 * q - 2];
      values[2 * q + 1] = values[2 * q - 1];
    }
    columns[q] = c;
    values[2 * q] = re;
    values[2 * q + 1] = im;
  }
}

void SymmetricProduct::Plan() {
  const std::size_t n = packed_.rows;
  blocks_ = std::max<std::size_t>(1, std::min<std::size_t>(threads_, n));
  // Blocks of about equal entry counts (of equal row counts in a matrix
  // without entries), in position order.
  const std::size_t total = Entries();
  const std::size_t weightSum = total > 0 ? total : n;
  blockStart_.assign(blocks_ + 1, n);
  blockStart_[0] = 0;
  std::size_t done = 0, block = 1;
  for (std::size_t p = 0; p < n && block < blocks_; ++p) {
    while (block < blocks_ && done * blocks_ >= weightSum * block) blockStart_[block++] = p;
    done += total > 0 ? packed_.start[p + 1] - packed_.start[p] : 1;
  }
  // Rows are sorted by column in an internal order only: there a row's last
  // column is the farthest position it reaches.
  if (!order_.empty()) {
    chunkReach_.assign((n + kClearRows - 1) / kClearRows, 0);
    ForEachBlock(chunkReach_.size(), threads_, [&](std::size_t c0, std::size_t c1) {
      for (std::size_t c = c0; c < c1; ++c) {
        const std::size_t q0 = c * kClearRows, q1 = std::min(n, q0 + kClearRows);
        std::size_t reach = q1;
        for (std::size_t q = q0; q < q1; ++q)
          if (packed_.start[q + 1] > packed_.start[q])
            reach = std::max<std::size_t>(reach, packed_.columns[packed_.start[q + 1] - 1] + 1);
        chunkReach_[c] = static_cast<std::uint32_t>(reach);
      }
    });
  }
  // Rows are sorted by column, as the wider kernels take them, in an
  // internal order only; one row makes no pair.
  kernel_ = RowKernel::Plain;
  if (!order_.empty()) {
    const int limit = rowKernelLimit.load();
    for (const RowKernel k : {RowKernel::Pairs, RowKernel::Wide})
      if (static_cast<int>(k) >= limit && RunsRowKernel(k) && (k != RowKernel::Pairs || n > 1)) {
        kernel_ = k;
        break;
      }
  }
#ifdef QUENVAR_PAIR_ROWS
  if (kernel_ == RowKernel::Pairs) {
    pairSkew_.assign(n - 1, 0);
    ForEachBlock(n - 1, threads_, [&](std::size_t q0, std::size_t q1) {
      for (std::size_t q = q0; q < q1; ++q) pairSkew_[q] = PairSkew(packed_, q);
    });
  }
#endif
  tailRow_.assign(blocks_, n);
  windowHigh_.assign(blocks_, n);
  bufferAt_.assign(blocks_, 0);
  if (blocks_ == 1) return;  // one block adds straight into the result
  // Every entry stands in the row of its smaller position, so a block's rows
  // reach only forward: into the block itself and past its end. The rows
  // from the first that reaches past the end (the tail rows) add into a
  // buffer spanning from that row to the farthest position the block
  // touches; the rows before them add straight into the result.
  RunBlocks(threads_, static_cast<int>(blocks_), [&](int block) {
    const std::size_t b = static_cast<std::size_t>(block);
    const std::size_t p0 = blockStart_[b], p1 = blockStart_[b + 1];
    std::size_t tail = p1, high = p1;
    for (std::size_t p = p0; p < p1; ++p) {
      for (std::size_t k = packed_.start[p]; k < packed_.start[p + 1]; ++k) {
        const std::size_t j = packed_.columns[k];
        if (j >= p1) {
          tail = std::min(tail, p);
          high = std::max(high, j + 1);
        }
      }
    }
    tailRow_[b] = tail;
    windowHigh_[b] = high;
  });
  std::size_t size = 0;
  for (std::size_t b = 0; b < blocks_; ++b) {
    bufferAt_[b] = size;
    size += windowHigh_[b] - tailRow_[b];
  }
  buffer_.assign(size, Complex(0.0, 0.0));
}

double SymmetricProduct::MovedBytes() const {
  const double n = static_cast<double>(Size());
  return static_cast<double>(Entries()) * (sizeof(std::uint32_t) + sizeof(Complex)) +
         (n + 1) * sizeof(std::size_t) + 2 * n * sizeof(Complex) +
         2.0 * static_cast<double>(BufferEntries()) * sizeof(Complex) +
         static_cast<double>(pairSkew_.size()) +
         static_cast<double>(chunkReach_.size()) * sizeof(std::uint32_t);
}

void SymmetricProduct::Multiply(const std::vector<Complex>& x, std::vector<Complex>& y) const {
  Product<false>(x, y);
}

void SymmetricProduct::ConjMultiply(const std::vector<Complex>& x, std::vector<Complex>& y) const {
  Product<true>(x, y);
}

template <bool Conjugate>
void SymmetricProduct::AccumulateRows(std::size_t p0, std::size_t p1, const double* x, double* to,
                                      std::size_t origin) const {
#ifdef QUENVAR_PAIR_ROWS
  if (kernel_ == RowKernel::Pairs) {
    AddSortedRowPairsWide<Conjugate>(packed_, pairSkew_.data(), p0, p1, x, to, origin);
    return;
  }
#endif
#ifdef QUENVAR_WIDE_ROWS
  if (kernel_ == RowKernel::Wide) {
    AddSortedRowsWide<Conjugate>(packed_, p0, p1, x, to, origin);
    return;
  }
#endif
  AddRows<Conjugate>(packed_, p0, p1, x, to, origin);
}

template <bool Conjugate>
void SymmetricProduct::AccumulateBlock(std::size_t block, const double* x,
                                       std::vector<Complex>& y) const {
  // The block's own positions take the same additions, in the same order, as
  // a buffer of the whole block would: the rows before the tail rows add into
  // the result, and the tail rows go on from those sums in the buffer, whose
  // part inside the block is then moved back. What lies past the block stays
  // in the buffer for the blocks it reaches.
  const std::size_t p0 = blockStart_[block], p1 = blockStart_[block + 1];
  const std::size_t tail = tailRow_[block];
  // Positions are cleared before the rows reach them: all at once, or, where
  // the reach of each chunk of rows is known, a chunk's new reach at a time,
  // just before its rows run, so that the result is written while in cache
  // rather than in a pass of its own. Every position of the block is reached
  // by its own row; the buffer's share of those past the cleared ones is
  // zero already.
  std::size_t cleared = p1;
  if (chunkReach_.empty()) {
    std::fill(y.begin() + static_cast<std::ptrdiff_t>(p0), y.begin() + static_cast<std::ptrdiff_t>(p1),
              Complex(0.0, 0.0));
    AccumulateRows<Conjugate>(p0, tail, x, AsDoubles(y.data()), 0);
  } else {
    cleared = p0;
    for (std::size_t q = p0; q < tail;) {
      const std::size_t chunk = q / kClearRows;
      const std::size_t end = std::min(tail, (chunk + 1) * kClearRows);
      // Rows before the tail rows reach no further than the block's end.
      const std::size_t reach = std::min<std::size_t>(p1, chunkReach_[chunk]);
      if (reach > cleared) {
        std::fill(y.begin() + static_cast<std::ptrdiff_t>(cleared),
                  y.begin() + static_cast<std::ptrdiff_t>(reach), Complex(0.0, 0.0));
        cleared = reach;
      }
      AccumulateRows<Conjugate>(q, end, x, AsDoubles(y.data()), 0);
      q = end;
    }
  }
  if (tail == p1) return;
  Complex* buffer = buffer_.data() + bufferAt_[block];
  std::copy(y.begin() + static_cast<std::ptrdiff_t>(tail),
            y.begin() + static_cast<std::ptrdiff_t>(std::max(tail, cleared)), buffer);
  AccumulateRows<Conjugate>(tail, p1, x, AsDoubles(buffer), tail);
  std::copy(buffer, buffer + (p1 - tail), y.begin() + static_cast<std::ptrdiff_t>(tail));
  std::fill(buffer, buffer + (p1 - tail), Complex(0.0, 0.0));
}

void SymmetricProduct::ReduceBlock(std::size_t block, std::vector<Complex>& y) const {
  // The block's own sums come first, then what the earlier blocks' rows put
  // past their ends into this block, in block order; each consumed buffer
  // entry is zeroed for the next product. Later blocks reach only forward.
  const std::size_t p0 = blockStart_[block], p1 = blockStart_[block + 1];
  for (std::size_t t = 0; t < block; ++t) {
    const std::size_t beyond = blockStart_[t + 1];  // the first position past block t
    const std::size_t from = std::max(p0, beyond), to = std::min(p1, windowHigh_[t]);
    if (from >= to) continue;
    double* src = AsDoubles(buffer_.data() + bufferAt_[t] + (from - tailRow_[t]));
    double* dst = AsDoubles(y.data() + from);
    const std::size_t count = 2 * (to - from);
    for (std::size_t k = 0; k < count; ++k) dst[k] += src[k];
    std::fill(src, src + count, 0.0);
  }
}

template <bool Conjugate>
void SymmetricProduct::Product(const std::vector<Complex>& x, std::vector<Complex>& y) const {
  const PhaseTimer timer(Phase::Products);
  const std::size_t n = packed_.rows;
  if (x.size() < n || y.size() < n)
    throw std::invalid_argument("SymmetricProduct: vectors of " + std::to_string(x.size()) +
                                " and " + std::to_string(y.size()) + " entries for a matrix of " +
                                std::to_string(n) + " rows");
  if (n == 0) return;
  AddPhaseBytes(Phase::Products, MovedBytes());
  const double* xd = AsDoubles(x.data());
  const int blocks = static_cast<int>(blocks_);
  RunBlocks(threads_, blocks, [&](int b) { AccumulateBlock<Conjugate>(b, xd, y); });
  // Every buffer is complete before any block sums them; one block has none.
  if (blocks > 1) RunBlocks(threads_, blocks, [&](int b) { ReduceBlock(b, y); });
}

void SymmetricProduct::ToInternal(std::vector<Complex>& v) const {
  if (order_.empty()) return;
  std::vector<Complex> moved(v.size());
  const std::size_t n = order_.size();
  ForEachBlock(n, threads_, [&](std::size_t p0, std::size_t p1) {
    for (std::size_t p = p0; p < p1; ++p) moved[p] = v[order_[p]];
  });
  v.swap(moved);
}

void SymmetricProduct::ToExternal(std::vector<Complex>& v) const {
  if (order_.empty()) return;
  std::vector<Complex> moved(v.size());
  CopyToExternal(v, moved);
  v.swap(moved);
}

void SymmetricProduct::CopyToExternal(const std::vector<Complex>& v,
                                      std::vector<Complex>& out) const {
  out.resize(v.size());
  if (order_.empty()) {
    std::copy(v.begin(), v.end(), out.begin());
    return;
  }
  const std::size_t n = order_.size();
  ForEachBlock(n, threads_, [&](std::size_t p0, std::size_t p1) {
    for (std::size_t p = p0; p < p1; ++p) out[order_[p]] = v[p];
  });
}

bool SymmetricProduct::Diagonal(std::size_t p, Complex& value) const {
  for (std::size_t k = packed_.start[p]; k < packed_.start[p + 1]; ++k)
    if (packed_.columns[k] == p) {
      value = packed_.values[k];
      return true;
    }
  return false;
}

}  // namespace Morvek
