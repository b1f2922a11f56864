// The cut-off a nodal mesh gives a coaxial line. The line's static field
// E = r / (|r|^2 ln(b/a)) has neither divergence nor curl, but no piecewise
// polynomial field holds it exactly: the best field of the mesh keeps an
// energy lambda per unit norm, so the mesh's line carries its TEM wave with
// beta^2 = k^2 - lambda, as a guide of cut-off wave number sqrt(lambda). The
// port takes beta = k, and the line reflects where k^2 is not large against
// lambda (at low frequencies most, where the line is shorter than a
// wavelength: |S11| about lambda L / 2k). lambda falls as h^(2p) with the
// cells across the gap, and for flat elements with the facets of the walls.
// The estimate takes lambda of the profile interpolated on the port's faces,
// an upper bound of the mesh's own.

#include "modeler/Modeler.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "core/Variables.h"
#include "elements/CoaxialPortTEM.h"
#include "modeler/Reports.h"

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

void Modeler::RecordCoaxialLineFace(const NodeList& geometry, const Properties& properties, double portNumber)
{
    const CoaxialPort port = CoaxialPort::Read(properties);
    const StaticFieldEnergy face = CoaxialStaticFieldEnergy(port, geometry, elementOrder, curvedElements);
    StepChecks::CoaxialLine& line = stepChecks.coaxialLines[portNumber];
    line.energy += face.energy;
    line.norm += face.norm;
    line.waveNumber = port.omega * std::sqrt(port.epsilonR * port.muR * ElementConstants::Mu0TimesEps0);
    line.centre = {{port.centre[0], port.centre[1], port.centre[2]}};
    ++line.faces;
}

void Modeler::WarnCoaxialLineCutOff()
{
    const auto& lines = stepChecks.coaxialLines;
    for (const auto& entry : lines) {
        const StepChecks::CoaxialLine& line = entry.second;
        if (!(line.norm > 0.0) || !(line.waveNumber > 0.0))
            continue;
        const double lambda = line.energy / line.norm;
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
        const double reflection = LineReflection(lambda, line.waveNumber, length);
        if (!(reflection > kReflectionBound))
            continue;
        // The cut-off frequency of the mesh's line, in its filling.
        const double cutOff = Hertz(angularFrequency * std::sqrt(lambda) / line.waveNumber);
        std::ostringstream text;
        text << std::setprecision(3) << "coaxial port " << entry.first
             << ": the mesh of its faces gives the line a cut-off near " << cutOff
             << " Hz, where a coaxial line has none; at " << Hertz(angularFrequency)
             << " Hz a matched line's answer would be off by up to |S11| " << reflection;
        if (std::isfinite(length))
            text << " over the " << length << " m to coaxial port " << nearest;
        text << " (more the lower the frequency): take more cells across the gap or a higher element "
                "order (curved elements for round conductors)";
        std::ostringstream key;
        key << "coaxial cut-off of port " << entry.first;
        WarnOnce(key.str(), text.str());
    }
}

}  // namespace Morvek
