/*
 * Checks the quadrature rules on the reference triangle and tetrahedron, for 1 to 13 points per
 * direction, against general properties and against independently computed values. One table lists
 * the rule functions with their error bounds, and a small wrapper hides the two signatures, so
 * most tests are a loop over that table. Accuracy is measured in two ways: by integrating
 * monomials whose integrals are known in closed form, and by rebuilding each rule from the roots
 * of Jacobi polynomials in long double. Further tests pin the order of the points and single
 * values, some of them bit for bit. The tests share only the constant table and can run in any
 * order.
 */
#include "quadrature/GaussPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Morvek;

namespace {

using Vec = std::vector<double>;
using TriangleFn = int (*)(Vec&, Vec&, Vec&);
using TetraFn = int (*)(Vec&, Vec&, Vec&, Vec&);

// One rule of either family, with the accuracy that holds for it: the bound
// on its stored weight sum and the bound on the relative error of a weight
// against the exactly computed rule.
struct RuleCase {
  // Points per direction: a triangle rule has n * n points, a tetrahedron rule n * n * n.
  int n;
  bool tetra;
  // Exactly one of the two pointers is set, as tetra says; the other is null and must not be
  // called.
  TriangleFn triangle;
  TetraFn tetrahedron;
  // Absolute bound on the distance from 1/2 or 1/6, unlike the weight bound below, which is
  // relative.
  double sumTolerance;
  double weightTolerance;
};

std::string Name(const RuleCase& c) {
  return std::string(c.tetra ? "tetra" : "triangle") + std::to_string(c.n);
}

// The count is what the rule function returned, kept apart from size() so that a test can compare
// both with the expected number. Both families fill w, so size() is taken from it; z keeps its old
// content for a triangle.
struct PointSet {
  Vec x, y, z, w;
  int count = 0;
  std::size_t size() const { return w.size(); }
};

// The set is taken by value: a test can pass vectors with old content to be overwritten and still
// keep its own copy unchanged.
PointSet Call(const RuleCase& c, PointSet set = {}) {
  if (c.tetra) {
    set.count = c.tetrahedron(set.x, set.y, set.z, set.w);
  } else {
    set.count = c.triangle(set.x, set.y, set.w);
  }
  return set;
}

// Built at the first call and kept until the program ends, so the references that Rule returns
// stay valid.
const std::vector<RuleCase>& AllRules() {
  static const std::vector<RuleCase> rules = {
      {1, false, GetTriangleGaussPoints1, nullptr, 5e-16, 1.2e-14},
      {2, false, GetTriangleGaussPoints2, nullptr, 5e-16, 1.2e-14},
      {3, false, GetTriangleGaussPoints3, nullptr, 5e-16, 1.2e-14},
      {4, false, GetTriangleGaussPoints4, nullptr, 5e-16, 1.2e-14},
      {5, false, GetTriangleGaussPoints5, nullptr, 5e-16, 1.2e-14},
      {6, false, GetTriangleGaussPoints6, nullptr, 5e-16, 1.2e-14},
      {7, false, GetTriangleGaussPoints7, nullptr, 5e-16, 1.2e-14},
      {8, false, GetTriangleGaussPoints8, nullptr, 5e-16, 1.2e-14},
      {9, false, GetTriangleGaussPoints9, nullptr, 5e-16, 1.2e-14},
      {10, false, GetTriangleGaussPoints10, nullptr, 5e-16, 1.2e-14},
      {11, false, GetTriangleGaussPoints11, nullptr, 5e-16, 1.2e-14},
      {12, false, GetTriangleGaussPoints12, nullptr, 5e-16, 1.2e-14},
      {13, false, GetTriangleGaussPoints13, nullptr, 5e-16, 1.2e-14},
      {1, true, nullptr, GetTetraGaussPoints1, 5e-16, 1.2e-14},
      {2, true, nullptr, GetTetraGaussPoints2, 5e-16, 1.2e-14},
      {3, true, nullptr, GetTetraGaussPoints3, 5e-16, 1.2e-14},
      {4, true, nullptr, GetTetraGaussPoints4, 5e-16, 1.2e-14},
      {5, true, nullptr, GetTetraGaussPoints5, 5e-16, 1.2e-14},
      {6, true, nullptr, GetTetraGaussPoints6, 5e-16, 1.2e-14},
      {7, true, nullptr, GetTetraGaussPoints7, 1.2e-16, 1.2e-14},
      {8, true, nullptr, GetTetraGaussPoints8, 1.2e-16, 1.2e-14},
      {9, true, nullptr, GetTetraGaussPoints9, 1.2e-16, 1.2e-14},
      {10, true, nullptr, GetTetraGaussPoints10, 2e-16, 1.4e-14},
      {11, true, nullptr, GetTetraGaussPoints11, 2e-16, 2.7e-14},
      {12, true, nullptr, GetTetraGaussPoints12, 2e-16, 1.7e-14},
      {13, true, nullptr, GetTetraGaussPoints13, 1e-16, 2.4e-14},
  };
  return rules;
}

const RuleCase& Rule(bool tetra, int n) {
  for (const RuleCase& c : AllRules()) {
    if (c.tetra == tetra && c.n == n) return c;
  }
  // A pair that is not in the table stops the test with an exception instead of yielding a wrong
  // rule.
  throw std::logic_error("no such rule");
}

// Stricter than ==: 0.0 and -0.0 differ, while a NaN equals a NaN with the same bits.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sum with Neumaier's compensation, so that the rounding of the summation
// does not hide or fake an error of the weights.
double CompensatedSum(const Vec& values) {
  double sum = 0.0, compensation = 0.0;
  for (double v : values) {
    const double t = sum + v;
    // The rounding error of each addition is recovered by subtracting the total from the larger
    // operand first. For 1, 1e100, 1, -1e100 the plain sum ends at 0 while the compensation has
    // collected 2, the true sum. The order of operations matters: an optimisation that regroups
    // floating-point terms would cancel the correction.
    compensation += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  return sum + compensation;
}

// p! q! r! / (p + q + r + d)!, the integral of x^p y^q z^r over the
// reference simplex of dimension d (r = 0 on the triangle).
long double SimplexMonomialIntegral(int p, int q, int r, int d) {
  // Starting the loops at 2 makes 0! and 1! equal to 1. For x^2 on the triangle the value is 2 /
  // 4! = 1/12; with all exponents 0 it is the measure itself, 1/2 or 1/6.
  long double value = 1.0L;
  for (int k = 2; k <= p; ++k) value *= k;
  for (int k = 2; k <= q; ++k) value *= k;
  for (int k = 2; k <= r; ++k) value *= k;
  for (int k = 2; k <= p + q + r + d; ++k) value /= k;
  return value;
}

// Relative error of the rule on the monomial x^p y^q z^r.
double MonomialError(const PointSet& s, int p, int q, int r, int d) {
  long double sum = 0.0L;
  for (std::size_t m = 0; m < s.size(); ++m) {
    long double term = s.w[m];
    for (int e = 0; e < p; ++e) term *= s.x[m];
    for (int e = 0; e < q; ++e) term *= s.y[m];
    // A triangle rule leaves z empty, so z may be read only in three dimensions.
    if (d == 3) {
      for (int e = 0; e < r; ++e) term *= s.z[m];
    }
    sum += term;
  }
  const long double exact = SimplexMonomialIntegral(p, q, r, d);
  // The exact integral of a monomial over the simplex is positive, so the division is defined for
  // all exponents from 0 up.
  return static_cast<double>(std::fabs(sum - exact) / exact);
}

// P_n^(alpha, 0)(s) and P_(n-1)^(alpha, 0)(s) in extended precision.
void Jacobi(int n, int alpha, long double s, long double& p, long double& pPrev) {
  const long double a = alpha;
  pPrev = 1.0L;
  // P_1, so n must be at least 1. With alpha = 0 it reduces to s, and one pass of the recurrence
  // (k = 2, c = 4) gives (24 s^2 - 8) / 16 = (3 s^2 - 1) / 2, the Legendre polynomial of degree 2.
  p = (a + 1) + (a + 2) * (s - 1) / 2;
  for (int k = 2; k <= n; ++k) {
    const long double c = 2 * k + a;
    const long double next = ((c - 1) * (c * (c - 2) * s + a * a) * p -
                              2 * (k + a - 1) * (k - 1) * c * pPrev) /
                             (2 * k * (k + a) * (c - 2));
    // The pair moves up together, so p and pPrev end as neighbouring degrees, which the derivative
    // formula needs.
    pPrev = p;
    p = next;
  }
}

long double JacobiDerivative(int n, int alpha, long double s, long double& p) {
  long double pPrev;
  Jacobi(n, alpha, s, p, pPrev);
  const long double c = 2 * n + alpha;
  // The derivative follows from the two neighbouring polynomials without differentiating the
  // recurrence. It divides by 1 - s * s, so s must not be -1 or 1; the roots lie strictly between
  // them. For n = 1 and alpha = 0 it gives (2 - 2 s^2) / (2 (1 - s^2)) = 1.
  return (n * (alpha - c * s) * p + 2.0L * n * (n + alpha) * pPrev) / (c * (1 - s * s));
}

// The node on [0, 1] and weight of G(n, alpha) nearest to the node t0,
// refined by Newton's method in extended precision.
struct Node1D {
  // The complement is stored separately because it is computed as (1 - s) / 2. Subtracting a
  // rounded t near 1 from 1 would lose digits.
  long double t, oneMinusT, weight;
};

Node1D ExactNode(int n, int alpha, double t0) {
  // Maps [0, 1] to [-1, 1], where the polynomials are defined. The start is a node of the table
  // under test, so Newton's method settles on the root next to it; a fixed eight steps replace a
  // convergence test.
  long double s = 2.0L * t0 - 1.0L, p = 0, d = 0;
  for (int iteration = 0; iteration < 8; ++iteration) {
    d = JacobiDerivative(n, alpha, s, p);
    s -= p / d;
  }
  // Evaluated again because the d from the loop belongs to the s before the last step.
  d = JacobiDerivative(n, alpha, s, p);
  // The weight already contains the factor (1 - t)^alpha. For n = 1 and alpha = 1 the root is s =
  // -1/3 with derivative 3/2, so t = 1/3 and the weight is 1 / (8/9 * 9/4) = 1/2, the integral of
  // 1 - t over [0, 1].
  return {(1 + s) / 2, (1 - s) / 2, 1.0L / ((1 - s * s) * d * d)};
}

TEST(GaussPoints, ResizesAndOverwritesWhateverTheVectorsHeld) {
  for (const RuleCase& c : AllRules()) {
    SCOPED_TRACE(Name(c));
    const int expected = c.tetra ? c.n * c.n * c.n : c.n * c.n;
    const PointSet fresh = Call(c);
    EXPECT_EQ(fresh.count, expected);

    // A NaN spreads through any sum, so an entry that is added to instead of overwritten shows up
    // in the bit comparison.
    const double junk = std::numeric_limits<double>::quiet_NaN();
    PointSet longer;
    longer.x.assign(expected + 17, junk);
    longer.y.assign(expected + 3, -7.0);
    // More than the 2197 points of the largest rule. The lengths differ between the vectors, so a
    // function that resizes one by the size of another is caught.
    longer.z.assign(3000, junk);
    longer.w.assign(expected + 1, junk);
    PointSet shorter;
    shorter.x.assign(1, junk);
    shorter.y.assign(2, -7.0);
    shorter.z.assign(100, junk);
    shorter.w.assign(std::max(0, expected - 1), junk);

    // The third start is a finished result of the same rule, which shows that a repeated call with
    // reused vectors changes nothing.
    for (PointSet start : {longer, shorter, fresh}) {
      const PointSet got = Call(c, start);
      EXPECT_EQ(got.count, expected);
      ASSERT_EQ(got.x.size(), static_cast<std::size_t>(expected));
      ASSERT_EQ(got.y.size(), static_cast<std::size_t>(expected));
      ASSERT_EQ(got.w.size(), static_cast<std::size_t>(expected));
      if (c.tetra) {
        ASSERT_EQ(got.z.size(), static_cast<std::size_t>(expected));
      }
      for (int p = 0; p < expected; ++p) {
        EXPECT_TRUE(SameBits(got.x[p], fresh.x[p]) && SameBits(got.y[p], fresh.y[p]) &&
                    SameBits(got.w[p], fresh.w[p]) &&
                    (!c.tetra || SameBits(got.z[p], fresh.z[p])))
            << "point " << p;
      }
    }
  }
}

TEST(GaussPoints, PointsStrictlyInsideAndWeightsPositive) {
  for (const RuleCase& c : AllRules()) {
    SCOPED_TRACE(Name(c));
    const PointSet s = Call(c);
    for (std::size_t p = 0; p < s.size(); ++p) {
      // The triangle has no z; 0 stands in for it so that the same check of the slanted side, x +
      // y + z < 1, serves both shapes.
      const double z = c.tetra ? s.z[p] : 0.0;
      EXPECT_GT(s.x[p], 0.0) << p;
      EXPECT_GT(s.y[p], 0.0) << p;
      if (c.tetra) {
        EXPECT_GT(z, 0.0) << p;
      }
      EXPECT_LT(s.x[p] + s.y[p] + z, 1.0) << p;
      EXPECT_GT(s.w[p], 0.0) << p;
    }
  }
}

TEST(GaussPoints, WeightsAddUpToTheMeasure) {
  for (const RuleCase& c : AllRules()) {
    SCOPED_TRACE(Name(c));
    const PointSet s = Call(c);
    const double measure = c.tetra ? 1.0 / 6.0 : 0.5;
    // The bounds come close to the resolution of double: near 1/6 neighbouring values are about
    // 2.8e-17 apart, so the bound 1e-16 of the last rule leaves less than four such steps.
    EXPECT_NEAR(CompensatedSum(s.w), measure, c.sumTolerance);
  }
}

TEST(GaussPoints, ExactUpToDegreeTwoNMinusOne) {
  for (const RuleCase& c : AllRules()) {
    SCOPED_TRACE(Name(c));
    const PointSet s = Call(c);
    // Total degree, so every combination of exponents up to it is tried: 25 for n = 13. Only the
    // worst error is kept, which gives one message per rule instead of one per monomial.
    const int degree = 2 * c.n - 1;
    double worst = 0.0;
    for (int p = 0; p <= degree; ++p) {
      for (int q = 0; p + q <= degree; ++q) {
        if (!c.tetra) {
          worst = std::max(worst, MonomialError(s, p, q, 0, 2));
          continue;
        }
        for (int r = 0; p + q + r <= degree; ++r) {
          worst = std::max(worst, MonomialError(s, p, q, r, 3));
        }
      }
    }
    EXPECT_LT(worst, 1e-14);
  }
}

TEST(GaussPoints, NotExactAtDegreeTwoN) {
  for (const RuleCase& c : AllRules()) {
    SCOPED_TRACE(Name(c));
    const PointSet s = Call(c);
    // x^n y^n on the triangle and y^n z^n on the tetrahedron miss by far more
    // than rounding for every size.
    const double error =
        c.tetra ? MonomialError(s, 0, c.n, c.n, 3) : MonomialError(s, c.n, c.n, 0, 2);
    // Guards the other side of the degree check. For the one-point triangle rule and x y the rule
    // gives 1/18 instead of 1/24, a relative error of 1/3.
    EXPECT_GT(error, 1e-9);
  }
  // The one-point triangle rule gives 1/18 for the integral 1/12 of x^2.
  const PointSet one = Call(Rule(false, 1));
  EXPECT_NEAR(one.w[0] * one.x[0] * one.x[0], 1.0 / 18.0, 1e-16);
}

TEST(GaussPoints, PointOrder) {
  for (const RuleCase& c : AllRules()) {
    SCOPED_TRACE(Name(c));
    const PointSet s = Call(c);
    const int n = c.n;
    const std::size_t count = s.size();
    for (std::size_t p = 0; p < count; ++p) {
      // Point p stands for i + n * j + n * n * k. x depends on i alone and y on i and j, so both
      // repeat bit for bit with periods n and n * n.
      EXPECT_TRUE(SameBits(s.x[p], s.x[p % n])) << p;
      if (c.tetra) {
        EXPECT_TRUE(SameBits(s.y[p], s.y[p % (n * n)])) << p;
      }
    }
    for (int i = 1; i < n; ++i) EXPECT_GT(s.x[i - 1], s.x[i]) << i;
    // max_element returns the first of equal maxima, so the repeats of x[0] in later rows do not
    // disturb the result.
    EXPECT_EQ(std::max_element(s.x.begin(), s.x.end()) - s.x.begin(), 0);
    if (!c.tetra) {
      // The Legendre direction runs up: y grows with j for each i.
      for (int i = 0; i < n; ++i) {
        for (int j = 1; j < n; ++j) EXPECT_LT(s.y[i + n * (j - 1)], s.y[i + n * j]);
      }
      // y is (1 - x) times the second node, so it is largest where x is smallest and j is last,
      // which is the final point.
      EXPECT_DOUBLE_EQ(*std::max_element(s.y.begin(), s.y.end()), s.y.back());
      continue;
    }
    // On the tetrahedron y falls with j and z grows with k.
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (j > 0) {
          EXPECT_GT(s.y[i + n * (j - 1)], s.y[i + n * j]);
        }
        for (int k = 1; k < n; ++k) {
          EXPECT_LT(s.z[i + n * j + n * n * (k - 1)], s.z[i + n * j + n * n * k]);
        }
      }
    }
    Vec z = s.z;
    // unique removes only neighbouring duplicates, so the values are sorted first. The check then
    // says that no two points of a tetrahedron rule share a z.
    std::sort(z.begin(), z.end());
    EXPECT_EQ(std::unique(z.begin(), z.end()) - z.begin(), static_cast<long>(count));
  }
}

// Every coordinate and weight against the rule computed afresh in extended
// precision from the roots of the Jacobi polynomials.
TEST(GaussPoints, AgreesWithTheExactConstruction) {
  for (const RuleCase& c : AllRules()) {
    SCOPED_TRACE(Name(c));
    const PointSet s = Call(c);
    const int n = c.n;
    const double coordinateTolerance = c.tetra ? 6.1e-16 : 4.2e-16;
    std::vector<Node1D> a, b, cc;
    // The rules are products over a collapsed square or cube: x = a, y = (1 - a) b, z = (1 - a)(1
    // - b) c. The change of volume, (1 - a)^2 (1 - b), goes into the weights, hence alpha 2, 1, 0
    // on the tetrahedron and 1, 0 on the triangle.
    for (int i = 0; i < n; ++i) a.push_back(ExactNode(n, c.tetra ? 2 : 1, s.x[i]));
    const double a0 = 1.0 - s.x[0];
    for (int j = 0; j < n; ++j) {
      // Recovers the second node by dividing y at i = 0 by 1 - x. The rounding in this does not
      // matter, since the value is only a starting point for Newton's method.
      b.push_back(ExactNode(n, c.tetra ? 1 : 0, s.y[n * j] / a0));
    }
    if (c.tetra) {
      const double b0 = 1.0 - s.y[0] / a0;
      // The same for the third direction, read at i = j = 0, where z is divided by both
      // complements.
      for (int k = 0; k < n; ++k) cc.push_back(ExactNode(n, 0, s.z[n * n * k] / (a0 * b0)));
    }
    // A triangle rule is handled as a single layer, so the index formula below holds for both
    // shapes.
    const int kCount = c.tetra ? n : 1;
    double worstCoordinate = 0.0, worstWeight = 0.0;
    for (int k = 0; k < kCount; ++k) {
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          const int p = i + n * j + n * n * k;
          const long double x = a[i].t;
          const long double y = a[i].oneMinusT * b[j].t;
          // No extra volume factor is needed because the one-dimensional weights contain it. For
          // the one-point tetrahedron rule the product is 1/3 * 1/2 * 1 = 1/6.
          long double w = a[i].weight * b[j].weight;
          worstCoordinate = std::max(worstCoordinate, double(std::fabs(s.x[p] - x)));
          worstCoordinate = std::max(worstCoordinate, double(std::fabs(s.y[p] - y)));
          if (c.tetra) {
            const long double z = a[i].oneMinusT * b[j].oneMinusT * cc[k].t;
            worstCoordinate = std::max(worstCoordinate, double(std::fabs(s.z[p] - z)));
            w *= cc[k].weight;
          }
          // The weight error is relative because weights within one rule differ widely: for n = 13
          // from about 4.6e-10 at point 0 to 4.8e-4 at point 1127.
          worstWeight = std::max(worstWeight, double(std::fabs(s.w[p] - w) / w));
        }
      }
    }
    EXPECT_LE(worstCoordinate, coordinateTolerance);
    EXPECT_LE(worstWeight, c.weightTolerance);
  }
}

// Values that the rules must reproduce: exactly where the value is a
// property of the table, else within the stated accuracy.
struct TellingValue {
  bool tetra;
  int n;
  int point;
  double x, y, z, w;
  // Zero asks for identical bits in the coordinates and in the weight as well; weightTolerance is
  // then not used.
  double coordinateTolerance;
  double weightTolerance;  // relative
};

TEST(GaussPoints, TellingValues) {
  // Points are numbered i + n * j + n * n * k, so the last one of a tetrahedron rule is n^3 - 1,
  // such as 342 for n = 7, and 1098 = 6 + 13 * 6 + 169 * 6 is the middle of the 13-point rule.
  // Quotients such as 4.2e-16 / 0.09 turn an absolute bound into a relative one for a weight of
  // about that size.
  const std::vector<TellingValue> cases = {
      // One-point rules, bit for bit.
      {false, 1, 0, 0.33333333333333337, 0.3333333333333333, 0, 0.5, 0, 0},
      {true, 1, 0, 0.25, 0.25, 0.25, 0.16666666666666666, 0, 0},
      // The four points of the triangle rule n = 2.
      {false, 2, 0, 0.6449489742783178, 0.07503111022260814, 0, 0.09097930912801139, 4.2e-16, 4.2e-16 / 0.09},
      {false, 2, 1, 0.15505102572168217, 0.17855872826361643, 0, 0.15902069087198858, 4.2e-16, 4.2e-16 / 0.15},
      {false, 2, 2, 0.6449489742783178, 0.2800199154990741, 0, 0.09097930912801139, 4.2e-16, 4.2e-16 / 0.09},
      {false, 2, 3, 0.15505102572168217, 0.6663902460147014, 0, 0.15902069087198858, 4.2e-16, 4.2e-16 / 0.15},
      {false, 6, 0, 0.926945671319741, 0.0024666971526702552, 0, 0.0007485425612363191, 5e-16, 5e-16 / 7e-4},
      {true, 3, 0, 0.7050022098884985, 0.23235780057986466, 0.007059631139554785, 0.000580935315837386, 5e-16, 5e-16 / 5e-4},
      // Exact rule values to 16 digits.
      {true, 7, 0, 0.9111831665630028, 0.08381977096905045, 1.271554705737297e-4, 3.013632288003286e-7, 4.7e-16, 1.25e-14},
      {true, 7, 342, 0.02013277377340051, 0.02202681403697705, 0.9334671630802212, 1.785517327144710e-4, 4.7e-16, 1.25e-14},
      {true, 8, 0, 0.9285089649599069, 0.06830010737847992, 6.335609767432033e-5, 7.814113105871759e-8, 4.7e-16, 1.25e-14},
      {true, 8, 511, 0.01609775955192103, 0.01749369834846764, 0.9472204311552201, 8.969782487449587e-5, 4.7e-16, 1.25e-14},
      {true, 9, 0, 0.9412458642132742, 0.05662383932525600, 3.391406455547479e-5, 2.315398526580019e-8, 4.7e-16, 1.25e-14},
      {true, 9, 728, 0.01316588559711449, 0.01422265751226069, 0.9571275989708566, 4.829619425328305e-5, 4.7e-16, 1.25e-14},
      // Values of tables that lie within the stated bounds of the exact rule.
      {true, 10, 0, 0.950874292640523, 0.047650509913223456, 1.9246511247678688e-05, 7.658149324415896e-09, 6.1e-16, 1.4e-14},
      {true, 10, 999, 0.010968452456174171, 0.011786895656090974, 0.9644947991598454, 2.7527017062858944e-05, 6.1e-16, 1.4e-14},
      {true, 11, 0, 0.9583251437866482, 0.04062158171729427, 1.14655995598537e-05, 2.7770963084512658e-09, 3.8e-16, 2.7e-14},
      {true, 11, 1330, 0.009278973831348791, 0.00992532109944158, 0.9701190857772392, 1.6452305069975173e-05, 3.8e-16, 2.7e-14},
      {true, 12, 0, 0.9642065352926716, 0.035021683760384364, 7.115575581057385e-06, 1.0888629065520772e-09, 3.4e-16, 1.7e-14},
      {true, 12, 1727, 0.0079520457026383, 0.008471152032902125, 0.9745085360627611, 1.0236370264561194e-05, 3.4e-16, 1.7e-14},
      // The reference rows of the rule of 13 points per direction, bit for bit.
      {true, 13, 0, 0.968928894228589, 0.030492861151710057, 4.573031754540571e-06, 4.565388213585472e-10, 0, 0},
      {true, 13, 12, 0.0068908313099587115, 0.9746270445649607, 0.00014616537298533044, 2.0361221445345024e-07, 0, 0},
      {true, 13, 13, 0.968928894228589, 0.029160992737775143, 1.510607666716526e-05, 2.6365762815395556e-09, 0, 0},
      {true, 13, 168, 0.0068908313099587115, 0.0073139024582118016, 0.007796134892331844, 6.591996785972178e-06, 0, 0},
      {true, 13, 169, 0.968928894228589, 0.030492861151710057, 2.382414115203043e-05, 1.0388557456580983e-09, 0, 0},
      {true, 13, 1098, 0.4481026389057099, 0.26081807553003805, 0.14553964278212603, 0.00022644188416749993, 0, 0},
      {true, 13, 1127, 0.15709997419650934, 0.21799378913427728, 0.3124531183346067, 0.0004753014747194676, 0, 0},
      {true, 13, 2196, 0.0068908313099587115, 0.0073139024582118016, 0.9779991313394976, 6.591996785972207e-06, 0, 0},
  };
  for (const TellingValue& v : cases) {
    SCOPED_TRACE(Name(Rule(v.tetra, v.n)) + " point " + std::to_string(v.point));
    const PointSet s = Call(Rule(v.tetra, v.n));
    const int p = v.point;
    if (v.coordinateTolerance == 0) {
      EXPECT_TRUE(SameBits(s.x[p], v.x)) << s.x[p];
      EXPECT_TRUE(SameBits(s.y[p], v.y)) << s.y[p];
      if (v.tetra) {
        EXPECT_TRUE(SameBits(s.z[p], v.z)) << s.z[p];
      }
      EXPECT_TRUE(SameBits(s.w[p], v.w)) << s.w[p];
      continue;
    }
    EXPECT_NEAR(s.x[p], v.x, v.coordinateTolerance);
    EXPECT_NEAR(s.y[p], v.y, v.coordinateTolerance);
    if (v.tetra) {
      EXPECT_NEAR(s.z[p], v.z, v.coordinateTolerance);
    }
    // Scaling by the expected weight turns the relative bound into the absolute one that
    // EXPECT_NEAR takes: 1.25e-14 of 3.0e-7 is about 3.8e-21.
    EXPECT_NEAR(s.w[p], v.w, v.weightTolerance * v.w);
  }
}

TEST(GaussPoints, TetraTwoAlternatesItsNodes) {
  const PointSet s = Call(Rule(true, 2));
  for (int p = 0; p < 8; ++p) {
    // x belongs to the first index, i = p % 2, with the larger node first.
    EXPECT_NEAR(s.x[p], p % 2 == 0 ? 0.5441518440112253 : 0.12251482265544134, 6.1e-16);
    if (p >= 4) {
      // Points p and p - 4 differ only in k. The two nodes of the third direction carry equal
      // weights, so both layers must match bit for bit.
      EXPECT_TRUE(SameBits(s.w[p], s.w[p - 4])) << p;
    }
  }
}

TEST(GaussPoints, ThirteenPointWeightsInDoublePrecision) {
  const PointSet s = Call(Rule(true, 13));
  // Added in point order without compensation.
  double sum = 0.0;
  // The last bits of the sum depend on the order of the additions, so a reordered table would fail
  // here even with the same weights.
  for (double w : s.w) sum += w;
  EXPECT_TRUE(SameBits(sum, 0.16666666666666663)) << sum;
  // The rule is symmetric in k, but the table's pairs differ in the last
  // bits: equal within 5e-15 relative, never the same double.
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 13; ++j) {
      for (int i = 0; i < 13; ++i) {
        // The layers k and 12 - k are compared. The middle layer, k = 6, is its own mirror and is
        // left out, since EXPECT_NE would fail on it.
        const double w = s.w[i + 13 * j + 169 * k];
        const double mirror = s.w[i + 13 * j + 169 * (12 - k)];
        EXPECT_NEAR(w, mirror, 5e-15 * w);
        EXPECT_NE(w, mirror);
      }
    }
  }
  // The largest weight is point 1127's alone.
  EXPECT_EQ(std::max_element(s.w.begin(), s.w.end()) - s.w.begin(), 1127);
  // max_element reports only the first maximum, so the count is needed to show that no later point
  // has the same weight.
  EXPECT_EQ(std::count(s.w.begin(), s.w.end(), s.w[1127]), 1);
}

}  // namespace
