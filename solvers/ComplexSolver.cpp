#include "solvers/ComplexSolver.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>

#include "solvers/ExternalSolver.h"
#include "solvers/ParallelProducts.h"

namespace Morvek {

using Complex = std::complex<double>;

// ---------------------------------------------------------------------------
// SystemOperator

void SystemOperator::Apply(const ComplexVector& v, ComplexVector& out) const {
  if (!scaling_) {
    ParallelSymmetricMultiply(A_, v, out, threadCount_);
    return;
  }
  const ComplexVector& d = *scaling_;
  ComplexVector& w = *work_;
  for (std::size_t i = 0; i < d.size(); ++i) w[i] = d[i] * v[i];  // work := D v
  ParallelSymmetricMultiply(A_, w, out, threadCount_);
  for (std::size_t i = 0; i < d.size(); ++i) out[i] *= d[i];      // out := D A D v
}

void SystemOperator::ApplyConjugate(const ComplexVector& v, ComplexVector& out) const {
  if (!scaling_) {
    ParallelSymmetricConjMultiply(A_, v, out, threadCount_);
    return;
  }
  const ComplexVector& d = *scaling_;
  ComplexVector& w = *work_;
  for (std::size_t i = 0; i < d.size(); ++i) w[i] = std::conj(d[i]) * v[i];
  ParallelSymmetricConjMultiply(A_, w, out, threadCount_);
  for (std::size_t i = 0; i < d.size(); ++i) out[i] *= std::conj(d[i]);
}

void SystemOperator::Residual(const ComplexVector& b, const ComplexVector& x,
                              ComplexVector& r) const {
  Apply(x, r);        // r := A x
  SubtractFrom(b, r);  // r := b - r
}

void SystemOperator::WriteSolution(const ComplexVector& x) const {
  if (!scaling_) {
    WriteResultsVectorQuiet(x);
    return;
  }
  // The file holds the unscaled solution D y; the scratch vector is free
  // between products, so x itself is left untouched.
  const ComplexVector& d = *scaling_;
  ComplexVector& w = *work_;
  for (std::size_t i = 0; i < d.size(); ++i) w[i] = x[i] * d[i];
  WriteResultsVectorQuiet(w);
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
  iterations_ = 0;
  stepsSinceReport_ = 0;
  startTime_ = std::time(nullptr);
  rhsNorm_ = std::sqrt(SquaredNorm(b));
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
  {
    ComplexVector t(n);
    SystemOperator(A, threadCount_).Residual(b, x, t);  // t := b - A x
    residualNorm_ = std::sqrt(SquaredNorm(t));
  }
  estimation_ = residualNorm_ / rhsNorm_;
  if (estimation_ > tolerance_) {
    if (preconditionerName_ == "Diagonal")
      SolveDiagonal(A, b, x, loop);
    else
      SolveUnpreconditioned(A, b, x, loop);
  } else {
    EndSolve();
  }
}

void ComplexSolver::SolveUnpreconditioned(CSRMatrix<Complex>& A, ComplexVector& b,
                                          ComplexVector& x, const Loop& loop) {
  const SystemOperator op(A, threadCount_);
  loop(op, b, x);
  estimation_ = residualNorm_ / rhsNorm_;
  ComplexVector t(b.size());
  op.Residual(b, x, t);  // true residual of the final x
  residualNorm_ = std::sqrt(SquaredNorm(t));
  EndSolve();
}

void ComplexSolver::InitializeDiagonal(CSRMatrix<Complex>& A) {
  const std::size_t n = static_cast<std::size_t>(problemSize_);
  scaling_.resize(n, Complex(0.0, 0.0));
  work_.resize(n, Complex(0.0, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    const Complex a = A.At(static_cast<int>(i), static_cast<int>(i));
    const Complex s = std::sqrt(a);  // principal root
    scaling_[i] = std::abs(s) != 0.0 ? 1.0 / s : Complex(1.0, 0.0);
  }
}

void ComplexSolver::SolveDiagonal(CSRMatrix<Complex>& A, ComplexVector& b, ComplexVector& x,
                                  const Loop& loop) {
  InitializeDiagonal(A);
  const std::size_t n = b.size();
  for (std::size_t i = 0; i < n; ++i) x[i] /= scaling_[i];  // x = D y
  for (std::size_t i = 0; i < n; ++i) b[i] *= scaling_[i];  // D b
  rhsNorm_ = std::sqrt(SquaredNorm(b));
  const SystemOperator scaled(A, threadCount_, &scaling_, &work_);
  loop(scaled, b, x);
  estimation_ = residualNorm_ / rhsNorm_;  // of the scaled system
  for (std::size_t i = 0; i < n; ++i) x[i] *= scaling_[i];
  for (std::size_t i = 0; i < n; ++i) b[i] /= scaling_[i];
  ComplexVector t(n);
  SystemOperator(A, threadCount_).Residual(b, x, t);
  residualNorm_ = std::sqrt(SquaredNorm(t));
  rhsNorm_ = std::sqrt(SquaredNorm(b));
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
  ComplexVector r(n), p, t(n);
  op.Residual(b, x, r);  // r := b - A x
  p = r;
  Complex rho = Dot(r, r);
  do {
    op.Apply(p, t);                        // t := A p
    const Complex alpha = rho / Dot(t, p);
    Axpy(alpha, p, x);                     // x := x + alpha p
    Axpy(-alpha, t, r);                    // r := r - alpha t
    const Complex beta = Dot(r, r) / rho;
    Xpay(r, beta, p);                      // p := r + beta p
    rho = beta * rho;
    residualNorm_ = std::sqrt(SquaredNorm(r));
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
  ComplexVector r(n), w(n), p(n), q(n);
  op.Residual(b, x, r);                  // r := b - A x
  op.ApplyConjugate(r, w);               // w := conj(A) r
  ScaleInto(1.0 / SquaredNorm(w), w, p);  // p := w / |w|^2
  do {
    op.Apply(p, q);                     // q := A p
    const double s = 1.0 / SquaredNorm(q);
    AxpyReal(s, p, x);                  // x := x + s p
    AxpyReal(-s, q, r);                 // r := r - s q
    op.ApplyConjugate(r, w);            // w := conj(A) r
    AxpyReal(1.0 / SquaredNorm(w), w, p);  // p := p + w / |w|^2
    residualNorm_ = std::sqrt(SquaredNorm(r));
    if (CountIteration()) PrintProgress(x, op);
  } while (KeepIterating(threshold));
}

// ---------------------------------------------------------------------------
// Quasi-minimal residual

void QMRComplexSolver::Iterate(const SystemOperator& op, ComplexVector& b, ComplexVector& x) {
  const double threshold = tolerance_ * rhsNorm_;
  const std::size_t n = b.size();
  ComplexVector v(n), p(n, Complex(0.0, 0.0)), d(n, Complex(0.0, 0.0)), t(n);
  op.Residual(b, x, v);  // v := b - A x
  double rho = std::sqrt(SquaredNorm(v));
  ScaleInPlace(1.0 / rho, v);  // v := r / rho
  double gammaPrev = 1.0, thetaPrev = 1.0;
  Complex epsilon(1.0, 0.0), eta(-1.0, 0.0);
  residualNorm_ = rho;
  for (;;) {
    const Complex delta = Dot(v, v);
    Xpay(v, -(rho * delta / epsilon), p);  // p := v - (rho delta / epsilon) p
    op.Apply(p, t);                         // t := A p
    epsilon = Dot(p, t);
    const Complex beta = epsilon / delta;
    Xpay(t, -beta, v);                      // v := t - beta v
    const double rhoNext = std::sqrt(SquaredNorm(v));
    const double theta = rhoNext / (std::abs(beta) * gammaPrev);
    const double gamma = 1.0 / std::sqrt(1.0 + theta * theta);
    eta = -eta * rho * gamma * gamma / (beta * gammaPrev * gammaPrev);
    const double tg = thetaPrev * gamma;
    LinearCombination(eta, p, tg * tg, d);  // d := eta p + (theta_prev gamma)^2 d
    AddVector(d, x);                        // x := x + d
    ScaleInPlace(1.0 / rhoNext, v);
    const bool progress = CountIteration();
    // Running bound of the quasi-minimal residual.
    residualNorm_ *= std::sqrt(1.0 + 1.0 / iterations_) * theta * gamma;
    if (progress) {
      // Restart the bound from the true residual at every progress line.
      op.Residual(b, x, t);
      residualNorm_ = std::sqrt(SquaredNorm(t));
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
