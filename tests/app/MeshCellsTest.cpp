// The volume elements against the wavelength and against their own edges,
// checked before the solve: cells longer than the wavelength in their
// material are warned, naming the edge, the wavelength and the cells per
// wavelength (and the units, where the model spans metres); a tetrahedron
// flat against its edges is named with its VE statement.

#include <cctype>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;

typedef std::map<std::string, std::string> Files;

// The shipped WR-90 written in millimetres: the nodes and the port corners
// scaled by 1000, the guide length of port 1 too.
Files InMillimetres()
{
  Files files = ShippedWaveguide();
  std::string& data = files["waveguide.dat"];
  std::ostringstream scaled;
  std::istringstream in(data);
  for (std::string line; std::getline(in, line);)
  {
    const bool node = line.rfind("No[", 0) == 0;
    const bool corners = line.find("COMPLEX_NEUMANN_FLOW") != std::string::npos;
    if (node || corners)
    {
      const std::size_t start = line.find(node ? "P(" : "= [");
      std::string tail = line.substr(start);
      // Every number of the tail scaled: runs of digits, points, signs and
      // exponents.
      std::string out;
      std::size_t last = 0;
      const auto digit = [&](std::size_t at) {
        return at < tail.size() && std::isdigit(static_cast<unsigned char>(tail[at]));
      };
      const auto numeric = [&](std::size_t at) {
        return digit(at) || tail[at] == '.' || tail[at] == '-' || tail[at] == 'e';
      };
      for (std::size_t at = 0; at < tail.size();)
      {
        if (!digit(at) && !(tail[at] == '-' && digit(at + 1)))
        {
          ++at;
          continue;
        }
        std::size_t end = at;
        while (end < tail.size() && numeric(end)) ++end;
        out += tail.substr(last, at - last);
        std::ostringstream value;
        value.precision(10);
        value << std::stod(tail.substr(at, end - at)) * 1000.0;
        out += value.str();
        last = at = end;
      }
      line = line.substr(0, start) + out + tail.substr(last);
    }
    scaled << line << "\n";
  }
  data = Replaced(scaled.str(), "COMPLEX_IBC_2o = [0.0, 0.03]", "COMPLEX_IBC_2o = [0.0, 30]");
  return files;
}

// The WR-90 in millimetres gave |S11| 1.0, exit 0, with only a warning that
// the TE20 mode propagates; its cells are 0.0032 of the wavelength. The
// same guide in metres (3.2 cells per wavelength) stays silent.
TEST(MeshCells, CellsLongerThanTheWavelengthAreWarned)
{
  const Transcript metres = RunData("cells-metres", ShippedWaveguide(), "waveguide");
  EXPECT_EQ(metres.status, 0) << metres.err;
  EXPECT_EQ(metres.err, "");
  const Transcript t = RunData("cells-millimetres", InMillimetres(), "waveguide");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.err.find("warning: the edge of nodes 1, 22, 8.51646 m long, is the longest against the wavelength "
                       "in its material: the wavelength at 1.1e+10 Hz, the highest frequency of the build, is "
                       "0.0272539 m in property 1, 0.00320014 cells per wavelength, where elements of order 2 "
                       "need at least 0.5"),
            std::string::npos)
      << t.err;
  EXPECT_NE(t.err.find("The model spans 30 m: coordinates are in metres (a model written in millimetres is 1000 "
                       "times too large)"),
            std::string::npos)
      << t.err;
  EXPECT_EQ(Count(t.err, "cells per wavelength"), 1u) << t.err;
}

// Node 22 moved onto the plane of nodes 6, 7, 27 (to the 7 digits written)
// flattens the tetrahedron of VE line 27, and its neighbour of line 37:
// before, the run went on silently with |S11| 1.4e-4 against 4.0e-5. Moved
// to 1e-4 of its height off the plane, the element is as flat. The first
// flat element is named, and the run goes on; a tetrahedron of no volume
// at all stays an error of its own.
TEST(MeshCells, AFlatTetrahedronIsNamedWithItsStatement)
{
  const std::string moved = "No[22] = P(0.005715, 0.00508, 0.00375);";
  const std::string expected = "warning: VE(6, 22, 7, 27, 1) of property id 1 in waveguide-1.dat, line 27: the "
                               "tetrahedron of nodes 6, 22, 7, 27 is flat: node 22 lies ";
  for (const char* node : {"No[22] = P(0.005715, 0.00687181, 0.001322695);",
                           "No[22] = P(0.005715, 0.006871631, 0.001322937);"})
  {
    SCOPED_TRACE(node);
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], moved, node);
    const Transcript t = RunData("flat-tetrahedron", files, "waveguide");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err.rfind(expected, 0), 0u) << t.err;
    EXPECT_EQ(Count(t.err, "is flat"), 1u) << t.err;
  }
}

}  // namespace
