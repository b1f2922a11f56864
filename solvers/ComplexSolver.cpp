#include "solvers/ComplexSolver.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/Error.h"
#include "core/LargePages.h"
#include "core/PhaseTimers.h"
#include "solvers/EquationOrder.h"
#include "solvers/ParallelBlocks.h"
#include "solvers/ExternalSolver.h"

namespace Morvek {

using Complex = std::complex<double>;

// ---------------------------------------------------------------------------
// SystemOperator

void SystemOperator::Apply(const ComplexVector& v, ComplexVector& out) const {
  if (!scaling_) {
    product_.Multiply(v, out);
    return;
  }
  MultiplyScaled(v, out);
  const ComplexVector& d = *scaling_;
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(d.size(), threadCount_, [&](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) out[i] *= d[i];  // out := D A D v
  });
}

Complex SystemOperator::ApplyAndDot(const ComplexVector& v, ComplexVector& out) const {
  if (!scaling_) {
    product_.Multiply(v, out);
    return Dot(v, out, threadCount_);
  }
  MultiplyScaled(v, out);
  return ScaleEntriesAndDot(*scaling_, out, v, threadCount_);  // out := D A D v
}

void SystemOperator::MultiplyScaled(const ComplexVector& v, ComplexVector& out) const {
  const ComplexVector& d = *scaling_;
  ComplexVector& w = *work_;
  {
    const PhaseTimer timer(Phase::VectorKernels);
    ForEachBlock(d.size(), threadCount_, [&](std::size_t i0, std::size_t i1) {
      for (std::size_t i = i0; i < i1; ++i) w[i] = d[i] * v[i];  // work := D v
    });
  }
  product_.Multiply(w, out);
}

void SystemOperator::ApplyConjugate(const ComplexVector& v, ComplexVector& out) const {
  if (!scaling_) {
    product_.ConjMultiply(v, out);
    return;
  }
  const ComplexVector& d = *scaling_;
  ComplexVector& w = *work_;
  {
    const PhaseTimer timer(Phase::VectorKernels);
    ForEachBlock(d.size(), threadCount_, [&](std::size_t i0, std::size_t i1) {
      for (std::size_t i = i0; i < i1; ++i) w[i] = std::conj(d[i]) * v[i];
    });
  }
  product_.ConjMultiply(w, out);
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(d.size(), threadCount_, [&](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) out[i] *= std::conj(d[i]);
  });
}

void SystemOperator::Residual(const ComplexVector& b, const ComplexVector& x,
                              ComplexVector& r) const {
  Apply(x, r);                       // r := A x
  SubtractFrom(b, r, threadCount_);  // r := b - r
}

void SystemOperator::WriteSolution(const ComplexVector& x) const {
  // The file holds the unscaled solution D y in equation order; x itself is
  // left untouched.
  if (!scaling_ && !product_.Reordered()) {
    WriteResultsVectorQuiet(x);
    return;
  }
  ComplexVector unscaled;
  const ComplexVector* from = &x;
  if (scaling_) {
    const ComplexVector& d = *scaling_;
    unscaled.resize(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) unscaled[i] = x[i] * d[i];
    from = &unscaled;
  }
  if (!product_.Reordered()) {
    WriteResultsVectorQuiet(*from);
    return;
  }
  ComplexVector ordered;
  product_.CopyToExternal(*from, ordered);
  WriteResultsVectorQuiet(ordered);
}

// ---------------------------------------------------------------------------
// ComplexSolver

ComplexSolver::ComplexSolver(int threadCount, int maxIterations, int printInterval,
                             double tolerance, String preconditionerName)
    : tolerance_(tolerance),
      threadCount_(threadCount),
      maxIterations_(maxIterations),
      printInterval_(printInterval),
      preconditionerName_(preconditionerName) {}

void ComplexSolver::Solve(CSRMatrix<Complex>&, Vector<Complex>&, Vector<Complex>&) {}

bool ComplexSolver::BeginSolve(const char* solverName, const ComplexVector& b) {
  std::cout << "Iterative solver: " << solverName << '\n'
            << "Preconditioner  : " << preconditionerName_ << '\n'
            << std::endl;
  problemSize_ = static_cast<int>(b.size());
  threads_ = SystemThreads(threadCount_, b.size());
  iterations_ = 0;
  stepsSinceReport_ = 0;
  startTime_ = std::time(nullptr);
  rhsNorm_ = std::sqrt(SquaredNorm(b, threads_));
  if (rhsNorm_ == 0.0) {
    endTime_ = std::time(nullptr);
    return false;
  }
  return true;
}

void ComplexSolver::EndSolve() {
  endTime_ = std::time(nullptr);
  std::cout << '\n';
  PrintResults();
}

bool ComplexSolver::Converged() const {
  // A NaN or infinite norm never counts as success.
  return rhsNorm_ != 0.0 && std::isfinite(estimation_) && std::isfinite(residualNorm_) &&
         estimation_ <= tolerance_;
}

void ComplexSolver::PrintResults() {
  std::ostream& out = std::cout;
  if (rhsNorm_ == 0.0) {
    out << "!!!!!!!!!!!!!!! ||b|| = 0 !!!!!!!!!!!!!!!\n";
  } else {
    if (Converged())
      out << "--------> CONVERGENCE ACHIEVED <-------- \n";
    else
      out << "!!!!!!!!!!! NO CONVERGENCE !!!!!!!!!!!\n";
    out << '\n'
        << "||b||             = " << rhsNorm_ << '\n'
        << "||Ax-b||          = " << residualNorm_ << '\n'
        << "||Ax-b||/||b||    = " << residualNorm_ / rhsNorm_ << '\n'
        << "Solver estimation = " << estimation_ << '\n';
  }
  out << '\n'
      << "Max. iterations: " << maxIterations_ << '\n'
      << "Tolerance      : " << tolerance_ << '\n'
      << "Problem size   : " << problemSize_ << '\n'
      << '\n'
      << "Iterations     : " << iterations_ << '\n'
      << "Time spent     : " << std::difftime(endTime_, startTime_) << " seconds\n"
      << std::endl;
}

void ComplexSolver::SolveFrame(const char* solverName, CSRMatrix<Complex>& A, ComplexVector& b,
                               ComplexVector& x, const Loop& loop) {
  if (!BeginSolve(solverName, b)) {
    EndSolve();
    return;
  }
  const std::size_t n = b.size();
  if (A.Size() != n)
    throw std::invalid_argument("ComplexSolver::Solve: matrix of " + std::to_string(A.Size()) +
                                " rows for a right-hand side of " + std::to_string(n) +
                                " entries");
  if (x.size() != n)
    throw std::invalid_argument("ComplexSolver::Solve: solution vector of " +
                                std::to_string(x.size()) + " entries for a system of " +
                                std::to_string(n) + " equations");
  // packing is timed as part of the assembly
  NotingOutOfMemory("the system matrix", n, "equations", [&] { A.GetPacked(); });
  const PhaseTimer timer(Phase::Solve);
  std::vector<std::uint32_t> missingDiagonal;
  // Whatever else runs out of memory here is one of the solver's vectors.
  NotingOutOfMemory("a vector of the solver", n, "entries", [&] {
    const std::unique_ptr<SymmetricProduct> product = NotingOutOfMemory(
        "the solver's copy of the system matrix", n, "equations", [&] { return PrepareProduct(A); });
    product->ToInternal(b);
    product->ToInternal(x);
    {
      ComplexVector t = VectorInLargePages<Complex>(n);
      SystemOperator(*product, threads_).Residual(b, x, t);  // t := b - A x
      residualNorm_ = std::sqrt(SquaredNorm(t, threads_));
    }
    estimation_ = residualNorm_ / rhsNorm_;
    if (estimation_ > tolerance_) {
      if (IsDiagonalPreconditioner(preconditionerName_))
        SolveDiagonal(*product, b, x, loop, missingDiagonal);
      else
        SolveUnpreconditioned(*product, b, x, loop);
    } else {
      EndSolve();
    }
    product->ToExternal(b);
    product->ToExternal(x);
  });  // the product and its copy of the matrix are gone
  // The scaled loop reads every diagonal as an entry of the matrix, so a row
  // without one gains a zero diagonal entry (unless the solve took the matrix).
  if (A.Size() == n)
    for (const std::uint32_t i : missingDiagonal) A.At(static_cast<int>(i), static_cast<int>(i));
}

std::unique_ptr<SymmetricProduct> ComplexSolver::PrepareProduct(CSRMatrix<Complex>& A) {
  const PhaseTimer timer(Phase::Ordering);
  // The order depends on the pattern alone: a solve of the same pattern as
  // the last one (the next step of a sweep) keeps it. Small systems keep
  // their own numbering.
  std::vector<std::uint32_t> order;
  if (A.Size() >= kReorderedSystemSize) order = keptOrder_->For(A.GetPacked(), threads_);
  if (releaseMatrix_)
    return std::make_unique<SymmetricProduct>(A, threads_, std::move(order),
                                              SymmetricProduct::TakeMatrix());
  return std::make_unique<SymmetricProduct>(static_cast<const CSRMatrix<Complex>&>(A),
                                            threads_, std::move(order));
}

void ComplexSolver::SolveUnpreconditioned(const SymmetricProduct& product, ComplexVector& b,
                                          ComplexVector& x, const Loop& loop) {
  const SystemOperator op(product, threads_);
  loop(op, b, x);
  estimation_ = residualNorm_ / rhsNorm_;
  ComplexVector t = VectorInLargePages<Complex>(b.size());
  op.Residual(b, x, t);  // true residual of the final x
  residualNorm_ = std::sqrt(SquaredNorm(t, threads_));
  EndSolve();
}

void ComplexSolver::InitializeDiagonal(const SymmetricProduct& product,
                                       std::vector<std::uint32_t>& missing) {
  const std::size_t n = static_cast<std::size_t>(problemSize_);
  scaling_.resize(n, Complex(0.0, 0.0));
  work_.resize(n, Complex(0.0, 0.0));
  for (std::size_t p = 0; p < n; ++p) {
    Complex a(0.0, 0.0);
    if (!product.Diagonal(p, a)) missing.push_back(static_cast<std::uint32_t>(product.Equation(p)));
    const Complex s = std::sqrt(a);  // principal root
    scaling_[p] = std::abs(s) != 0.0 ? 1.0 / s : Complex(1.0, 0.0);
  }
}

void ComplexSolver::SolveDiagonal(const SymmetricProduct& product, ComplexVector& b,
                                  ComplexVector& x, const Loop& loop,
                                  std::vector<std::uint32_t>& missing) {
  NotingOutOfMemory("the diagonal preconditioner", b.size(), "equations",
                    [&] { InitializeDiagonal(product, missing); });
  const std::size_t n = b.size();
  for (std::size_t i = 0; i < n; ++i) x[i] /= scaling_[i];  // x = D y
  for (std::size_t i = 0; i < n; ++i) b[i] *= scaling_[i];  // D b
  rhsNorm_ = std::sqrt(SquaredNorm(b, threads_));
  const SystemOperator scaled(product, threads_, &scaling_, &work_);
  loop(scaled, b, x);
  estimation_ = residualNorm_ / rhsNorm_;  // of the scaled system
  for (std::size_t i = 0; i < n; ++i) x[i] *= scaling_[i];
  for (std::size_t i = 0; i < n; ++i) b[i] /= scaling_[i];
  ComplexVector t = VectorInLargePages<Complex>(n);
  SystemOperator(product, threads_).Residual(b, x, t);
  residualNorm_ = std::sqrt(SquaredNorm(t, threads_));
  rhsNorm_ = std::sqrt(SquaredNorm(b, threads_));
  EndSolve();
}

bool ComplexSolver::CountIteration() {
  ++iterations_;
  ++stepsSinceReport_;
  return static_cast<int>(stepsSinceReport_) == printInterval_;
}

void ComplexSolver::PrintProgress(const ComplexVector& x, const SystemOperator& op) {
  std::cout << "it = " << iterations_ << "   res = " << residualNorm_ / rhsNorm_;
  stepsSinceReport_ = 0;
  if (writeSolution_) {
    op.WriteSolution(x);
    std::cout << "     <Write result in file done>";
  }
  std::cout << std::endl;
}

bool ComplexSolver::KeepIterating(double threshold) const {
  return iterations_ < static_cast<unsigned>(maxIterations_) && residualNorm_ > threshold;
}

// ---------------------------------------------------------------------------
// Bi-conjugate gradient

void BiCGComplexSolver::Iterate(const SystemOperator& op, ComplexVector& b, ComplexVector& x) {
  const double threshold = tolerance_ * rhsNorm_;
  const std::size_t n = b.size();
  ComplexVector r = VectorInLargePages<Complex>(n), p, t = VectorInLargePages<Complex>(n);
  op.Residual(b, x, r);  // r := b - A x
  p = r;
  Complex rho = Dot(r, r, threads_);
  do {
    op.Apply(p, t);                        // t := A p
    const Complex alpha = rho / Dot(t, p, threads_);
    Axpy(alpha, p, x, threads_);                     // x := x + alpha p
    Axpy(-alpha, t, r, threads_);                    // r := r - alpha t
    const Complex beta = Dot(r, r, threads_) / rho;
    Xpay(r, beta, p, threads_);                      // p := r + beta p
    rho = beta * rho;
    residualNorm_ = std::sqrt(SquaredNorm(r, threads_));
    if (CountIteration()) PrintProgress(x, op);
  } while (KeepIterating(threshold));
}

// ---------------------------------------------------------------------------
// Conjugate gradient on the normal equations

void CGComplexSolver::Iterate(const SystemOperator& op, ComplexVector& b, ComplexVector& x) {
  const double threshold = tolerance_ * rhsNorm_;
  const std::size_t n = b.size();
  // The search direction is kept divided by the squared norm of the
  // gradient, so the step length is 1 / |A p|^2.
  ComplexVector r = VectorInLargePages<Complex>(n), w = VectorInLargePages<Complex>(n),
                p = VectorInLargePages<Complex>(n), q = VectorInLargePages<Complex>(n);
  op.Residual(b, x, r);                  // r := b - A x
  op.ApplyConjugate(r, w);               // w := conj(A) r
  ScaleInto(1.0 / SquaredNorm(w, threads_), w, p, threads_);  // p := w / |w|^2
  do {
    op.Apply(p, q);                     // q := A p
    const double s = 1.0 / SquaredNorm(q, threads_);
    AxpyReal(s, p, x, threads_);                  // x := x + s p
    AxpyReal(-s, q, r, threads_);                 // r := r - s q
    op.ApplyConjugate(r, w);            // w := conj(A) r
    AxpyReal(1.0 / SquaredNorm(w, threads_), w, p, threads_);  // p := p + w / |w|^2
    residualNorm_ = std::sqrt(SquaredNorm(r, threads_));
    if (CountIteration()) PrintProgress(x, op);
  } while (KeepIterating(threshold));
}

// ---------------------------------------------------------------------------
// Quasi-minimal residual

void QMRComplexSolver::Iterate(const SystemOperator& op, ComplexVector& b, ComplexVector& x) {
  const double threshold = tolerance_ * rhsNorm_;
  const std::size_t n = b.size();
  ComplexVector v = VectorInLargePages<Complex>(n), p = VectorInLargePages<Complex>(n),
                d = VectorInLargePages<Complex>(n), t = VectorInLargePages<Complex>(n);
  op.Residual(b, x, v);  // v := b - A x
  double rho = std::sqrt(SquaredNorm(v, threads_));
  // Kernels that follow each other are fused into single passes over the
  // vectors; delta = (v, v) of the next step comes with the scaling of v.
  Complex delta = ScaleAndSelfDot(1.0 / rho, v, threads_);  // v := r / rho
  double gammaPrev = 1.0, thetaPrev = 1.0;
  Complex epsilon(1.0, 0.0), eta(-1.0, 0.0);
  residualNorm_ = rho;
  for (;;) {
    Xpay(v, -(rho * delta / epsilon), p, threads_);  // p := v - (rho delta / epsilon) p
    epsilon = op.ApplyAndDot(p, t);                      // t := A p, epsilon := (p, t)
    const Complex beta = epsilon / delta;
    // v := t - beta v
    const double rhoNext = std::sqrt(XpayAndSquaredNorm(t, -beta, v, threads_));
    const double theta = rhoNext / (std::abs(beta) * gammaPrev);
    const double gamma = 1.0 / std::sqrt(1.0 + theta * theta);
    eta = -eta * rho * gamma * gamma / (beta * gammaPrev * gammaPrev);
    const double tg = thetaPrev * gamma;
    // d := eta p + (theta_prev gamma)^2 d, x := x + d
    LinearCombinationAndAdd(eta, p, tg * tg, d, x, threads_);
    delta = ScaleAndSelfDot(1.0 / rhoNext, v, threads_);
    const bool progress = CountIteration();
    // Running bound of the quasi-minimal residual.
    residualNorm_ *= std::sqrt(1.0 + 1.0 / iterations_) * theta * gamma;
    if (progress) {
      // Restart the bound from the true residual at every progress line.
      op.Residual(b, x, t);
      residualNorm_ = std::sqrt(SquaredNorm(t, threads_));
      PrintProgress(x, op);
    }
    if (iterations_ >= static_cast<unsigned>(maxIterations_)) break;
    thetaPrev = theta;
    if (!(residualNorm_ > threshold)) break;
    rho = rhoNext;
    gammaPrev = gamma;
  }
}

}  // namespace Morvek
