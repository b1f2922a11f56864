// Runs the built program in a fresh temporary folder and collects what it
// printed, its exit status and the files it left behind.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace apptest
{

namespace fs = std::filesystem;

struct Transcript
{
  std::string out;
  std::string err;      // standard error without the system-size lines
  std::string sizes;    // the "Linear system: ..." lines of standard error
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

// Splits standard error into the size line each solve prints there and the
// rest, so that tests of warnings and errors see only those.
inline void TakeStandardError(Transcript& t, const std::string& text)
{
  std::size_t start = 0;
  while (start < text.size())
  {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, next - start);
    (line.rfind("Linear system: ", 0) == 0 ? t.sizes : t.err) += line;
    start = next;
  }
}

// The shipped waveguide example's data files, and what a good run of it
// writes.
inline const std::vector<std::string> waveguideDataFiles = {"waveguide.dat", "waveguide-1.dat",
                                                           "waveguide-2.dat", "waveguide-5.dat"};
inline const std::vector<std::string> waveguideOutputFiles = {"waveguide.velmor.res", "S11.dat",
                                                             "S12.dat"};

// The data files of the shipped waveguide example (name -> content).
inline std::map<std::string, std::string> ShippedWaveguide()
{
  std::map<std::string, std::string> files;
  for (const std::string& name : waveguideDataFiles)
    files[name] = ReadFile(fs::path(QUENVAR_SOURCE_DIR) / "examples" / name);
  return files;
}

// The value with the given count of significant digits, in the fixed
// notation the command language reads.
inline std::string Rounded(double value, int digits)
{
  if (value == 0.0) return "0.0";
  const int decimals = std::max(1, digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(value)))));
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// The text with its one occurrence of `from` replaced.
inline std::string Replaced(const std::string& text, const std::string& from, const std::string& to)
{
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("the data set has no '" + from + "'");
  return text.substr(0, at) + to + text.substr(at + from.size());
}

// The text with every occurrence of `from` replaced.
inline std::string ReplacedAll(std::string text, const std::string& from, const std::string& to)
{
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// How often the part stands in the text.
inline std::size_t Count(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Standard error without the warnings that the mesh gives a coaxial line a
// cut-off: tests of other checks run lines too coarse to answer right.
inline std::string WithoutLineCutOffWarnings(const std::string& err)
{
  std::istringstream in(err);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.find(": the mesh of its faces gives the line a cut-off near ") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// The text with every whole number of seconds ("12 seconds") written as
// "N seconds".
inline std::string WithSecondsMasked(const std::string& text)
{
  const std::string unit = " seconds";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(unit); at != std::string::npos; at = text.find(unit, at + 1))
  {
    std::size_t digits = at;
    while (digits > from && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    if (digits == at) continue;
    out += text.substr(from, digits - from) + "N";
    from = at;
  }
  return out + text.substr(from);
}

// The rows of a graph file (the lines that are no comment), each as its
// numbers: for a scattering parameter Hz, dB, |S| and phase in rad. None
// when the file is missing.
inline std::vector<std::vector<double> > GraphRows(const fs::path& path)
{
  std::vector<std::vector<double> > rows;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<double> row;
    for (double value; fields >> value;) row.push_back(value);
    rows.push_back(row);
  }
  return rows;
}

// A fresh folder, unique per call, inside the running test's own folder (the
// current directory), so that it goes when the test passes, together with
// the transcript files written beside it.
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

// The folder's files after a run.
inline std::set<std::string> FilesIn(const fs::path& folder)
{
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.insert(entry.path().filename());
  return files;
}

// Runs quenvar in the folder with the given argument (none when empty). The
// prefix, when given, goes before the program on the shell's command line:
// environment assignments or a wrapper such as `timeout 30`.
inline Transcript RunIn(const fs::path& folder, const std::string& argument,
                        const std::string& prefix = "")
{
  const fs::path out = folder.string() + ".out";
  const fs::path err = folder.string() + ".err";
  const std::string command = "cd '" + folder.string() + "' && " + prefix +
                              (prefix.empty() ? "" : " ") + "'" QUENVAR_BINARY_DIR "/quenvar'" +
                              (argument.empty() ? "" : " " + argument) + " > '" + out.string() +
                              "' 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  Transcript t;
  t.folder = folder;
  t.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  t.out = ReadFile(out);
  TakeStandardError(t, ReadFile(err));
  t.files = FilesIn(folder);
  return t;
}

// Starts quenvar in the folder with the argument, without waiting for it:
// standard output and error go to "<folder>.started.out" and
// "<folder>.started.err", apart from those of RunIn in the same folder. With
// maxFileBytes of 0 or more, no file the program writes may grow beyond that
// many bytes (the program ignores SIGXFSZ, so a longer write fails as on a
// full disk).
inline pid_t StartIn(const fs::path& folder, const std::string& argument,
                     long long maxFileBytes = -1)
{
  const std::string out = folder.string() + ".started.out";
  const std::string err = folder.string() + ".started.err";
  const std::string program = QUENVAR_BINARY_DIR "/quenvar";
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  if (pid == 0)
  {
    const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFile < 0 || errFile < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(outFile, 1);
    dup2(errFile, 2);
    if (maxFileBytes >= 0)
    {
      const rlim_t bytes = static_cast<rlim_t>(maxFileBytes);
      const rlimit limit = {bytes, bytes};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits for a run started by StartIn and collects its transcript; the
// status is -1 when a signal ended it. With usage given, it receives what
// the run used (its largest resident size, its times).
inline Transcript Collect(const fs::path& folder, pid_t pid, rusage* usage = nullptr)
{
  int raw = 0;
  rusage used{};
  while (wait4(pid, &raw, 0, &used) < 0 && errno == EINTR)
  {
  }
  if (usage) *usage = used;
  Transcript t;
  t.folder = folder;
  t.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  t.out = ReadFile(folder.string() + ".started.out");
  TakeStandardError(t, ReadFile(folder.string() + ".started.err"));
  t.files = FilesIn(folder);
  return t;
}

inline Transcript RunData(const std::string& name, const std::map<std::string, std::string>& files,
                          const std::string& argument, const std::string& prefix = "")
{
  return RunIn(MakeFolder(name, files), argument, prefix);
}

// A good run of the shipped example, made once per test program: its
// transcript and its graph files, kept in memory since the folder it ran in
// goes with the test that made it.
struct KeptRun
{
  Transcript t;
  std::map<std::string, std::string> graphs;  // S11.dat and S12.dat
};

inline const KeptRun& RunOfTheShippedExample()
{
  static const KeptRun run = [] {
    KeptRun made;
    made.t = RunData("shipped", ShippedWaveguide(), "waveguide");
    for (const char* name : {"S11.dat", "S12.dat"}) made.graphs[name] = ReadFile(made.t.folder / name);
    return made;
  }();
  return run;
}

// A fenced block of a document: the words after its opening ``` and its
// lines.
struct FencedBlock
{
  std::vector<std::string> info;
  std::vector<std::string> lines;
};

inline std::vector<FencedBlock> FencedBlocks(const std::string& document)
{
  std::vector<FencedBlock> blocks;
  std::istringstream lines(document);
  bool inside = false;
  for (std::string line; std::getline(lines, line);)
  {
    if (line.rfind("```", 0) == 0)
    {
      inside = !inside;
      if (inside)
      {
        blocks.emplace_back();
        std::istringstream words(line.substr(3));
        for (std::string word; words >> word;) blocks.back().info.push_back(word);
      }
    }
    else if (inside)
    {
      blocks.back().lines.push_back(line);
    }
  }
  return blocks;
}

// The fenced ```sh blocks of a document, one command a line.
inline std::vector<std::string> ShellCommands(const std::string& document)
{
  std::vector<std::string> commands;
  for (const FencedBlock& block : FencedBlocks(document))
    if (block.info == std::vector<std::string>{"sh"})
      for (const std::string& line : block.lines)
        if (!line.empty()) commands.push_back(line);
  return commands;
}

// Runs a command line with sh in the folder (a comment may end it); its
// output goes to `log`.
inline int Shell(const fs::path& folder, const std::string& command, const fs::path& log)
{
  const std::string line =
      "cd '" + folder.string() + "' && {\n" + command + "\n} > '" + log.string() + "' 2>&1";
  const int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

#ifdef QUENVAR_PYTHON3
// Runs a generator of examples/ with its arguments, writing into `folder`:
// the command's exit status.
inline int RunGenerator(const std::string& script, const std::string& arguments,
                        const fs::path& folder)
{
  const fs::path path = fs::path(QUENVAR_SOURCE_DIR) / "examples" / script;
  const std::string command = "'" QUENVAR_PYTHON3 "' '" + path.string() + "' " + arguments +
                              " '" + folder.string() + "'";
  return std::system(command.c_str());
}
#endif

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

// The first frequency row of an S-parameter graph file.
struct GraphRow
{
  double frequency = 0.0, decibels = 0.0, modulus = 0.0, phase = 0.0;
  bool read = false;
};

inline GraphRow ReadGraphRow(const fs::path& path)
{
  GraphRow row;
  const std::vector<std::vector<double> > rows = GraphRows(path);
  if (rows.empty() || rows[0].size() < 4) return row;
  row.frequency = rows[0][0];
  row.decibels = rows[0][1];
  row.modulus = rows[0][2];
  row.phase = rows[0][3];
  row.read = true;
  return row;
}

// Waits until the file holds more than the given number of lines; false
// when the run ended or a minute went by first.
inline bool WaitForLines(pid_t pid, const fs::path& file, std::size_t lines)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < end)
  {
    const std::string text = ReadFile(file);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) > lines) return true;
    if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Kills a started run that is still going on when the test leaves.
struct RunningProgram
{
  explicit RunningProgram(pid_t started) : pid(started) {}
  ~RunningProgram()
  {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
    {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid;
};

}  // namespace apptest
