#ifndef QUENVAR_MODELER_CONSTRAINTS_CONSTRAINTS_H
#define QUENVAR_MODELER_CONSTRAINTS_CONSTRAINTS_H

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
#include "modeler/constraints/ContactRecord.h"

namespace Morvek {

// The constraints part: the periodic pairs and their ties, and the contact
// ties between regions.
struct Constraints {
    std::map<unsigned int, std::vector<Vector<double> > > contactNormalTerms;
    std::map<unsigned int, std::vector<Vector<double> > > correctedNormalTerms;
    std::map<unsigned int, Vector<double> > contactNodeNormals;
    std::map<unsigned int, int> contactPairs;
    std::map<unsigned int, ContactRecord> contactRecords;
    // Periodic-boundary triangles (six node ids each) by boundary key.
    std::map<unsigned int, std::vector<std::vector<int> > > pbcElements11;
    std::map<unsigned int, std::vector<std::vector<int> > > pbcElements12;
    std::map<unsigned int, std::vector<std::vector<int> > > pbcElements21;
    std::map<unsigned int, std::vector<std::vector<int> > > pbcElements22;
    // The periodic faces of codes 11, 12, 21 and 22 whose pairs were not
    // applied (at an element order other than 2).
    std::array<std::map<unsigned int, std::vector<std::vector<int> > >, 4> unappliedPbcElements;
    std::map<int, int> nodeConstraintsXY;
    std::map<int, int> nodeConstraintsRZ;
    std::map<int, std::vector<int> > edgeConstraintsXY;
    std::map<int, std::vector<int> > edgeConstraintsRZ;
    std::map<int, std::vector<int> > faceConstraintsXY;
    std::map<int, std::vector<int> > faceConstraintsRZ;
    std::map<int, double> edgeParametersXY;
    std::map<int, double> edgeParametersRZ;
    std::map<int, std::vector<double> > faceParametersXY;
    std::map<int, std::vector<double> > faceParametersRZ;
    double pbcTolerance = 0.0;
    bool radialPeriodicity = false;
};

}  // namespace Morvek

#endif
