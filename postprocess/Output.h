#ifndef QUENVAR_POSTPROCESS_OUTPUT_H
#define QUENVAR_POSTPROCESS_OUTPUT_H

#include "core/Matrix.h"
#include "core/String.h"
#include "core/Variable.h"
#include "core/Vector.h"

namespace Morvek {

// The interface through which the kernel hands nodal results and the result
// mesh to a post-processing file. Every operation does nothing here.
class Output {
public:
    Output() = default;
    virtual ~Output() = default;

    // One nodal result block of the variable's current-step values.
    virtual void Print(const Variable<Matrix<double> >&) {}
    virtual void Print(const Variable<Vector<double> >&) {}
    virtual void Print(const Variable<double>&) {}

    virtual void PrintOnGaussPoints(const Variable<double>&, const String&) {}
    virtual void PrintOnGaussPoints(const Variable<Matrix<double> >&, const String&) {}
    virtual void PrintOnGaussPoints(const Variable<Vector<double> >&, const String&) {}

    virtual void Reserved() {}

    // One element of the current mesh: the id, then the mesh's node ids
    // followed by the material number in nodes.
    virtual void WriteElement(int, int*) {}
    // The mesh header and the coordinates of every node; opens the element
    // block. Order 2 gives ten-node tetrahedra, any other four-node ones.
    virtual void PrintResultMesh(int) {}
    // Closes the element block and the mesh.
    virtual void EndResultMesh() {}

    // Finishes the output file at the end of a run that went well.
    virtual void Close() {}
};

}  // namespace Morvek

#endif
