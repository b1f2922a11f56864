// The cut-off a nodal mesh gives a coaxial line, and the warning where it
// makes the answer of the line far off.

#include "modeler/ports/CoaxialLines.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <sstream>
#include <vector>

#include "modeler/mesh/GeometricTolerance.h"

namespace Morvek {

namespace {

// A predicted reflection of a matched line above this is warned about.
const double kReflectionBound = 0.2;

// |S11| of a uniform line of length L (infinite: the largest over all
// lengths) whose wave has beta^2 = k^2 - lambda, between ports that take
// beta = k.
double LineReflection(double lambda, double k, double length)
{
    typedef std::complex<double> C;
    const C beta = std::sqrt(C(k * k - lambda, 0.0));
    if (!std::isfinite(length)) {
        if (!(lambda < k * k))
            return 1.0;
        return lambda / (2.0 * k * k - lambda);
    }
    const C z = beta / k;
    const C theta = beta * length;
    const C j(0.0, 1.0);
    const C s11 = j * (z - 1.0 / z) * std::sin(theta) / (2.0 * std::cos(theta) + j * (z + 1.0 / z) * std::sin(theta));
    return std::abs(s11);
}

}  // namespace

bool CoaxialLines::WarnCoaxialLineCutOff()
{
    bool lossAllowed = false;
    if (lines.empty())
        return lossAllowed;
    // Vertices of a round conductor lie on its radius to the rounding of
    // their coordinates and of the port's centre, bounded by the shortest
    // edge of their face.
    const double magnitude = geometry::LargestMagnitude(*model);
    for (const auto& entry : lines) {
        const CoaxialLine& line = entry.second;
        if (!(line.norm > 0.0) || !(line.waveNumber > 0.0))
            continue;
        // The profile as the mesh next to the port holds it bounds the mesh's
        // cut-off from above; the port's faces alone miss how the mesh
        // varies along the line. The round line's profile is no field of a
        // polygonal conductor, whose wall the rules hold elsewhere: there
        // the profile itself on the port's faces gives the estimate, as it
        // always did.
        const bool round = line.offRadius <= geometry::Tolerance(magnitude, line.digits).Distance() &&
                           (line.offRadius <= geometry::Tolerance(magnitude, geometry::kFewestDigits).Distance() ||
                            line.offEdgeShare <= geometry::kEdgeShare);
        const double volume = line.volumeNorm > 0.0 ? line.volumeEnergy / line.volumeNorm : 0.0;
        const double lambda =
            round ? std::max(line.energy / line.norm, volume) : line.freeEnergy / line.freeNorm;
        // The line runs to the nearest other coaxial port.
        double length = INFINITY;
        double nearest = 0.0;
        for (const auto& other : lines) {
            if (other.first == entry.first)
                continue;
            double d2 = 0.0;
            for (int c = 0; c < 3; ++c)
                d2 += (other.second.centre[c] - line.centre[c]) * (other.second.centre[c] - line.centre[c]);
            if (std::sqrt(d2) < length) {
                length = std::sqrt(d2);
                nearest = other.first;
            }
        }
        // lambda is the mesh's, whatever the frequency: the sweep's other
        // frequencies see it as this one does, with k in proportion to w.
        const double reflection = LineReflection(lambda, line.waveNumber, length);
        std::vector<double> off;  // the frequencies of the build whose answer is off
        double worst = 0.0, worstAt = settings.angularFrequency;
        for (const double omega : settings.sweepFrequencies.empty() ? std::vector<double>{settings.angularFrequency} : settings.sweepFrequencies) {
            const double r = LineReflection(lambda, line.waveNumber * omega / settings.angularFrequency, length);
            if (!(r > kReflectionBound))
                continue;
            off.push_back(omega);
            if (r > worst) {
                worst = r;
                worstAt = omega;
            }
        }
        // Beyond the bound the mesh's line is no lossless TEM line to the
        // ports.
        if (reflection > kReflectionBound)
            lossAllowed = true;
        if (off.empty())
            continue;
        // The cut-off frequency of the mesh's line, in its filling.
        const double cutOff = Hertz(settings.angularFrequency * std::sqrt(lambda) / line.waveNumber);
        std::ostringstream text;
        text << std::setprecision(3) << "coaxial port " << entry.first
             << ": the mesh of its faces gives the line a cut-off near " << cutOff
             << " Hz, where a coaxial line has none; ";
        if (settings.sweepFrequencies.size() > 1)
            text << "from " << Hertz(off.front()) << " to " << Hertz(off.back()) << " Hz (" << off.size() << " of the "
                 << settings.sweepFrequencies.size() << " frequencies of the sweep from " << Hertz(settings.sweepFrequencies.front())
                 << " to " << Hertz(settings.sweepFrequencies.back()) << " Hz)";
        else
            text << "at " << Hertz(worstAt) << " Hz";
        text << " a matched line's answer would be off by up to |S11| " << worst;
        if (settings.sweepFrequencies.size() > 1)
            text << " (at " << Hertz(worstAt) << " Hz)";
        if (std::isfinite(length))
            text << " over the " << length << " m to coaxial port " << nearest;
        text << " (more the lower the frequency): take more cells across the gap or a higher element "
                "order (curved elements for round conductors)";
        std::ostringstream key;
        key << "coaxial cut-off of port " << entry.first;
        warnings.WarnOnce(key.str(), text.str());
    }
    return lossAllowed;
}

}  // namespace Morvek
