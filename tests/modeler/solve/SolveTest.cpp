/*
 * Checks how the modeler chooses a linear solver and what Solve does with the system, the solution
 * vector and the nodal fields. SolverChoice looks at the choice by name and its time report, while
 * SolveCommand builds a small diagonal system with a known solution and runs Solve with internal
 * and external solvers. CreateLinearSolver must come before Solve, and files that the external
 * solver needs must exist before they are read. Solve releases the matrix and right-hand side, so
 * a test that solves a new system has to fill them again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/modeler/SolveTestSupport.h"
#include "solvers/ComplexSolver.h"

using namespace Morvek;

namespace {

typedef std::complex<double> Complex;

struct SolverChoice : ModelerSolveFixture, ::testing::Test {
    // Creates a solver with fixed settings, so that only the name varies between cases. The output
    // is captured and dropped because creating a solver prints the building time.
    void Choose(const char* name)
    {
        testing::internal::CaptureStdout();
        modeler.CreateLinearSolver("None", name, 100, 10, 1e-10);
        testing::internal::GetCapturedStdout();
    }
};

}  // namespace

// The name must match exactly: a lower-case spelling, a shortened name, a trailing space or an
// empty text all select QMR without an error.
TEST_F(SolverChoice, SolverByNameAndQmrForAnyOtherText)
{
    struct Case {
        const char* name;
        const char* kind;
    };
    const Case cases[] = {
        {"Bi_Conjugate_Gradient", "BiCG"},   {"Quasi_Minimal_Residual", "QMR"},
        {"Conjugate_Gradient", "CG"},        {"", "QMR"},
        {"conjugate_gradient", "QMR"},       {"Bi_Conjugate", "QMR"},
        {"Conjugate_Gradient ", "QMR"},
    };
    for (const Case& c : cases) {
        Choose(c.name);
        const boost::shared_ptr<ComplexSolver>& solver = Access::Solver(modeler);
        ASSERT_TRUE(solver) << c.name;
        // The dynamic type is the only sign of which solver was created. A class outside these
        // three gives "other", which matches no case and fails with a readable message.
        const std::string kind = dynamic_cast<BiCGComplexSolver*>(solver.get())  ? "BiCG"
                                 : dynamic_cast<QMRComplexSolver*>(solver.get()) ? "QMR"
                                 : dynamic_cast<CGComplexSolver*>(solver.get())  ? "CG"
                                                                                 : "other";
        EXPECT_EQ(kind, c.kind) << "solver type '" << c.name << "'";
        EXPECT_FALSE(Access::UseExternalSolver(modeler));
    }
}

// The command comes from a file named after the problem with the ending -4.dat. Line breaks and
// repeated spaces separate words, and each word is followed by one space, so the command ends with
// a space.
TEST_F(SolverChoice, ExternalSolverReadsItsCommandAndKeepsTheOldSolver)
{
    modeler.SetProblemName("tube");
    WriteFile("tube-4.dat", "my_solver   --in Matrix_A_int.bin\n  -q\n");
    Choose("Conjugate_Gradient");
    // This copy of the pointer keeps the old solver alive, so a solver created later cannot get
    // the same address and the inequality at the end is meaningful.
    const boost::shared_ptr<ComplexSolver> before = Access::Solver(modeler);
    Choose("External_solver");
    EXPECT_TRUE(Access::UseExternalSolver(modeler));
    EXPECT_EQ(Access::ExternalSolverCommand(modeler), "my_solver --in Matrix_A_int.bin -q ");
    EXPECT_EQ(Access::Solver(modeler), before);

    // A later choice clears the external flag and its command.
    Choose("Bi_Conjugate_Gradient");
    EXPECT_FALSE(Access::UseExternalSolver(modeler));
    EXPECT_EQ(Access::ExternalSolverCommand(modeler), "");
    EXPECT_NE(Access::Solver(modeler), before);
}

TEST_F(SolverChoice, ReportsTheSecondsSinceTheBuildStartThenAnEmptyLine)
{
    // Without a build start the time runs from the modeler's creation.
    testing::internal::CaptureStdout();
    modeler.CreateLinearSolver("Diagonal", "Quasi_Minimal_Residual", 10, 1, 1e-6);
    const std::string early = testing::internal::GetCapturedStdout();
    const auto report = [](int seconds) {
        return "Building finished in " + std::to_string(seconds) + " seconds.\n\n";
    };
    // The clock may pass a full second during the test, so a few values are accepted. Comparing
    // the whole text also shows that nothing else is printed.
    EXPECT_TRUE(early == report(0) || early == report(1) || early == report(2)) << early;

    // A start seven seconds in the past gives 7, or 8 when a full second passes between setting it
    // and reading the clock.
    Access::BuildStartTime(modeler) = static_cast<std::int64_t>(std::time(nullptr)) - 7;
    testing::internal::CaptureStdout();
    modeler.CreateLinearSolver("Diagonal", "Quasi_Minimal_Residual", 10, 1, 1e-6);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out == report(7) || out == report(8)) << out;
}

namespace {

// Three nodes with the y component of node 2 fixed: eight equations. The
// system is diagonal, A_kk = (k + 1)(2 + j), so the solution is known.
struct SolveCommand : ModelerSolveFixture, ::testing::Test {
    SolveCommand()
    {
        Node(1, 0.0, 0.0, 0.0);
        Node(2, 1.0, 0.0, 0.0);
        Node(3, 0.0, 1.0, 0.0);
        // Nodes are numbered from 1 but indexed from 0, so index 1 is node 2. The dof must be
        // fixed before the equations are numbered, which leaves 9 - 1 = 8 free ones.
        model->GetNode(1)->GetDofY()->Fix();
        modeler.NumberEquations();
        CSRMatrix<Complex>& a = Access::SystemMatrix(modeler);
        a.Resize(static_cast<unsigned>(modeler.GetFreeEquationCount()));
        Vector<Complex>& b = Access::RightHandSide(modeler);
        for (int k = 0; k < 8; ++k) {
            a.At(k, k) = Complex(2.0, 1.0) * double(k + 1);
            // The right-hand side is the matrix entry times the known solution. For k = 1 that is
            // (4 + 2j)(2 - 0.5j) = 9 + 2j.
            b[k] = a.GetValue(k, k) * Expected(k);
        }
        // Old values that the solve must replace, also at the fixed dof.
        for (int id = 1; id <= 3; ++id)
            SetField(id, Complex(9.0, 9.0), Complex(9.0, 9.0), Complex(9.0, 9.0));
    }

    // Each equation has its own value, for example 1 for equation 0 and 4 - 1.5j for equation 3,
    // so a solution copied to the wrong dof is noticed.
    static Complex Expected(int equation) { return Complex(equation + 1.0, -0.5 * equation); }

    // Compares each free dof with the solution at its equation number and requires exact zero at
    // fixed ones. A tolerance of 0 demands exact equality everywhere.
    void CheckNodalFieldIsTheSolution(double tolerance)
    {
        for (const boost::shared_ptr<Dof>& dof : modeler.GetDofSet()) {
            // The dof carries only the key of its variable, so the key is turned back into the
            // variable; a key that is neither cEx nor cEy is taken as cEz.
            const Variable<Complex>& variable = dof->GetVariableKey() == cEx.Key()   ? cEx
                                                : dof->GetVariableKey() == cEy.Key() ? cEy
                                                                                      : cEz;
            const Complex value = model->GetSolutionStepValue(variable, dof);
            if (dof->IsFixed()) {
                EXPECT_EQ(value, Complex(0.0, 0.0)) << "fixed dof of node " << dof->GetId() + 1;
            } else {
                EXPECT_NEAR(std::abs(value - Expected(dof->GetEquationId())), 0.0, tolerance)
                    << variable.Name() << " of node " << dof->GetId() + 1;
            }
        }
    }
};

}  // namespace

TEST_F(SolveCommand, InternalSolveResetsFieldsCopiesFreeDofsAndReleasesTheSystem)
{
    ASSERT_EQ(modeler.GetFreeEquationCount(), 8);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    modeler.CreateLinearSolver("Diagonal", "Conjugate_Gradient", 200, 50, 1e-13);
    modeler.Solve();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    // The first mention of solving must be this line. Both searches would also agree if neither
    // found anything, so its presence is checked separately below.
    EXPECT_EQ(out.find("Solving linear system...\n\n"), out.find("Solving"));
    // The size and the thread count are a diagnostic on standard error; the
    // transcript goes straight on to the solve.
    EXPECT_EQ(err, "Linear system: 8 equations, 1 thread.\n");
    EXPECT_NE(out.find(" seconds.\n\nSolving linear system...\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Solver finished.\n\n"), std::string::npos);

    CheckNodalFieldIsTheSolution(1e-9);
    // The matrix and the right-hand side are emptied after the solve, but the solution stays with
    // its 8 values, which the second solve below relies on.
    EXPECT_EQ(Access::SystemMatrix(modeler).Size(), 0u);
    EXPECT_TRUE(Access::RightHandSide(modeler).empty());
    ASSERT_EQ(Access::Solution(modeler).size(), 8u);

    // A second solve finds the empty system, keeps the solution and copies
    // it to the nodes again.
    SetField(1, Complex(5.0, 0.0), Complex(5.0, 0.0), Complex(5.0, 0.0));
    testing::internal::CaptureStdout();
    modeler.Solve();
    testing::internal::GetCapturedStdout();
    CheckNodalFieldIsTheSolution(1e-9);
}

TEST_F(SolveCommand, SolutionFileWrittenAfterTheSolveAndReadAsStartVector)
{
    // An old file is removed first, so that finding one afterwards proves that this solve wrote
    // it.
    std::remove("vector_Xo.dat");
    modeler.SetOption("FSWRIF");
    testing::internal::CaptureStdout();
    modeler.CreateLinearSolver("None", "Quasi_Minimal_Residual", 200, 50, 1e-13);
    modeler.Solve();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(FileExists("vector_Xo.dat"));

    // With the file read back the start vector already solves the rebuilt
    // system, so a single iteration suffices.
    modeler.SetOption("RFIG");
    modeler.SetOption("NWRIF");
    // The solution in memory is cleared, so a good start vector can only come from the file.
    Access::Solution(modeler).assign(8, Complex(0.0, 0.0));
    testing::internal::CaptureStdout();
    modeler.EndSweepStep();  // sizes A and b again
    // One iteration is allowed here. From a zero start, a diagonal matrix with eight different
    // entries would need more, so the check below fails if the file is not read.
    modeler.CreateLinearSolver("None", "Quasi_Minimal_Residual", 1, 1, 1e-13);
    testing::internal::GetCapturedStdout();
    CSRMatrix<Complex>& a = Access::SystemMatrix(modeler);
    ASSERT_EQ(a.Size(), 8u);
    for (int k = 0; k < 8; ++k) {
        a.At(k, k) = Complex(2.0, 1.0) * double(k + 1);
        Access::RightHandSide(modeler)[k] = a.GetValue(k, k) * Expected(k);
    }
    testing::internal::CaptureStdout();
    modeler.Solve();
    testing::internal::GetCapturedStdout();
    CheckNodalFieldIsTheSolution(1e-9);
}

TEST_F(SolveCommand, ExternalSolverResultComesBackToTheNodes)
{
    modeler.SetProblemName("ext");
    // The "external solver" writes the expected solution and reports success.
    std::string pairs;
    // Six decimals from to_string lose nothing here, because the real parts are whole numbers and
    // the imaginary parts are multiples of one half.
    for (int k = 0; k < 8; ++k)
        pairs += std::to_string(Expected(k).real()) + " " + std::to_string(Expected(k).imag()) + "\n";
    // The script plays the solver's side of the exchange: one line with real and imaginary part
    // per equation in Vector_x.dat, a 1 in IsSolved.dat for success, and a message in
    // info_solver.dat.
    WriteFile("fake_solver.sh", "printf '" + pairs + "' > Vector_x.dat\necho 1 > IsSolved.dat\n"
                                "echo solved ENDL > info_solver.dat\n");
    WriteFile("ext-4.dat", "sh fake_solver.sh\n");
    testing::internal::CaptureStdout();
    modeler.CreateLinearSolver("None", "External_solver", 1, 1, 1e-6);
    modeler.Solve();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("QUENVAR finish, solving with an external solver...\n\n"), std::string::npos);
    CheckNodalFieldIsTheSolution(1e-12);
    // The success flag is back at 0 after the solve, so it cannot be taken for the result of a
    // later run.
    EXPECT_EQ(ReadFile("IsSolved.dat"), "0\n");
    EXPECT_EQ(Access::SystemMatrix(modeler).Size(), 0u);
    EXPECT_TRUE(Access::RightHandSide(modeler).empty());
}

TEST_F(SolveCommand, FailedExternalSolveKeepsThePreviousSolution)
{
    modeler.SetProblemName("fail");
    // This command ends successfully but writes no files. Success is therefore judged by the flag
    // in IsSolved.dat, which stays 0, and not by the command alone.
    WriteFile("fail-4.dat", "sh -c true\n");
    WriteFile("IsSolved.dat", "0\n");
    Access::Solution(modeler).assign(8, Complex(0.0, 0.0));
    for (int k = 0; k < 8; ++k)
        Access::Solution(modeler)[k] = Expected(k);
    testing::internal::CaptureStdout();
    modeler.CreateLinearSolver("None", "External_solver", 1, 1, 1e-6);
    modeler.Solve();
    testing::internal::GetCapturedStdout();
    // The kept solution is still copied to the nodes, replacing the old 9 + 9j values. No
    // arithmetic touches it, so it must match exactly.
    CheckNodalFieldIsTheSolution(0.0);
}

// The fixture fills the system but creates no solver, so Solve must throw.
TEST_F(SolveCommand, SolveWithoutAChosenSolverIsRefused)
{
    EXPECT_THROW(modeler.Solve(), std::logic_error);
}
