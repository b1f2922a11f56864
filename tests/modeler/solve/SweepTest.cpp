/*
 * Checks what the modeler prints, writes and clears when a frequency step of a sweep ends. The
 * tests put port sums and integrals into the modeler through Access, run the step's end with Run,
 * and compare the captured text. Output files are read after CommitPartialFiles. The order inside
 * a step matters: frequency first, then the solve or its mark, then the sums, then the end of the
 * step. State carried from one step to the next in the same modeler is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <cstdio>
#include <string>

#include "tests/modeler/SolveTestSupport.h"
#include "core/OutputFiles.h"

using namespace Morvek;

namespace {

typedef std::complex<double> Complex;
const double kTwoPi = 6.283185307179586;

// Two nodes carry three equations each, which gives the size 6 that the tests expect of the matrix
// and the right-hand side.
struct SweepStep : ModelerSolveFixture, ::testing::Test {
    SweepStep()
    {
        ForgetPartialFiles();
        // Tests share the working directory, so both the finished and the partial form of each
        // file must go first. A leftover would break the checks that a file does not exist.
        for (const char* name : {"S11.dat", "S12.dat", "S13.dat", "V1.dat", "Surf4.dat"}) {
            std::remove(name);
            std::remove(PartialName(name).c_str());
        }
        Node(1, 0.0, 0.0, 0.0);
        Node(2, 1.0, 0.0, 0.0);
        // Numbering comes after the nodes, since the equations belong to them.
        modeler.NumberEquations();
    }

    // Projection P and mode norm N of one port, as after a solve of the
    // step.
    void Port(double port, Complex projection, Complex norm)
    {
        // Sums alone are no result: a step without an excited solve is reported as failed. The
        // mark lets the seeded port pass that check.
        Access::MarkExcitedSolve(modeler);
        Access::ProjectionSums(modeler)[port] = projection;
        Access::ModeNormSums(modeler)[port] = norm;
    }

    // Volume region 1 of size 2 with E = 1 in every entry.
    void VolumeRegion1()
    {
        // The map key is the region number that shows up in "Volume [1]" and in V1.dat. All
        // entries are finite, so the region passes the finiteness check unless a test changes one.
        Access::VolumeE(modeler)[1.0] = Vector<Complex>(5, Complex(1.0, 0.0));
        Access::VolumeH(modeler)[1.0] = Vector<Complex>(5, Complex(0.0, 0.0));
        Access::VolumeJ(modeler)[1.0] = Vector<Complex>(6, Complex(0.0, 0.0));
        Access::Volumes(modeler)[1.0] = 2.0;
    }

    // Takes a member pointer so that the two step ends and Project go through the same capture.
    // GoogleTest allows one stdout capture at a time, so a caller must not have one open.
    std::string Run(void (Modeler::*step)())
    {
        testing::internal::CaptureStdout();
        (modeler.*step)();
        return testing::internal::GetCapturedStdout();
    }
};

// A file equal to this text has a header and no rows, which is how a failed first step is
// recognized.
const char* const kS11Header = "# Graf: \"S11\"\n#\n# X: \"Freq (Hz)\" Y: \"S11(dB)\"   |Sij|   phase(rad)\n";

}  // namespace

TEST_F(SweepStep, FirstStepReportsWritesHeadersAndRowsAndResetsTheSystem)
{
    // The modeler takes an angular frequency: 2 pi is reported as 1 Hz.
    modeler.SetFrequency(kTwoPi);
    // Port 0 with P = 2N reflects S = 2 - 1 = 1; port 2 with P = 2N gives 2.
    Port(2.0, Complex(0.0, 4.0), Complex(0.0, 2.0));
    // Port 0 is seeded after port 2 but must be printed before it. Its quotient is (3 - i) / (1.5
    // - 0.5i) = 2, and the port that excites the model subtracts 1.
    Port(0.0, Complex(3.0, -1.0), Complex(1.5, -0.5));
    // A marker value, to show later that a right-hand side of the right size is left untouched.
    Access::RightHandSide(modeler)[3] = Complex(7.0, 7.0);
    Access::SystemMatrix(modeler).Release();

    // The decibel values are 20 log10 |S|: 0 for |S| = 1 and 6.0206 for |S| = 2. The energy is the
    // sum of |S|^2, here 1 + 4 = 5.
    EXPECT_EQ(Run(&Modeler::EndFirstSweepStep),
              "Frequency : 1\n"
              "Reflection  (0): (0 dB) 1  0\n"
              "Transmision (2): (6.0206 dB) 2  0\n"
              "Energy: 5\n"
              "\n"
              "Writing Sij in files...\n"
              "Done.\n"
              "\n"
              "Building linear system...\n");
    CommitPartialFiles();
    EXPECT_EQ(ReadFile("S11.dat"), std::string(kS11Header) +
                                       "1.000000e+00    0.000000e+00    1.000000e+00    "
                                       "0.000000e+00\n");
    // The second digit of the file name is the port number plus one, so port 2 writes S13.dat.
    // Port 1 had no sums, hence no S12.dat below.
    EXPECT_EQ(ReadFile("S13.dat"),
              "# Graf: \"S13\"\n#\n# X: \"Freq (Hz)\" Y: \"S13(dB)\"   |Sij|   phase(rad)\n"
              "1.000000e+00    6.020600e+00    2.000000e+00    0.000000e+00\n");
    EXPECT_FALSE(FileExists("S12.dat"));

    EXPECT_TRUE(Access::ProjectionSums(modeler).empty());
    EXPECT_TRUE(Access::ModeNormSums(modeler).empty());
    EXPECT_TRUE(Access::Parameters(modeler).empty());
    // b keeps its size and entries, A gets its rows back.
    ASSERT_EQ(Access::RightHandSide(modeler).size(), 6u);
    EXPECT_EQ(Access::RightHandSide(modeler)[3], Complex(7.0, 7.0));
    EXPECT_EQ(Access::SystemMatrix(modeler).Size(), 6u);

    // A later step appends a row without a header, from its own sums only.
    modeler.SetFrequency(2.0 * kTwoPi);
    // S = 1/2 - 1 = -0.5, so the magnitude is 0.5, the phase pi and the energy 0.25. A line for
    // port 2 here would mean that sums of the first step had survived.
    Port(0.0, Complex(1.0, 0.0), Complex(2.0, 0.0));
    EXPECT_EQ(Run(&Modeler::EndSweepStep),
              "Frequency : 2\n"
              "Reflection  (0): (-6.0206 dB) 0.5  3.14159\n"
              "Energy: 0.25\n"
              "\n"
              "Writing Sij in files...\n"
              "Done.\n"
              "\n"
              "Building linear system...\n");
    CommitPartialFiles();
    EXPECT_EQ(ReadFile("S11.dat"), std::string(kS11Header) +
                                       "1.000000e+00    0.000000e+00    1.000000e+00    "
                                       "0.000000e+00\n"
                                       "2.000000e+00    -6.020600e+00    5.000000e-01    "
                                       "3.141593e+00\n");
}

TEST_F(SweepStep, WithoutSumsOnlyTheBuildLineAndSolvedSystemIsResized)
{
    // An empty right-hand side is the other case of the reset: it is filled with six zeros,
    // whereas one that already has six entries keeps them.
    Access::RightHandSide(modeler).clear();
    Access::SystemMatrix(modeler).Release();
    EXPECT_EQ(Run(&Modeler::EndFirstSweepStep), "Building linear system...\n");
    EXPECT_EQ(Access::RightHandSide(modeler), Vector<Complex>(6, Complex(0.0, 0.0)));
    EXPECT_EQ(Access::SystemMatrix(modeler).Size(), 6u);
    EXPECT_EQ(Run(&Modeler::EndSweepStep), "Building linear system...\n");
}

// Port sums of a step that solved nothing, or whose solve had nothing to
// solve, are no results; nor is a parameter or an integral that is not
// finite.
TEST_F(SweepStep, StepsWhoseSumsAreNoResultsFail)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Each case describes one step: how many solves it had, whether they were excited, the sums of
    // port 1, and whether the volume integral is spoiled. In the overflow case both sums are
    // finite, but 1e300 / 1e-300 = 1e600 exceeds the range of double, so the quotient itself must
    // be checked.
    struct Case {
        const char* name;
        int solves;
        bool excited;
        Complex projection, norm;
        bool nanIntegral;
        const char* reason;
    } cases[] = {
        {"nothing solved", 0, false, Complex(1.0, 0.0), Complex(1.0, 0.0), false,
         "nothing was solved: the port parameters need a Field.Solve(System); statement before "
         "the port projections"},
        {"nothing excited", 1, false, Complex(0.0, 0.0), Complex(1.0, 0.0), false,
         "nothing excites the model: the right-hand side of the solve is zero (no RWP or COP face "
         "of port 0, and no JE source)"},
        {"zero mode norm", 1, true, Complex(1.0, 0.0), Complex(0.0, 0.0), false,
         "port 1 has a zero mode norm: the port's triangles and its corners disagree (its mode "
         "vanishes on its projection faces)"},
        {"zero projection", 1, true, Complex(0.0, 0.0), Complex(1.0, 0.0), false,
         "port 1: the projection of the field is zero: no solved field reaches its projection "
         "faces"},
        {"infinite projection", 1, true, Complex(inf, 0.0), Complex(1.0, 0.0), false,
         "port 1: the projection of the field is not finite"},
        {"parameter overflows", 1, true, Complex(1e300, 0.0), Complex(1e-300, 0.0), false,
         "port 1: the parameter is not finite"},
        {"nan integral", 1, true, Complex(1.0, 0.0), Complex(1.0, 0.0), true,
         "the volume integral of J over region 1 is not finite"},
    };
    double hertz = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frequency rises by 1 Hz per case and each case adds one failure, so the same counter
        // gives both the expected frequency and the expected number of failed solves.
        modeler.SetFrequency(kTwoPi * ++hertz);
        Access::ProjectionSums(modeler)[1.0] = c.projection;
        Access::ModeNormSums(modeler)[1.0] = c.norm;
        VolumeRegion1();
        // Must follow VolumeRegion1, which overwrites the whole vector. The port is valid in this
        // case, so the integral is the sole cause of the failure.
        if (c.nanIntegral)
            Access::VolumeJ(modeler)[1.0][2] = Complex(std::nan(""), 0.0);
        // The sums are set above without Port, because its mark of an excited solve would
        // contradict the first two cases. This call sets the solve count and the excitation
        // exactly as the case asks.
        Access::SetStepSolves(modeler, c.solves, c.excited);
        const std::string out = Run(&Modeler::EndSweepStep);
        // No part of a report may appear, even when the port is good and only an integral is bad:
        // the checks have to run before the first line is printed.
        EXPECT_EQ(out.find("Reflection"), std::string::npos) << out;
        EXPECT_EQ(out.find("Transmision"), std::string::npos) << out;
        EXPECT_EQ(out.find("Writing"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("No results at this frequency: ") + c.reason + ".\n"),
                  std::string::npos)
            << out;
        // Stops the test if nothing was recorded, since back() on an empty vector is undefined.
        ASSERT_EQ(modeler.GetFailedSolves().size(), static_cast<std::size_t>(hertz));
        EXPECT_EQ(modeler.GetFailedSolves().back().hertz, hertz);
        EXPECT_EQ(modeler.GetFailedSolves().back().reason, c.reason);
        // Nothing of the step is kept for the next one.
        EXPECT_TRUE(Access::Parameters(modeler).empty());
        EXPECT_TRUE(Access::ProjectionSums(modeler).empty());
        EXPECT_TRUE(Access::ModeNormSums(modeler).empty());
    }
}

TEST_F(SweepStep, ReportsComeInPortVolumeSurfaceOrderAndMapsAreEmptied)
{
    modeler.SetFrequency(kTwoPi);
    // Port 1 does not excite the model, so S = 1/1 with nothing subtracted, and the energy is 1.
    Port(1.0, Complex(1.0, 0.0), Complex(1.0, 0.0));
    VolumeRegion1();
    Access::SurfaceE(modeler)[4.0] = Vector<Complex>(5, Complex(0.0, 0.0));
    Access::SurfaceH(modeler)[4.0] = Vector<Complex>(5, Complex(0.0, 0.0));
    Access::SurfaceJ(modeler)[4.0] = Vector<Complex>(5, Complex(0.0, 0.0));
    Access::Areas(modeler)[4.0] = 3.0;

    const std::string out = Run(&Modeler::EndFirstSweepStep);
    const std::size_t energy = out.find("Energy: 1\n\nWriting Sij in files...\nDone.\n\n");
    const std::size_t volume = out.find("Volume [1]: 2 m^3\n");
    const std::size_t writingV = out.find("Writing Vi in files...\nDone.\n\n");
    const std::size_t surface = out.find("Surface [4]: 3 m^2\n");
    const std::size_t writingS = out.find("Writing SurfIntegrals in files...\nDone.\n\n");
    const std::size_t build = out.find("Building linear system...\n");
    // A missing text yields npos, the largest size_t, so a gap in the middle fails the comparison
    // with its successor. A missing last text would pass as the largest position, so it needs its
    // own check.
    ASSERT_NE(energy, std::string::npos);
    ASSERT_NE(build, std::string::npos);
    EXPECT_LT(energy, volume);
    EXPECT_LT(volume, writingV);
    EXPECT_LT(writingV, surface);
    EXPECT_LT(surface, writingS);
    EXPECT_LT(writingS, build);
    // The build line ends the output: nothing may follow it.
    EXPECT_EQ(build + std::string("Building linear system...\n").size(), out.size());
    CommitPartialFiles();
    EXPECT_TRUE(FileExists("S12.dat"));
    EXPECT_TRUE(FileExists("V1.dat"));
    EXPECT_TRUE(FileExists("Surf4.dat"));

    EXPECT_TRUE(Access::VolumeE(modeler).empty());
    EXPECT_TRUE(Access::VolumeH(modeler).empty());
    EXPECT_TRUE(Access::VolumeJ(modeler).empty());
    EXPECT_TRUE(Access::Volumes(modeler).empty());
    EXPECT_TRUE(Access::SurfaceE(modeler).empty());
    EXPECT_TRUE(Access::Areas(modeler).empty());
}

TEST_F(SweepStep, ProjectPrintsWithoutFilesAndKeepsParametersAndIntegrals)
{
    modeler.SetFrequency(kTwoPi);
    // S = 1.2/2 - 1 = -0.4, which gives 20 log10 0.4 = -7.9588 dB and the phase pi.
    Port(0.0, Complex(1.2, 0.0), Complex(2.0, 0.0));
    VolumeRegion1();

    const std::string first = Run(&Modeler::Project);
    EXPECT_EQ(first.find("Frequency : 1\nReflection  (0): (-7.9588 dB) 0.4  3.14159\n"), 0u)
        << first;
    EXPECT_NE(first.find("Volume [1]: 2 m^3\n"), std::string::npos);
    EXPECT_EQ(first.find("Writing"), std::string::npos);
    EXPECT_FALSE(FileExists("S11.dat"));
    EXPECT_FALSE(FileExists("S11.dat.partial"));
    EXPECT_FALSE(FileExists("V1.dat"));
    // Unlike the end of a step, Project keeps the computed parameter although it has used up the
    // sums.
    EXPECT_EQ(Access::Parameters(modeler).size(), 1u);

    // The port sums are spent; the integrals are reported again.
    const std::string second = Run(&Modeler::Project);
    EXPECT_EQ(second.find("Frequency : 1\nReflection"), std::string::npos);
    // With no port sums left, the output starts directly with the integral report.
    EXPECT_EQ(second.find("------"), 0u);
    EXPECT_EQ(Access::VolumeE(modeler).size(), 1u);

    // "Project" as an option word runs the same reports.
    testing::internal::CaptureStdout();
    modeler.SetOption("Project");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), second);
}

// An integral or a projection gathered before the step's first solve took
// the field of the previous step: the step fails, naming the order; one
// gathered after the solve reports.
TEST_F(SweepStep, ResultsGatheredBeforeTheSolveFailTheStep)
{
    // Solves a diagonal system with nonzero entries and a nonzero right-hand side, so that the
    // step counts as solved and excited. The solver's own output is captured and dropped to keep
    // it out of the compared text.
    const auto solve = [this] {
        CSRMatrix<Complex>& a = Access::SystemMatrix(modeler);
        for (int k = 0; k < 6; ++k) {
            a.At(k, k) = Complex(k + 1.0, 0.5);
            Access::RightHandSide(modeler)[k] = Complex(1.0, 0.0);
        }
        testing::internal::CaptureStdout();
        modeler.CreateLinearSolver("Diagonal", "Quasi_Minimal_Residual", 100, 100, 1e-12);
        modeler.Solve();
        testing::internal::GetCapturedStdout();
    };
    const std::string reason = "the PVIE statements come before the Field.Solve(System); statement: "
                               "the port projections and integrals of a step must follow its solve";
    modeler.SetFrequency(kTwoPi);
    // Notes the statement before the solve, which is the wrong order. The integral put in next is
    // finite, so the order alone makes the step fail.
    Access::NoteResultGathered(modeler, "PVIE");
    VolumeRegion1();
    solve();
    const std::string first = Run(&Modeler::EndFirstSweepStep);
    EXPECT_NE(first.find("No results at this frequency: " + reason + ".\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("Volume [1]"), std::string::npos) << first;
    ASSERT_EQ(modeler.GetFailedSolves().size(), 1u);
    EXPECT_EQ(modeler.GetFailedSolves()[0].hertz, 1.0);
    EXPECT_EQ(modeler.GetFailedSolves()[0].reason, reason);

    modeler.SetFrequency(2.0 * kTwoPi);
    // The same calls with the solve first. The volume is now reported and the failure count stays
    // at 1, so the note from the first step has not carried over.
    solve();
    Access::NoteResultGathered(modeler, "PVIE");
    VolumeRegion1();
    const std::string second = Run(&Modeler::EndSweepStep);
    EXPECT_NE(second.find("Volume [1]: 2 m^3\n"), std::string::npos) << second;
    EXPECT_EQ(modeler.GetFailedSolves().size(), 1u);
}

TEST_F(SweepStep, StepWhoseSolveFailedReportsNothingAndWritesOnlyHeaders)
{
    // One iteration cannot solve a diagonal system of six different entries.
    CSRMatrix<Complex>& a = Access::SystemMatrix(modeler);
    for (int k = 0; k < 6; ++k) {
        a.At(k, k) = Complex(k + 1.0, 0.5);
        Access::RightHandSide(modeler)[k] = Complex(1.0, 0.0);
    }
    modeler.SetFrequency(kTwoPi);
    testing::internal::CaptureStdout();
    // Without a preconditioner, and with the iterations limited to 1, the six distinct diagonal
    // entries keep the residual above the tolerance of 1e-13.
    modeler.CreateLinearSolver("None", "Quasi_Minimal_Residual", 1, 1, 1e-13);
    modeler.Solve();
    const std::string solve = testing::internal::GetCapturedStdout();
    ASSERT_NE(solve.find("NO CONVERGENCE"), std::string::npos);
    // The failure is recorded by Solve itself. Project and the step's end repeat its reason
    // without adding an entry, as the final count of 1 shows.
    ASSERT_EQ(modeler.GetFailedSolves().size(), 1u);
    EXPECT_EQ(modeler.GetFailedSolves()[0].hertz, 1.0);
    EXPECT_EQ(modeler.GetFailedSolves()[0].reason, "no convergence");

    // "Project" reports nothing of the failed solve and empties its sums.
    Port(0.0, Complex(3.0, -1.0), Complex(1.5, -0.5));
    // The seeded sums would give a valid reflection of 1, so it is the failed solve that
    // suppresses the report.
    EXPECT_EQ(Run(&Modeler::Project),
              "Frequency : 1\n"
              "No results at this frequency: the solve failed (no convergence).\n"
              "\n");
    EXPECT_TRUE(Access::ProjectionSums(modeler).empty());

    // Project has emptied the sums, so they are seeded again to show that the end of the step
    // discards them too.
    Port(0.0, Complex(3.0, -1.0), Complex(1.5, -0.5));
    VolumeRegion1();
    EXPECT_EQ(Run(&Modeler::EndFirstSweepStep),
              "Frequency : 1\n"
              "No results at this frequency: the solve failed (no convergence).\n"
              "\n"
              "Building linear system...\n");
    EXPECT_TRUE(Access::Parameters(modeler).empty());
    EXPECT_TRUE(Access::VolumeE(modeler).empty());
    CommitPartialFiles();
    // The header is written even though the step has no results, because later steps append rows
    // without one.
    EXPECT_EQ(ReadFile("S11.dat"), kS11Header);
    // A row starts with its frequency, so this text after a newline would be a row of the failed 1
    // Hz step.
    EXPECT_EQ(ReadFile("V1.dat").find("\n1.000000e+00"), std::string::npos);

    // The next step, whose solve did not fail, reports and appends its rows.
    modeler.SetFrequency(2.0 * kTwoPi);
    Port(0.0, Complex(1.0, 0.0), Complex(2.0, 0.0));
    VolumeRegion1();
    const std::string out = Run(&Modeler::EndSweepStep);
    EXPECT_NE(out.find("Reflection  (0): (-6.0206 dB) 0.5  3.14159\n"), std::string::npos);
    EXPECT_NE(out.find("Writing Vi in files..."), std::string::npos);
    CommitPartialFiles();
    EXPECT_EQ(ReadFile("S11.dat"), std::string(kS11Header) +
                                       "2.000000e+00    -6.020600e+00    5.000000e-01    "
                                       "3.141593e+00\n");
    EXPECT_NE(ReadFile("V1.dat").find("\n2.000000e+00"), std::string::npos);
    EXPECT_EQ(modeler.GetFailedSolves().size(), 1u);
}
