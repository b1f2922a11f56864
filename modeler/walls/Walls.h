#ifndef QUENVAR_MODELER_WALLS_WALLS_H
#define QUENVAR_MODELER_WALLS_WALLS_H

#include <array>
#include <complex>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Node.h"
#include "core/String.h"
#include "core/Vector.h"
#include "modeler/walls/FacetedWalls.h"
#include "modeler/walls/ReentrantEdges.h"

namespace Morvek {

// The walls part: the normals and faces of the wall conditions, the local
// frames they give, and the re-entrant edges of the conducting walls.
struct Walls {
    std::map<unsigned int, Vector<double> > localFrameNormals;
    std::map<unsigned int, std::vector<Vector<double> > > pecNormals;
    std::map<unsigned int, std::vector<Vector<double> > > pmcNormals;
    std::map<unsigned int, std::vector<Vector<double> > > specNormals;
    std::map<unsigned int, std::vector<Vector<double> > > tepmcNormals;
    // The faces that filled the four normal maps above, in statement order;
    // emptied together with the maps.
    std::vector<boundary::WallFace> pecFaces;
    std::vector<boundary::WallFace> pmcFaces;
    std::vector<boundary::WallFace> specFaces;
    std::vector<boundary::WallFace> tepmcFaces;
    // The condition and sorted vertices of every face recorded above.
    std::set<std::pair<std::string, std::array<int, 3> > > givenWallFaces;
    // After a build start, the number of normals each wall node of each map
    // held then; and whether the last wall face recorded after it leaves
    // those normals at one of its nodes (a later build start would mix the
    // smoothed normals of the first with its faces').
    std::map<const void*, std::map<unsigned int, std::size_t> > builtWallNormals;
    bool lastWallLeavesBuiltNormals = false;
    // Conducting-wall nodes where faces meet at a sharp edge or corner, from
    // the smoothing to the fixing step of one build start.
    std::set<unsigned> sharpPecNodes;
    // Per wall node, the most that the written digits of the walls'
    // vertices may tilt its normal (radians), as the build starts found it.
    std::map<int, double> wallDigitsTilt;
    // Re-entrant edges of the conducting walls, checked once per build.
    boundary::ReentrantEdgeCheck reentrantEdges;
};

}  // namespace Morvek

#endif
