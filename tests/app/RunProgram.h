// Runs the built program in a fresh temporary folder and collects what it
// printed, its exit status and the files it left behind.
#pragma once

#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace apptest
{

namespace fs = std::filesystem;

struct Transcript
{
  std::string out;
  std::string err;
  int status = -1;
  std::set<std::string> files;  // what the folder holds after the run
  fs::path folder;              // where it ran
};

inline std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh folder of its own, unique per call, inside the test's working
// folder (itself a fresh temporary folder per test, removed when the test
// passes), so that test runs going on at the same time never share one.
inline fs::path UniqueFolder(const std::string& name)
{
  std::string pattern = (fs::current_path() / ("quenvar-" + name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder from " + pattern);
  return pattern;
}

// A fresh unique folder holding the given files (name -> content).
inline fs::path MakeFolder(const std::string& name,
                           const std::map<std::string, std::string>& files)
{
  const fs::path folder = UniqueFolder(name);
  for (const auto& [file, content] : files) std::ofstream(folder / file, std::ios::binary) << content;
  return folder;
}

// Runs quenvar in the folder with the given argument (none when empty).
inline Transcript RunIn(const fs::path& folder, const std::string& argument)
{
  const fs::path out = folder.string() + ".out";
  const fs::path err = folder.string() + ".err";
  const std::string command = "cd '" + folder.string() + "' && '" QUENVAR_BINARY_DIR "/quenvar'" +
                              (argument.empty() ? "" : " " + argument) + " > '" + out.string() +
                              "' 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  Transcript t;
  t.folder = folder;
  t.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  t.out = ReadFile(out);
  t.err = ReadFile(err);
  for (const auto& entry : fs::directory_iterator(folder)) t.files.insert(entry.path().filename());
  return t;
}

inline Transcript RunData(const std::string& name, const std::map<std::string, std::string>& files,
                          const std::string& argument)
{
  return RunIn(MakeFolder(name, files), argument);
}

// Reads the whole compressed results file into `content` (when given): true
// when its stream is complete.
inline bool ResultsFileComplete(const fs::path& path, std::string* content = nullptr)
{
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[4096];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0)
  {
    if (content) content->append(buffer, static_cast<std::size_t>(n));
  }
  int code = Z_OK;
  gzerror(file, &code);
  gzclose(file);
  return n == 0 && code == Z_OK;
}

}  // namespace apptest
