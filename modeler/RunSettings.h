#ifndef QUENVAR_MODELER_RUNSETTINGS_H
#define QUENVAR_MODELER_RUNSETTINGS_H

#include <vector>

#include "core/String.h"

namespace Morvek {

// The option words, the element order and the frequencies of a run: every
// part of the modeler reads them, and only the modeler's facade sets them.
struct RunSettings {
    int elementOrder = 2;
    bool curvedElements = false;
    bool exy3D = false;
    bool ez3D = false;
    bool ea3D = false;
    bool contactAWg = false;
    bool readInitialGuess = false;
    bool writeSolutionEachStep = false;
    bool writeSolutionAtEnd = false;
    int threadCount = 1;
    double angularFrequency = 0.0;  // rad/s
    // The highest frequency of the sweep the build runs (0 without a sweep),
    // for the warnings that hold at every frequency of it.
    double sweepTop = 0.0;
    // The frequencies of that sweep (none without a sweep), for the warnings
    // that name where in the sweep they hold.
    std::vector<double> sweepFrequencies;
    bool sweepBuild = false;  // the build runs a sweep, which writes the graph files
};

// Reports and messages show frequencies in hertz: the frequency of angular
// frequency omega.
inline double Hertz(double omega) { return omega / 6.283185307179586; }

// The warnings of a run on standard error, each written once: a part of the
// modeler that warns holds a reference to the run's one list.
class Warnings {
public:
    // Writes "warning: <text>", once per text and run.
    void WarnOnce(const String& text) { WarnOnce(text, text); }
    // The same, once per key (one warning of each kind per port, say).
    void WarnOnce(const String& key, const String& text);

private:
    std::vector<String> written;  // the keys already warned; a run gives few
};

}  // namespace Morvek

#endif
