#ifndef QUENVAR_MODELER_CONSTRAINTS_PERIODICPAIRING_H
#define QUENVAR_MODELER_CONSTRAINTS_PERIODICPAIRING_H

// The pairing run of one periodic pair, shared by the files of the
// constraints part that search the master surface (PeriodicPairing.cpp) and
// check the images of the slave nodes on it (PeriodicImageChecks.cpp).

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/Model.h"
#include "core/String.h"
#include "modeler/constraints/Constraints.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"

namespace Morvek {

// One pairing run: the coordinates it compares, the constraint maps it
// writes and the searches of the local point on the master surface. The
// steps of both families are these operations of their pairs.
struct Constraints::PeriodicPairing {
    using Triangle = PeriodicTriangle;
    using Triangles = PeriodicTriangles;
    using Local = LocalPoint;  // (xi, eta)
    using Coordinates = std::array<double, 2>;

    Constraints& m;
    bool second;  // the second pair: (rho, z) of the slave against (y, z) of the master
    std::map<int, int>& nodeMap;
    std::map<int, std::vector<int> >& edgeMap;
    std::map<int, std::vector<int> >& faceMap;
    std::map<int, double>& edgeParameters;
    std::map<int, std::vector<double> >& faceParameters;
    double tol;

    // A point or image of the messages, with the digits of the model's
    // rounding, as the command language writes numbers.
    template <class Point>
    std::string PointText(const Point& point, int count = 3) const
    {
        return geometry::PointText(point, geometry::CarriedDigitUnit(geometry::LargestMagnitude(m.model)), count);
    }

    // --- the coordinates, the searches of the local point and the ties
    Coordinates SlaveCoordinates(const Node& node) const;
    Coordinates SlaveCoordinates(int slave) const;
    Coordinates MasterCoordinates(int id) const;
    static double Distance(const Coordinates& a, const Coordinates& b);
    Coordinates MapToMaster(double xi, double eta, const Triangle& t) const;
    bool IsPaired(int s) const;
    int FindNearestMasterNode(const Coordinates& s, const Triangles& masters) const;
    bool TryNodeMatch(int slave, const Coordinates& s, int master) const;
    double GridSearch(const Coordinates& s, const Triangle& t, double xiFrom, double xiTo,
                      double etaFrom, double etaTo, double step, Local& best) const;
    void LocateInPatch(const Coordinates& s, const Triangles& patch, std::vector<Local>& perTriangle,
                       Triangle& bestIds, Local& best) const;
    void RefineInPatch(const Coordinates& s, double h, const Triangles& patch,
                       std::vector<Local>& perTriangle, Triangle& bestIds, Local& best) const;
    void RefineInTriangle(const Coordinates& s, double h, const Triangle& bestIds, Local& best) const;
    void RecordEdgeConstraint(int slave, const Triangle& i, double a, double b) const;
    void RecordConstraint(int slave, const Triangle& i, const Local& p) const;
    Coordinates TiedPoint(int slave) const;
    void TieWeights(int slave, std::vector<int>& ids, std::vector<double>& weights) const;
    boundary::Vec3 TiedPosition(int slave) const;
    static double Separation(const Coordinates& a, const Coordinates& b);

    // A slave node whose image misses the master faces of its key, or lies
    // on them away from the master node a tolerance above 0.1 ties it to.
    struct Miss {
        int slave = 0;
        unsigned key = 0;
        bool radial = false;
        Coordinates image{0.0, 0.0};
        Coordinates nearest{0.0, 0.0};  // the closest point of the master faces, or the tie
        double distance = 0.0;
        double edge = 0.0;  // the longest edge of the master face nearest to the image
    };

    // The master faces of one key, each cut into small straight triangles
    // of its quadratic image, with their bounding boxes; cut when a slave
    // node's tie lies off its image.
    struct MasterSurface {
        unsigned key = 0;
        const Triangles* masters = nullptr;  // not owned
        double rounding = 0.0;   // the rounding of the coordinates
        double tolerance = 0.0;  // an image this close lies on the faces
        std::vector<std::vector<Coordinates>> points;  // per face, the grid of its image
        std::vector<std::array<double, 4>> boxes;       // per face: u, v from; u, v to
        std::vector<double> edges;                       // per face, its longest edge
        std::vector<Miss> off;    // images off the faces
        std::vector<Miss> loose;  // ties away from the image on the faces
        // How far apart the rounding of the coordinates may put two copies
        // of one point, and the wall nodes that lie further off the master
        // edge they are tied to.
        double copies = 0.0;
        std::vector<Miss> apart;
        // Per paired slave node, how far the pair moves it across its plane
        // onto the point it is tied to: along z (first pair), along x, or
        // the turn about the z axis (rotational) with the node's radius.
        struct Across {
            int slave = 0;
            bool radial = false;
            double move = 0.0;
            double radius = 0.0;
        };
        std::vector<Across> across;
    };

    // --- the checks of the images of the slave nodes on the master faces
    double LongestEdge(const Triangle& t) const;
    MasterSurface Surface(unsigned key, const Triangles& masters, const Triangles& slaves) const;
    void Sample(MasterSurface& surface) const;
    double DistanceToSurface(const Coordinates& s, MasterSurface& surface, std::size_t& face,
                             Coordinates& nearest) const;
    void CheckImage(int slave, MasterSurface& surface) const;
    void CheckCoincidence(int slave, MasterSurface& surface) const;
    void ReportApart(const MasterSurface& surface) const;
    static const Miss* Farthest(const std::vector<Miss>& misses);
    String Describe(const Miss& miss) const;
    void Report(const MasterSurface& surface) const;
    void NoteAcross(int slave, MasterSurface& surface) const;
    void ReportAcross(const MasterSurface& surface) const;
    void CheckMasterPlane(const MasterSurface& surface) const;

    // --- the pairing of the nodes of each key
    void Locate(int slave, const Coordinates& s, int centre, const Triangles& masters) const;
    void Run(TriangleLists& slaves, TriangleLists& masterLists);
    bool PairNode(int slave, const Triangles& masters);
};

}  // namespace Morvek

#endif
