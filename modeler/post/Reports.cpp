#include "modeler/post/Reports.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ios>
#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/OutputFiles.h"
#include "core/String.h"

namespace Morvek {

namespace {

typedef std::complex<double> Complex;

double Phase(const Complex& value) { return std::atan2(value.imag(), value.real()); }

// Entry i of an integral vector; a vector too short to hold it reads as zero.
Complex EntryOf(const Vector<Complex>& values, std::size_t i)
{
    return i < values.size() ? values[i] : Complex(0.0, 0.0);
}

// Graph file name: the prefix, the number as the framework's text append
// writes it, then ".dat".
String GraphName(const char* prefix, double number)
{
    String name(prefix);
    name << number;
    return name;
}

String FileName(const String& graphName)
{
    String name(graphName);
    name << ".dat";
    return name;
}

// A graph file of this run, written under its partial name until the run
// has ended well. Creating it empties it. Appending to a file that this run
// has not written yet first takes over what the file under its final name
// holds, so that the rows land where they would in the final file. The
// run's first write makes the partial file anew (never through a link or a
// file left under the name); the rows of one write are gathered and written
// at Close. Rows are in scientific notation with six digits after the
// decimal point. A file that cannot be opened, written or closed raises
// std::runtime_error naming it: a graph file that silently lacks rows would
// pass for a good one.
class GraphFile {
public:
    enum Mode { Create, Append };

    GraphFile(const String& fileName, Mode mode) : name_(PartialName(fileName))
    {
        RefuseOutputOverInput(fileName, "the graph file " + std::string(fileName));
        const bool firstWrite = NotePartialFile(fileName);
        errno = 0;
        descriptor_ = mode == Create || firstWrite ? CreateOutputFile(name_)
                                                   : OpenOutputFileToAppend(name_);
        if (descriptor_ < 0)
            Fail("opening");
        if (mode == Append && firstWrite) {
            // A constructor that throws runs no destructor: close here.
            try {
                TakeOver(fileName);
            } catch (...) {
                close(descriptor_);
                throw;
            }
        }
        rows_.setf(std::ios::scientific, std::ios::floatfield);
    }

    ~GraphFile()
    {
        if (descriptor_ >= 0)
            close(descriptor_);
    }

    GraphFile(const GraphFile&) = delete;
    GraphFile& operator=(const GraphFile&) = delete;

    std::ostream& Stream() { return rows_; }

    void Close()
    {
        const std::string rows = rows_.str();
        errno = 0;
        const bool written = WriteAll(descriptor_, rows.data(), rows.size());
        const int reason = errno;
        const bool closed = close(descriptor_) == 0;
        descriptor_ = -1;
        if (!written)
            errno = reason;
        if (!written || !closed)
            Fail("writing");
    }

private:
    // Starts the partial file with what the file under its final name holds,
    // when there is such a file.
    void TakeOver(const String& fileName)
    {
        std::string held;
        const FileRead read = ReadRegularFile(fileName, held);
        if (read == FileRead::Missing)
            return;
        if (read != FileRead::Read)
            throw std::runtime_error("error reading graph file \"" + std::string(fileName) + "\"" +
                                     (read == FileRead::NotRegular ? std::string(": not a regular file")
                                                                   : SystemReason(errno)));
        if (!WriteAll(descriptor_, held.data(), held.size()))
            Fail("writing");
    }

    [[noreturn]] void Fail(const char* action)
    {
        const int reason = errno;
        throw std::runtime_error(std::string("error ") + action + " graph file \"" + name_ + "\"" +
                                 SystemReason(reason));
    }

    std::string name_;  // the partial name the file is written under
    int descriptor_ = -1;  // owned
    std::ostringstream rows_;
};

const char* const kRowSeparator = "    ";

// ---- scattering parameters -----------------------------------------------

double Decibels(double modulus) { return 20.0 * std::log10(modulus); }

String PortGraphName(double port) { return GraphName("S1", port + 1.0); }

// ---- field integrals -----------------------------------------------------

// What tells the volume report from its surface twin.
struct IntegralKind {
    const char* title;        // "Volume [" or "Surface ["
    const char* unit;         // " m^3" or " m^2"
    const char* label;        // console label prefix, "intVol" or "intSurf"
    const char* graphPrefix;  // "V" or "Surf"
    const char* abbreviation; // header abbreviation, "vi" or "si"
    const char* writingLine;  // console line of the row writer
    bool withPower;           // the volume report adds the E . J* line
};

const IntegralKind kVolume = {"Volume [", " m^3", "intVol", "V", "vi",
                              "Writing Vi in files...", true};
const IntegralKind kSurface = {"Surface [", " m^2", "intSurf", "Surf", "si",
                               "Writing SurfIntegrals in files...", false};

const char* const kFieldLetters[3] = {"E", "H", "J"};
const char* const kComponentLetters[3] = {"x", "y", "z"};
const char* const kHyphenLine = "------------------------------------------------";

void PrintIntegralBlock(const IntegralKind& kind, double region, double size,
                        const Vector<Complex>* fields[3], double omega)
{
    std::ostream& out = std::cout;
    out << kHyphenLine << std::endl;
    out << kind.title << region << "]: " << size << kind.unit << std::endl;
    out << std::endl;
    out << "Frequency : " << Hertz(omega) << " Hz" << std::endl;
    out << std::endl;
    for (int f = 0; f < 3; ++f) {
        for (int c = 0; c < 3; ++c) {
            const Complex value = EntryOf(*fields[f], static_cast<std::size_t>(c));
            out << kind.label << kFieldLetters[f] << kComponentLetters[c] << " = "
                << std::abs(value) << " * exp( j * " << Phase(value) << " )" << std::endl;
        }
        out << std::endl;
    }
    for (int f = 0; f < 3; ++f)
        out << kind.label << "(|" << kFieldLetters[f] << "|) = " << std::abs(EntryOf(*fields[f], 4))
            << std::endl;
    out << std::endl;
    for (int f = 0; f < 3; ++f)
        out << kind.label << "(|" << kFieldLetters[f]
            << "|^2) = " << std::abs(EntryOf(*fields[f], 3)) << std::endl;
    if (kind.withPower) {
        out << std::endl;
        const Complex power = EntryOf(*fields[2], 5);
        // The middle dot is the single ISO 8859-1 byte 0xB7.
        out << kind.label << "(J*\xB7"
            << "E) = " << power.real() << " + j * " << power.imag() << std::endl;
    }
    out << kHyphenLine << std::endl;
    out << std::endl;
}

void PrintIntegrals(const IntegralKind& kind, RegionIntegralMap& e, RegionIntegralMap& h,
                    RegionIntegralMap& j, RegionSizeMap& sizes, double omega)
{
    for (const auto& entry : e) {
        const double region = entry.first;
        const Vector<Complex>* fields[3] = {&entry.second, &h[region], &j[region]};
        PrintIntegralBlock(kind, region, sizes[region], fields, omega);
    }
}

// Header line of one field: "# Freq(Hz)   |viEx|   phase_viEx(rad) ...".
String IntegralHeaderLine(const IntegralKind& kind, const char* field)
{
    String line("# Freq(Hz)");
    for (int c = 0; c < 3; ++c)
        line << "   |" << kind.abbreviation << field << kComponentLetters[c] << "|   phase_"
             << kind.abbreviation << field << kComponentLetters[c] << "(rad)";
    line << "   " << kind.abbreviation << "(|" << field << "|^2)   " << kind.abbreviation << "(|"
         << field << "|)";
    return line;
}

void WriteIntegralHeaders(const IntegralKind& kind, const RegionIntegralMap& e)
{
    for (const auto& entry : e) {
        const String graphName = GraphName(kind.graphPrefix, entry.first);
        GraphFile graph(FileName(graphName), GraphFile::Create);
        std::ostream& file = graph.Stream();
        file << "# Graf: \"" << graphName << "\"" << std::endl;
        file << "#" << std::endl;
        for (const char* field : kFieldLetters)
            file << IntegralHeaderLine(kind, field) << std::endl;
        graph.Close();
    }
}

// One row: Hz, modulus and phase of the three components, |X|^2, |X|.
void WriteIntegralRow(std::ostream& file, double hertz, const Vector<Complex>& values)
{
    file << hertz;
    for (std::size_t c = 0; c < 3; ++c)
        file << kRowSeparator << std::abs(EntryOf(values, c)) << kRowSeparator
             << Phase(EntryOf(values, c));
    file << kRowSeparator << std::abs(EntryOf(values, 3)) << kRowSeparator
         << std::abs(EntryOf(values, 4)) << std::endl;
}

void WriteIntegralRows(const IntegralKind& kind, RegionIntegralMap& e, RegionIntegralMap& h,
                       RegionIntegralMap& j, double omega)
{
    std::cout << kind.writingLine << std::endl;
    const double hertz = Hertz(omega);
    for (const auto& entry : e) {
        const double region = entry.first;
        GraphFile graph(FileName(GraphName(kind.graphPrefix, region)), GraphFile::Append);
        std::ostream& file = graph.Stream();
        WriteIntegralRow(file, hertz, entry.second);
        WriteIntegralRow(file, hertz, h[region]);
        WriteIntegralRow(file, hertz, j[region]);
        graph.Close();
    }
    std::cout << "Done." << std::endl;
    std::cout << std::endl;
}

}  // namespace

String PortGraphFileName(double port) { return FileName(PortGraphName(port)); }

String VolumeGraphFileName(double region) { return FileName(GraphName(kVolume.graphPrefix, region)); }

String SurfaceGraphFileName(double region) { return FileName(GraphName(kSurface.graphPrefix, region)); }

void PrintSParameters(const PortValueMap& parameters, double omega)
{
    std::ostream& out = std::cout;
    out << "Frequency : " << Hertz(omega) << std::endl;
    for (const auto& entry : parameters) {
        const double modulus = std::abs(entry.second);
        out << (entry.first == 0.0 ? "Reflection  (" : "Transmision (") << entry.first << "): "
            << "(" << Decibels(modulus) << " dB) " << modulus << "  " << Phase(entry.second)
            << std::endl;
    }
    out << "Energy: " << PortEnergy(parameters) << std::endl;
    out << std::endl;
}

double PortEnergy(const PortValueMap& parameters)
{
    double energy = 0.0;
    for (const auto& entry : parameters) {
        const double modulus = std::abs(entry.second);
        energy += modulus * modulus;
    }
    return energy;
}

void WriteSParameterHeaders(const PortValueMap& parameters)
{
    for (const auto& entry : parameters) {
        const String graphName = PortGraphName(entry.first);
        GraphFile graph(FileName(graphName), GraphFile::Create);
        std::ostream& file = graph.Stream();
        file << "# Graf: \"" << graphName << "\"" << std::endl;
        file << "#" << std::endl;
        file << "# X: \"Freq (Hz)\" Y: \"" << graphName << "(dB)\"   |Sij|   phase(rad)"
             << std::endl;
        graph.Close();
    }
}

void WriteSParameterRows(const PortValueMap& parameters, double omega)
{
    std::cout << "Writing Sij in files..." << std::endl;
    const double hertz = Hertz(omega);
    for (const auto& entry : parameters) {
        GraphFile graph(PortGraphFileName(entry.first), GraphFile::Append);
        std::ostream& file = graph.Stream();
        const double modulus = std::abs(entry.second);
        file << hertz << kRowSeparator << Decibels(modulus) << kRowSeparator << modulus
             << kRowSeparator << Phase(entry.second) << std::endl;
        graph.Close();
    }
    std::cout << "Done." << std::endl;
    std::cout << std::endl;
}

void PrintVolumeIntegrals(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                          RegionSizeMap& volumes, double omega)
{
    PrintIntegrals(kVolume, e, h, j, volumes, omega);
}

void PrintSurfaceIntegrals(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                           RegionSizeMap& areas, double omega)
{
    PrintIntegrals(kSurface, e, h, j, areas, omega);
}

void WriteVolumeIntegralHeaders(const RegionIntegralMap& e) { WriteIntegralHeaders(kVolume, e); }

void WriteSurfaceIntegralHeaders(const RegionIntegralMap& e) { WriteIntegralHeaders(kSurface, e); }

void WriteVolumeIntegralRows(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                             double omega)
{
    WriteIntegralRows(kVolume, e, h, j, omega);
}

void WriteSurfaceIntegralRows(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                              double omega)
{
    WriteIntegralRows(kSurface, e, h, j, omega);
}

namespace {

// Whether the regular file (not a link) under the name starts with the
// first header line of the graph file of that name: '# Graf: "<stem>"'.
// Only that line's bytes are read, whatever the file's size. A file that
// cannot be read is named in a warning added to warnings.
bool IsGraphFile(const std::string& name, const std::string& stem,
                 std::vector<std::string>& warnings)
{
    const std::string header = "# Graf: \"" + stem + "\"\n";
    std::string head;
    const FileRead read = ReadFileHead(name, head, header.size());
    if (read == FileRead::Failed)
        warnings.push_back("cannot read " + name + SystemReason(errno) +
                           "; it is not known whether it is a graph file of an earlier run");
    return read == FileRead::Read && head == header;
}

}  // namespace

std::vector<std::string> GraphFilesNotIn(const std::set<std::string>& written,
                                         std::vector<std::string>& warnings)
{
    // The kind of a graph file name: the prefix of its stem, or none.
    const auto kindOf = [](const std::string& name) -> std::string {
        const std::string suffix = ".dat";
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            return "";
        const std::string stem = name.substr(0, name.size() - suffix.size());
        for (const char* prefix : {"S1", "Surf", "V"})
            if (stem.size() > std::strlen(prefix) && stem.rfind(prefix, 0) == 0)
                return prefix;
        return "";
    };
    std::set<std::string> kinds;
    for (const std::string& name : written)
        kinds.insert(kindOf(name));
    std::vector<std::string> others;
    std::error_code error;
    std::filesystem::directory_iterator entries(".", error);
    // Reading the folder goes wrong only in ways the run cannot mend; the
    // entries read until then are looked at.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const std::string kind = kindOf(name);
        if (kind.empty() || written.count(name) || !kinds.count(kind))
            continue;
        if (IsGraphFile(name, name.substr(0, name.size() - 4), warnings))
            others.push_back(name);
    }
    if (error)
        warnings.push_back("cannot read the run's folder" + SystemReason(error.value()) +
                           "; graph files of an earlier run may be left unnamed");
    std::sort(others.begin(), others.end());
    return others;
}

}  // namespace Morvek
