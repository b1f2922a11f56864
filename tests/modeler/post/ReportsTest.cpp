/*
 * Checks the printed reports and the graph files for S-parameters and for volume and surface field
 * integrals, by comparing captured output and file contents with expected text. The writers put
 * headers and rows under a partial name, and a graph file gets its final name only at
 * CommitPartialFiles, so a test reads the final file after that call. The tests share the working
 * directory and the record of partial files, so each test that writes graph files calls
 * ForgetPartialFiles before its first write. The maps passed in decide which blocks and files
 * appear, and their keys become the labels and file names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/OutputFiles.h"
#include "modeler/post/Reports.h"
#include "tests/modeler/SolveTestSupport.h"

using namespace Morvek;
using Complex = std::complex<double>;

namespace {

// The report functions take an angular frequency and print hertz, so the tests pass kTwoPi times
// the value they expect to read.
const double kTwoPi = 6.283185307179586;

}  // namespace

// Port 0 is the reflection and other ports are transmissions. The decibel value is 20 log10 of the
// modulus: 0.6 gives -4.43697 and 0.8 gives -1.9382. The energy is the sum of the squared moduli,
// here 0.36 + 0.64 = 1.
TEST(SParameterReport, PrintsFrequencyPortsAndEnergy)
{
    PortValueMap s{{0.0, Complex(0.6, 0.0)}, {1.0, Complex(0.0, 0.8)}};
    testing::internal::CaptureStdout();
    PrintSParameters(s, kTwoPi * 500000.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Frequency : 500000\n"
              "Reflection  (0): (-4.43697 dB) 0.6  0\n"
              "Transmision (1): (-1.9382 dB) 0.8  1.5708\n"
              "Energy: 1\n"
              "\n");
}

// Only port 0 counts as the reflection, so -1 and 0.5 both print as transmissions. A zero value
// has the logarithm minus infinity, and a single NaN makes the whole energy NaN.
TEST(SParameterReport, NonWholeAndNegativePortsZeroAndNaNValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PortValueMap s{{-1.0, Complex(0.0, 0.0)}, {0.5, Complex(nan, nan)}};
    testing::internal::CaptureStdout();
    PrintSParameters(s, kTwoPi);
    const std::string out = testing::internal::GetCapturedStdout();
    // The expected text goes through the same stream formatting and the same math calls, because
    // the sign with which a NaN prints can differ between platforms.
    std::ostringstream expected;
    expected << "Frequency : 1\n"
             << "Transmision (-1): (" << -std::numeric_limits<double>::infinity() << " dB) 0  0\n"
             << "Transmision (0.5): (" << std::log10(std::abs(Complex(nan, nan))) * 20.0
             << " dB) " << std::abs(Complex(nan, nan)) << "  " << std::atan2(nan, nan) << "\n"
             << "Energy: " << nan << "\n\n";
    EXPECT_EQ(out, expected.str());

    ForgetPartialFiles();
    testing::internal::CaptureStdout();
    WriteSParameterHeaders(s);
    WriteSParameterRows(s, kTwoPi);
    testing::internal::GetCapturedStdout();
    // Before the commit the rows exist only under the partial name. The file number is the port
    // plus one, so port -1 gives S10.dat and port 0.5 gives S11.5.dat.
    EXPECT_FALSE(FileExists("S10.dat"));
    CommitPartialFiles();
    EXPECT_FALSE(FileExists("S10.dat.partial"));
    EXPECT_TRUE(FileExists("S10.dat"));
    EXPECT_TRUE(FileExists("S11.5.dat"));
    EXPECT_EQ(ReadFile("S10.dat"),
              "# Graf: \"S10\"\n#\n# X: \"Freq (Hz)\" Y: \"S10(dB)\"   |Sij|   phase(rad)\n" +
                  std::string("1.000000e+00    -inf    0.000000e+00    0.000000e+00\n"));
}

// Two sweeps of two ports give one header and two rows in each file. Port 0 goes to S11.dat and
// port 1 to S12.dat.
TEST(SParameterReport, HeadersOnceThenOneRowPerFrequency)
{
    ForgetPartialFiles();
    std::remove("S11.dat");
    std::remove("S12.dat");
    PortValueMap s{{0.0, Complex(0.5, 0.0)}, {1.0, Complex(0.0, -0.25)}};
    testing::internal::CaptureStdout();
    WriteSParameterHeaders(s);
    WriteSParameterRows(s, kTwoPi * 2.0);
    // Negative real values test the phase: -0.1 has modulus 0.1, so -20 dB, and phase pi. The
    // value 1 at the other port gives 0 dB and phase 0.
    s[0.0] = Complex(-0.1, 0.0);
    s[1.0] = Complex(1.0, 0.0);
    WriteSParameterRows(s, kTwoPi * 3.0);
    // The two messages come from the two calls that write rows; writing the headers prints
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Writing Sij in files...\nDone.\n\nWriting Sij in files...\nDone.\n\n");
    CommitPartialFiles();

    const std::string header11 =
        "# Graf: \"S11\"\n#\n# X: \"Freq (Hz)\" Y: \"S11(dB)\"   |Sij|   phase(rad)\n";
    EXPECT_EQ(ReadFile("S11.dat"), header11 +
                                       "2.000000e+00    -6.020600e+00    5.000000e-01    "
                                       "0.000000e+00\n"
                                       "3.000000e+00    -2.000000e+01    1.000000e-01    "
                                       "3.141593e+00\n");
    EXPECT_EQ(ReadFile("S12.dat"),
              "# Graf: \"S12\"\n#\n# X: \"Freq (Hz)\" Y: \"S12(dB)\"   |Sij|   phase(rad)\n"
              "2.000000e+00    -1.204120e+01    2.500000e-01    -1.570796e+00\n"
              "3.000000e+00    0.000000e+00    1.000000e+00    0.000000e+00\n");

    // A new sweep truncates the files again.
    WriteSParameterHeaders(s);
    // The header alone must remain after this commit, although the file held two rows from the
    // sweep before.
    CommitPartialFiles();
    EXPECT_EQ(ReadFile("S11.dat"), header11);
}

// Rows for a graph file that this run has not written yet go after what the
// file holds already; until the run commits them, its rows sit beside the
// file under the partial name and the file itself is untouched.
TEST(SParameterReport, RowsWithoutHeadersFollowTheFileUntilCommitted)
{
    // With the record emptied, S14.dat counts as a file this run has not written, which is the
    // case where its old text must be carried over.
    ForgetPartialFiles();
    const std::string before = "# an earlier run\n1    2    3    4\n";
    WriteFile("S14.dat", before);
    PortValueMap s{{3.0, Complex(1.0, 0.0)}};
    testing::internal::CaptureStdout();
    WriteSParameterRows(s, kTwoPi);
    // The second call must append to the partial file and not start again from S14.dat, or the old
    // text would appear twice or the first row would be lost.
    WriteSParameterRows(s, kTwoPi * 2.0);
    testing::internal::GetCapturedStdout();
    const std::string rows = "1.000000e+00    0.000000e+00    1.000000e+00    0.000000e+00\n"
                             "2.000000e+00    0.000000e+00    1.000000e+00    0.000000e+00\n";
    EXPECT_EQ(ReadFile("S14.dat"), before);
    EXPECT_EQ(ReadFile("S14.dat.partial"), before + rows);
    CommitPartialFiles();
    EXPECT_EQ(ReadFile("S14.dat"), before + rows);
    EXPECT_FALSE(FileExists("S14.dat.partial"));
}

// A graph file that cannot be opened is an error naming it; a link planted
// under its partial name is not written through.
TEST(SParameterReport, GraphFileThatCannotBeWrittenIsAnError)
{
    ForgetPartialFiles();
    PortValueMap s{{4.0, Complex(1.0, 0.0)}};
    std::remove("S15.dat.partial");
    // A directory under the partial name makes opening for writing fail even for a superuser, whom
    // permission bits would not stop. The assertion matters because without the directory the
    // writer would succeed.
    ASSERT_EQ(mkdir("S15.dat.partial", 0755), 0);
    try {
        WriteSParameterHeaders(s);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "error opening graph file \"S15.dat.partial\": Is a directory");
    }
    // The name must be free again, since symlink fails when its target name already exists.
    rmdir("S15.dat.partial");
    ForgetPartialFiles();

    // A link planted under the partial name is not written through.
    WriteFile("outside.txt", "not output\n");
    ASSERT_EQ(symlink("outside.txt", "S15.dat.partial"), 0);
    testing::internal::CaptureStdout();
    WriteSParameterHeaders(s);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile("outside.txt"), "not output\n");
    struct stat partial;
    // lstat looks at the name itself. With stat, a link to a regular file would also pass the
    // check below.
    ASSERT_EQ(lstat("S15.dat.partial", &partial), 0);
    EXPECT_TRUE(S_ISREG(partial.st_mode));
    EXPECT_EQ(ReadFile("S15.dat.partial").rfind("# Graf: \"S15\"", 0), 0u);
    // This partial file is never committed, so it is deleted here and then dropped from the
    // record; otherwise it would stay in the shared directory.
    std::remove("S15.dat.partial");
    ForgetPartialFiles();
}

namespace {

// One region with E = (3 + 4j, 0, -2) and simple H and J vectors.
struct IntegralMaps {
    // Each vector holds the x, y and z components at 0 to 2, the integral of the squared modulus
    // at 3 and that of the modulus at 4. Only a volume's J vector has a sixth entry, the integral
    // of J* times E.
    IntegralMaps(bool volume)
    {
        // The entry -0.5 shows that the reports print the modulus of the squared integral, 0.5.
        // The first component, 3 + 4j, prints as modulus 5 and phase 0.927295.
        e[1.0] = Vector<Complex>{Complex(3.0, 4.0), Complex(0.0, 0.0), Complex(-2.0, 0.0),
                                 Complex(-0.5, 0.0), Complex(2.0, 0.0)};
        h[1.0] = Vector<Complex>{Complex(0.0, 1.0), Complex(1.0, 0.0), Complex(0.0, 0.0),
                                 Complex(2.0, 0.0), Complex(1.5, 0.0)};
        j[1.0] = Vector<Complex>{Complex(0.0, 0.0), Complex(0.0, -2.0), Complex(1.0, 1.0),
                                 Complex(4.0, 0.0), Complex(3.0, 0.0)};
        if (volume)
            j[1.0].push_back(Complex(0.25, -1.5));
        sizes[1.0] = 0.125;
    }
    RegionIntegralMap e, h, j;
    RegionSizeMap sizes;
};

// The text both printed reports share, for the values in IntegralMaps at 4 Hz. The modulus lines
// come before the squared ones here, while the graph rows have the squared value first.
const char* const kFieldBlock =
    "Frequency : 4 Hz\n"
    "\n"
    "intVolEx = 5 * exp( j * 0.927295 )\n"
    "intVolEy = 0 * exp( j * 0 )\n"
    "intVolEz = 2 * exp( j * 3.14159 )\n"
    "\n"
    "intVolHx = 1 * exp( j * 1.5708 )\n"
    "intVolHy = 1 * exp( j * 0 )\n"
    "intVolHz = 0 * exp( j * 0 )\n"
    "\n"
    "intVolJx = 0 * exp( j * 0 )\n"
    "intVolJy = 2 * exp( j * -1.5708 )\n"
    "intVolJz = 1.41421 * exp( j * 0.785398 )\n"
    "\n"
    "intVol(|E|) = 2\n"
    "intVol(|H|) = 1.5\n"
    "intVol(|J|) = 3\n"
    "\n"
    "intVol(|E|^2) = 0.5\n"
    "intVol(|H|^2) = 2\n"
    "intVol(|J|^2) = 4\n";

// Replaces each occurrence from left to right. The search goes on behind the inserted text, so a
// replacement that contains the searched text is not replaced again. The searched text must not be
// empty, because find would then match without end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The rows with their first number (the frequency) replaced.
std::string AtFrequency(const std::string& rows, const std::string& hertz)
{
    std::istringstream lines(rows);
    std::string line, result;
    // The new number must be as wide as the old one, because its length decides how much of the
    // line is cut: 4.000000e+00 and 5.000000e+00 both take 12 characters. A shorter line would
    // make substr throw.
    while (std::getline(lines, line))
        result += hertz + line.substr(hertz.size()) + "\n";
    return result;
}

}  // namespace

TEST(IntegralReport, VolumeBlockTranscript)
{
    IntegralMaps maps(true);
    testing::internal::CaptureStdout();
    PrintVolumeIntegrals(maps.e, maps.h, maps.j, maps.sizes, kTwoPi * 4.0);
    const std::string hyphens(48, '-');
    // The literal is split after \xB7 because a hexadecimal escape takes in all hex digits that
    // follow, and the E would become part of it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              hyphens + "\nVolume [1]: 0.125 m^3\n\n" + kFieldBlock +
                  "\nintVol(J*\xB7"
                  "E) = 0.25 + j * -1.5\n" +
                  hyphens + "\n\n");
}

// The J vector has five entries here, so there is no value for a power line. The other lines
// differ from the volume block only in the prefix, the heading and the unit.
TEST(IntegralReport, SurfaceBlockHasNoPowerLine)
{
    IntegralMaps maps(false);
    testing::internal::CaptureStdout();
    PrintSurfaceIntegrals(maps.e, maps.h, maps.j, maps.sizes, kTwoPi * 4.0);
    const std::string hyphens(48, '-');
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              hyphens + "\nSurface [1]: 0.125 m^2\n\n" +
                  Replace(kFieldBlock, "intVol", "intSurf") + hyphens + "\n\n");
}

// The keys of the E map alone select the regions. Region 2.5 is inserted first but must print
// after -1, and the empty H, J and size maps must read as zero.
TEST(IntegralReport, RegionsInAscendingOrderAndMissingEntriesReadAsZero)
{
    RegionIntegralMap e, h, j;
    RegionSizeMap sizes;
    e[2.5] = Vector<Complex>(5, Complex(1.0, 0.0));
    e[-1.0] = Vector<Complex>(5, Complex(0.0, 0.0));
    testing::internal::CaptureStdout();
    PrintVolumeIntegrals(e, h, j, sizes, 0.0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::size_t first = out.find("Volume [-1]: 0 m^3\n");
    const std::size_t second = out.find("Volume [2.5]: 0 m^3\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_NE(out.find("intVolHx = 0 * exp( j * 0 )\n"), std::string::npos);
    EXPECT_NE(out.find("intVol(J*\xB7"
                       "E) = 0 + j * 0\n"),
              std::string::npos);
    // The lookups leave default entries behind.
    EXPECT_EQ(sizes.size(), 2u);
    // The size was checked first, because this operator could itself add a missing key.
    EXPECT_EQ(sizes[2.5], 0.0);
    EXPECT_EQ(h.size(), 2u);
    EXPECT_EQ(j.size(), 2u);
}

// Each region has its own file, named with the region number as it stands: V1.dat, V2.5.dat and
// Surf1.dat. Unlike the port files, nothing is added to the number. Each call for rows adds one
// line each for E, H and J.
TEST(IntegralReport, GraphFilesHeadersOnceThenThreeRowsPerFrequency)
{
    IntegralMaps maps(true);
    // A second region with the same values must give the same rows, so a difference between the
    // files can only come from the title.
    maps.e[2.5] = maps.e[1.0];
    maps.h[2.5] = maps.h[1.0];
    maps.j[2.5] = maps.j[1.0];
    ForgetPartialFiles();
    testing::internal::CaptureStdout();
    WriteVolumeIntegralHeaders(maps.e);
    WriteVolumeIntegralRows(maps.e, maps.h, maps.j, kTwoPi * 4.0);
    WriteVolumeIntegralRows(maps.e, maps.h, maps.j, kTwoPi * 5.0);
    WriteSurfaceIntegralHeaders(maps.e);
    WriteSurfaceIntegralRows(maps.e, maps.h, maps.j, kTwoPi * 4.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Writing Vi in files...\nDone.\n\nWriting Vi in files...\nDone.\n\n"
              "Writing SurfIntegrals in files...\nDone.\n\n");
    CommitPartialFiles();

    const std::string volumeHeader =
        "# Graf: \"V1\"\n"
        "#\n"
        "# Freq(Hz)   |viEx|   phase_viEx(rad)   |viEy|   phase_viEy(rad)   |viEz|   "
        "phase_viEz(rad)   vi(|E|^2)   vi(|E|)\n"
        "# Freq(Hz)   |viHx|   phase_viHx(rad)   |viHy|   phase_viHy(rad)   |viHz|   "
        "phase_viHz(rad)   vi(|H|^2)   vi(|H|)\n"
        "# Freq(Hz)   |viJx|   phase_viJx(rad)   |viJy|   phase_viJy(rad)   |viJz|   "
        "phase_viJz(rad)   vi(|J|^2)   vi(|J|)\n";
    // Each row holds the frequency, three pairs of modulus and phase, then the squared integral
    // and the plain one. The E row ends with 0.5 and 2, taken from entries 3 and 4.
    const std::string rows4 =
        "4.000000e+00    5.000000e+00    9.272952e-01    0.000000e+00    0.000000e+00    "
        "2.000000e+00    3.141593e+00    5.000000e-01    2.000000e+00\n"
        "4.000000e+00    1.000000e+00    1.570796e+00    1.000000e+00    0.000000e+00    "
        "0.000000e+00    0.000000e+00    2.000000e+00    1.500000e+00\n"
        "4.000000e+00    0.000000e+00    0.000000e+00    2.000000e+00    -1.570796e+00    "
        "1.414214e+00    7.853982e-01    4.000000e+00    3.000000e+00\n";
    EXPECT_EQ(ReadFile("V1.dat"), volumeHeader + rows4 + AtFrequency(rows4, "5.000000e+00"));
    EXPECT_EQ(ReadFile("V2.5.dat"), Replace(volumeHeader, "\"V1\"", "\"V2.5\"") + rows4 +
                                        AtFrequency(rows4, "5.000000e+00"));

    // The lower-case replacement changes the column names and leaves the title alone, as that has
    // a capital V; the second replacement then changes the title.
    const std::string surfaceHeader = Replace(Replace(volumeHeader, "vi", "si"), "\"V1\"", "\"Surf1\"");
    EXPECT_EQ(ReadFile("Surf1.dat"), surfaceHeader + rows4);
    EXPECT_TRUE(FileExists("Surf2.5.dat"));
}
