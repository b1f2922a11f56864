#ifndef QUENVAR_SOLVERS_COMPLEXSOLVER_H
#define QUENVAR_SOLVERS_COMPLEXSOLVER_H

#include <complex>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "core/String.h"
#include "core/Vector.h"
#include "solvers/CSRMatrix.h"
#include "solvers/EquationOrder.h"
#include "solvers/ParallelProducts.h"
#include "solvers/VectorKernels.h"

namespace Morvek {

// The Krylov solvers and their shared frame: scaling, internal order, reports.

// Systems of at least this many equations are solved in a bandwidth-reducing
// internal order of the equations (smaller ones fit the caches as they are).
constexpr std::size_t kReorderedSystemSize = 32768;

// The products a Krylov loop applies: A v and conj(A) v, or with a scaling
// vector d the scaled forms D A D v and conj(D) conj(A) conj(D) v. Vectors
// are in the product's position order.
class SystemOperator {
 public:
  SystemOperator(const SymmetricProduct& product, int threadCount,
                 const ComplexVector* scaling = nullptr, ComplexVector* work = nullptr)
      : product_(product), threadCount_(threadCount), scaling_(scaling), work_(work) {}

  void Apply(const ComplexVector& v, ComplexVector& out) const;
  void ApplyConjugate(const ComplexVector& v, ComplexVector& out) const;
  // out := A v, then returns Dot(v, out): the same values as Apply and Dot,
  // with one pass less over the vectors.
  std::complex<double> ApplyAndDot(const ComplexVector& v, ComplexVector& out) const;
  // r := b - A x with this operator.
  void Residual(const ComplexVector& b, const ComplexVector& x, ComplexVector& r) const;
  // Writes the unscaled form of x, in equation order, to the solution file
  // without console output.
  void WriteSolution(const ComplexVector& x) const;

 private:
  // out := A D v, the scaled product before its last scaling.
  void MultiplyScaled(const ComplexVector& v, ComplexVector& out) const;

  const SymmetricProduct& product_;  // not owned
  int threadCount_;
  const ComplexVector* scaling_;  // not owned; null for the unscaled system
  ComplexVector* work_;           // not owned; scratch of the scaled products
};

// Base of the Krylov solvers for complex symmetric systems: settings, norms,
// counters, console reports and timing shared by the three methods.
class ComplexSolver {
 public:
  ComplexSolver(int threadCount, int maxIterations, int printInterval, double tolerance,
                String preconditionerName);
  virtual ~ComplexSolver() = default;

  // Whether the name selects the symmetric diagonal scaling; any other name
  // solves without preconditioning.
  static bool IsDiagonalPreconditioner(const String& name) { return name == "Diagonal"; }

  // x holds the start vector on entry and the solution on return.
  virtual void Solve(CSRMatrix<std::complex<double>>& A, Vector<std::complex<double>>& b,
                     Vector<std::complex<double>>& x);
  // The convergence report.
  virtual void PrintResults();

  void SetWriteSolution(bool write) { writeSolution_ = write; }
  // Whether the solve may take the matrix's storage when it solves in an
  // internal order, which it then does on a copy of its own: the matrix is
  // left released (no rows) instead of both being held. For callers that
  // release the matrix after the solve anyway.
  void SetReleaseMatrix(bool release) { releaseMatrix_ = release; }
  // The internal order kept between solves; solvers given the same one share
  // it, so that a new solver for the next step of a sweep keeps the order.
  void SetKeptOrder(std::shared_ptr<KeptOrder> kept) { keptOrder_ = std::move(kept); }
  const KeptOrder& GetKeptOrder() const { return *keptOrder_; }

  double GetResidualNorm() const { return residualNorm_; }
  double GetRhsNorm() const { return rhsNorm_; }
  double GetEstimation() const { return estimation_; }
  unsigned GetIterations() const { return iterations_; }
  int GetThreadCount() const { return threadCount_; }
  // True when the last solve met the tolerance with finite norms.
  bool Converged() const;

 protected:
  // One Krylov loop on the system given by the operator; it leaves the last
  // iterated residual norm in the residual norm field.
  using Loop = std::function<void(const SystemOperator&, ComplexVector& b, ComplexVector& x)>;

  bool BeginSolve(const char* solverName, const ComplexVector& b);
  void EndSolve();
  // The frame shared by all methods: start residual, then the plain or the
  // diagonally scaled loop unless the start vector already meets the
  // tolerance. Large systems are solved in an internal order; b and x are
  // given back in equation order.
  void SolveFrame(const char* solverName, CSRMatrix<std::complex<double>>& A,
                  ComplexVector& b, ComplexVector& x, const Loop& loop);

  // Counts one iteration; true when a progress line is due.
  bool CountIteration();
  // Prints the progress line and, when asked, writes the unscaled solution.
  void PrintProgress(const ComplexVector& x, const SystemOperator& op);
  // True while the loop must go on.
  bool KeepIterating(double threshold) const;

  double tolerance_;
  double residualNorm_ = 0.0;
  double rhsNorm_ = 0.0;
  double estimation_ = 0.0;
  int threadCount_;  // as asked for
  int threads_ = 1;  // of the current solve: fewer for a small system
  int maxIterations_;
  int printInterval_;
  unsigned iterations_ = 0;
  int problemSize_ = 0;
  std::uint16_t stepsSinceReport_ = 0;
  bool writeSolution_ = false;
  bool releaseMatrix_ = false;
  std::shared_ptr<KeptOrder> keptOrder_ = std::make_shared<KeptOrder>();
  std::time_t startTime_ = 0;
  std::time_t endTime_ = 0;
  String preconditionerName_;

  ComplexVector work_;     // scratch of the scaled products
  ComplexVector scaling_;  // d of the symmetric diagonal scaling

 private:
  std::unique_ptr<SymmetricProduct> PrepareProduct(CSRMatrix<std::complex<double>>& A);
  void SolveUnpreconditioned(const SymmetricProduct& product, ComplexVector& b, ComplexVector& x,
                             const Loop& loop);
  // missing receives the equations whose rows hold no diagonal entry.
  void SolveDiagonal(const SymmetricProduct& product, ComplexVector& b, ComplexVector& x,
                     const Loop& loop, std::vector<std::uint32_t>& missing);
  void InitializeDiagonal(const SymmetricProduct& product, std::vector<std::uint32_t>& missing);
};

// The Solve shared by the three methods: the common frame around the
// method's own loop.
template <class Method>
class KrylovMethod : public ComplexSolver {
 public:
  using ComplexSolver::ComplexSolver;
  void Solve(CSRMatrix<std::complex<double>>& A, Vector<std::complex<double>>& b,
             Vector<std::complex<double>>& x) override {
    SolveFrame(Method::kName, A, b, x,
               [this](const SystemOperator& op, ComplexVector& bb, ComplexVector& xx) {
                 static_cast<Method*>(this)->Iterate(op, bb, xx);
               });
  }
};

// Bi-conjugate gradient in its complex symmetric (conjugate orthogonal) form.
class BiCGComplexSolver : public KrylovMethod<BiCGComplexSolver> {
 public:
  using KrylovMethod::KrylovMethod;
  static constexpr const char* kName = "Bi-Conjugate Gradient";

 private:
  friend class KrylovMethod<BiCGComplexSolver>;
  void Iterate(const SystemOperator& op, ComplexVector& b, ComplexVector& x);
};

// Quasi-minimal residual for complex symmetric matrices.
class QMRComplexSolver : public KrylovMethod<QMRComplexSolver> {
 public:
  using KrylovMethod::KrylovMethod;
  static constexpr const char* kName = "Quasi-Minimal Residual";

 private:
  friend class KrylovMethod<QMRComplexSolver>;
  void Iterate(const SystemOperator& op, ComplexVector& b, ComplexVector& x);
};

// Conjugate gradient on the normal equations conj(A) A x = conj(A) b.
class CGComplexSolver : public KrylovMethod<CGComplexSolver> {
 public:
  using KrylovMethod::KrylovMethod;
  static constexpr const char* kName = "Conjugate Gradient";

 private:
  friend class KrylovMethod<CGComplexSolver>;
  void Iterate(const SystemOperator& op, ComplexVector& b, ComplexVector& x);
};

}  // namespace Morvek

#endif
