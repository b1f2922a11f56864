#ifndef QUENVAR_MODELER_MESH_MODELMESH_H
#define QUENVAR_MODELER_MESH_MODELMESH_H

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

namespace Morvek {

// The mesh part: the high-order node records, the vertices' property ids, the
// edge statistics and the element checks' node list.
struct ModelMesh {
    // Maps of high-order nodes: key = product of the vertex ids (32-bit,
    // wrapping); a bucket holds records [vertex ids..., node ids...].
    typedef std::map<std::uint32_t, std::vector<std::vector<int> > > NodeRecordMap;
    typedef std::vector<boost::shared_ptr<Node> > NodeList;
    NodeRecordMap edgeNodes;
    NodeRecordMap faceNodes;
    NodeRecordMap interiorNodes;
    // Property id of an element naming each vertex, as written; the contact
    // statements, which keep region ids in 16 bits, refuse one that does not
    // fit there.
    std::map<unsigned int, int> vertexPropertyIds;
    double longestEdgeLength = 0.0;
    double shortestEdgeLength = 0.0;
    int longestEdgeNodes[2] = {0, 0};
    int shortestEdgeNodes[2] = {0, 0};
    bool flatTetrahedronWarned = false;  // CheckTetrahedronShape names one element
    // The vertices of the element that the checks of every volume element
    // look at, in a list that keeps its room.
    NodeList checkedElementNodes;
    std::vector<bool> usedNodes;
    double largestNodeCoordinate = 0.0;
    std::size_t largestCoordinateNodes = 0;
};

}  // namespace Morvek

#endif
