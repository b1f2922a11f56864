#ifndef QUENVAR_MODELER_PORTS_COAXIALLINES_H
#define QUENVAR_MODELER_PORTS_COAXIALLINES_H

#include <array>
#include <map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "core/Node.h"
#include "core/Properties.h"
#include "modeler/RunSettings.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/ports/WallRules.h"

namespace Morvek {

// The cut-off a nodal mesh gives the line of each coaxial port of the
// step, estimated from the line's static field over the port's faces and
// the tetrahedra on them, and the warning where it makes the answer far
// off.
class CoaxialLines {
public:
    typedef std::vector<boost::shared_ptr<Node> > NodeList;
    // The static field's energy and norm over a coaxial port's COP faces,
    // and what the port gives the line at them.
    struct CoaxialLine {
        double energy = 0.0;  // of the profile as the wall rules hold it
        double norm = 0.0;
        double freeEnergy = 0.0;  // of the profile itself
        double freeNorm = 0.0;
        // The farthest a conducting-wall vertex of the faces lies off both
        // radii (a polygonal conductor's sides do).
        double offRadius = 0.0;
        // The largest ratio of such an offset to the shortest edge of its face.
        double offEdgeShare = 0.0;
        // The significant digits its conducting-wall vertices were written with.
        int digits = 1;
        // Of the profile in the tetrahedra on the port's faces.
        double volumeEnergy = 0.0;
        double volumeNorm = 0.0;
        std::array<double, 3> axis{{0.0, 0.0, 0.0}};  // the port's, of its first face
        double waveNumber = 0.0;  // k = w sqrt(eps_r mu_r) / c
        std::array<double, 3> centre{{0.0, 0.0, 0.0}};
        int faces = 0;
    };

    CoaxialLines(Model& model, const RunSettings& settings, Warnings& warnings)
        : model(&model), settings(settings), warnings(warnings)
    {
    }

    // Forgets the lines, as a build start and a step end do.
    void Clear() { lines.clear(); }
    // The line of the port, created empty where new.
    CoaxialLine& Line(double portNumber) { return lines[portNumber]; }
    const std::map<double, CoaxialLine>& Lines() const { return lines; }
    // Adds a COP face (its full node list for the current order) to the
    // static-field estimate of its port's line, with the profile as the
    // wall rules hold it at the face's nodes.
    void RecordFace(const NodeList& geometry, const Properties& properties, double portNumber,
                    const WallRules& rules);
    // Adds each line's static-field energy and norm over the tetrahedra of
    // the elements (sorted vertex ids, property id) on its port's faces
    // (the port of each sorted face of the step's port statements).
    void AddVolumes(const std::vector<std::array<int, 5> >& elements,
                    const std::map<std::array<int, 3>, double>& portFaces, const ModelMesh& mesh,
                    const WallRules& rules);
    // Warns once per port where the mesh at a coaxial port gives the line a
    // cut-off close enough to the frequency to make its answer far off.
    // True when a line reflects beyond the bound at the frequency: the
    // mesh's line is then no lossless TEM line to the ports.
    bool WarnCoaxialLineCutOff();

private:
    Model* model;                 // not owned
    const RunSettings& settings;  // not owned
    Warnings& warnings;           // not owned
    std::map<double, CoaxialLine> lines;
};

}  // namespace Morvek

#endif
