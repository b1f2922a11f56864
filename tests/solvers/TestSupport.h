#ifndef QUENVAR_TESTS_SOLVERS_TESTSUPPORT_H
#define QUENVAR_TESTS_SOLVERS_TESTSUPPORT_H

#include <unistd.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "solvers/CSRMatrix.h"

namespace solvers_test {

using Complex = std::complex<double>;
using Matrix = Morvek::CSRMatrix<Complex>;

// Redirects a standard stream into a string for the lifetime of the object.
class Capture {
 public:
  explicit Capture(std::ostream& os) : os_(os), old_(os.rdbuf(buffer_.rdbuf())) {}
  ~Capture() { os_.rdbuf(old_); }
  std::string Text() const { return buffer_.str(); }

 private:
  std::ostream& os_;
  std::ostringstream buffer_;
  std::streambuf* old_;
};

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& name, const std::string& content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
}

inline bool FileExists(const std::string& name) { return std::ifstream(name).good(); }

// Dense value (i, j) of the symmetric matrix a stored upper triangle means.
inline Complex Symmetric(const Matrix& A, int i, int j) {
  return i <= j ? A.GetValue(i, j) : A.GetValue(j, i);
}

// Reference y = A x with the mirror, from the dense reading of A.
inline std::vector<Complex> DenseSymmetricProduct(const Matrix& A, const std::vector<Complex>& x,
                                                  bool conjugate = false) {
  const int n = static_cast<int>(A.Size());
  std::vector<Complex> y(n);
  for (int i = 0; i < n; ++i)
    for (std::size_t k = 0; k < A.GetRow(i).size(); ++k) {
      const auto e = A.GetRow(i)[k];
      const Complex a = conjugate ? std::conj(e.second) : e.second;
      const int j = static_cast<int>(e.first);
      y[i] += a * x[j];
      if (j != i) y[j] += a * x[i];
    }
  return y;
}

inline std::vector<Complex> RandomVector(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Complex> v(n);
  for (auto& c : v) c = Complex(u(rng), u(rng));
  return v;
}

inline double MaxDifference(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

// Upper triangle of a 5-point stencil on an nx x ny grid whose equations are
// numbered in a random order, so that coupled equations lie far apart: the
// diagonal holds `diagonal`, every grid neighbour a random coupling of modulus
// below 1.
inline Matrix ShuffledGrid(std::mt19937& rng, int nx, int ny, Complex diagonal) {
  const int n = nx * ny;
  std::vector<int> id(n);
  for (int i = 0; i < n; ++i) id[i] = i;
  std::shuffle(id.begin(), id.end(), rng);
  std::uniform_real_distribution<double> u(-0.7, 0.7);
  Matrix A;
  A.Resize(n);
  auto couple = [&](int a, int b, Complex v) {
    const int r = std::min(id[a], id[b]), c = std::max(id[a], id[b]);
    A.At(r, c) += v;
  };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = j * nx + i;
      couple(a, a, diagonal);
      if (i + 1 < nx) couple(a, a + 1, Complex(u(rng), u(rng)));
      if (j + 1 < ny) couple(a, a + nx, Complex(u(rng), u(rng)));
    }
  return A;
}

// Every row's stored (column, value) pairs, in stored order.
inline std::vector<std::vector<std::pair<std::uint32_t, Complex>>> Rows(const Matrix& A) {
  std::vector<std::vector<std::pair<std::uint32_t, Complex>>> rows(A.Size());
  for (std::size_t i = 0; i < A.Size(); ++i)
    for (const auto e : A.GetRow(i)) rows[i].push_back(e);
  return rows;
}

}  // namespace solvers_test

#endif
