#ifndef QUENVAR_MODELER_POST_REPORTS_H
#define QUENVAR_MODELER_POST_REPORTS_H

#include <complex>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/String.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"

namespace Morvek {

// Per port number, one complex value (scattering parameter, projection sum,
// mode-norm sum).
typedef std::map<double, std::complex<double> > PortValueMap;
// Per region id, the integrals of one field: x, y, z components, |X|^2, |X|
// and, for the volume current density, E . J*.
typedef std::map<double, Vector<std::complex<double> > > RegionIntegralMap;
// Per region id, its volume or area.
typedef std::map<double, double> RegionSizeMap;

// Console report of the scattering parameters at angular frequency omega:
// frequency in hertz, one line per port (reflection for port 0), and the
// summed |S|^2.
void PrintSParameters(const PortValueMap& parameters, double omega);
// The energy of the parameters: the sum of |S|^2 over the ports.
double PortEnergy(const PortValueMap& parameters);
// The graph files are written under their partial names (core/OutputFiles.h)
// and take their final names when the run commits its output. A graph file
// that cannot be opened, written or closed raises std::runtime_error naming
// the file.

// The graph file names: "S1<port + 1>.dat", "V<id>.dat" and "Surf<id>.dat",
// the number as the framework's text append writes it (six significant
// digits).
String PortGraphFileName(double port);
String VolumeGraphFileName(double region);
String SurfaceGraphFileName(double region);

// Creates or truncates "S1<port + 1>.dat" of every port and writes its
// three header lines.
void WriteSParameterHeaders(const PortValueMap& parameters);
// Appends one row (Hz, dB, |S|, phase) to the graph file of every port.
void WriteSParameterRows(const PortValueMap& parameters, double omega);

// Console reports of the field integrals of every region of the E map. A
// region missing from the other maps is looked up with a default entry and
// reported with zeros, as are entries a short vector does not hold.
void PrintVolumeIntegrals(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                          RegionSizeMap& volumes, double omega);
void PrintSurfaceIntegrals(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                           RegionSizeMap& areas, double omega);
// Create or truncate "V<id>.dat" / "Surf<id>.dat" of every region of the E
// map and write its five header lines.
void WriteVolumeIntegralHeaders(const RegionIntegralMap& e);
void WriteSurfaceIntegralHeaders(const RegionIntegralMap& e);
// Append three rows (E, H, J) to the graph file of every region of the E map.
void WriteVolumeIntegralRows(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                             double omega);
void WriteSurfaceIntegralRows(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                              double omega);

// The graph files in the current folder ("S1<n>.dat", "V<id>.dat",
// "Surf<id>.dat" whose first line is the header this program writes) that
// are not among the given file names but of a kind (S1, V or Surf) that is
// among them, sorted: an earlier run of the same kind of problem wrote them.
// Only the first line's bytes of a file are read. A file (or the folder)
// that cannot be read is named in a warning added to warnings.
std::vector<std::string> GraphFilesNotIn(const std::set<std::string>& written,
                                         std::vector<std::string>& warnings);

}  // namespace Morvek

#endif
