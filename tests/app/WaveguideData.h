// Edits of the waveguide data sets that make_waveguide.py writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/RunProgram.h"

namespace apptest
{

// Swaps the port numbers of the two port property sets of waveguide.dat in
// the folder: the port at z = L is then excited and the one at z = 0 is
// measured.
inline void ExciteTheOtherEnd(const std::filesystem::path& folder)
{
  std::string data = ReadFile(folder / "waveguide.dat");
  const std::string in = "PROPERTIES[2].COMPLEX_IBC = [0, ";
  const std::string out = "PROPERTIES[3].COMPLEX_IBC = [1, ";
  ASSERT_NE(data.find(in), std::string::npos);
  ASSERT_NE(data.find(out), std::string::npos);
  data.replace(data.find(in), in.size(), "PROPERTIES[2].COMPLEX_IBC = [1, ");
  data.replace(data.find(out), out.size(), "PROPERTIES[3].COMPLEX_IBC = [0, ");
  std::ofstream(folder / "waveguide.dat", std::ios::binary) << data;
}

}  // namespace apptest
