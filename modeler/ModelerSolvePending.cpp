// Transforms of the solve that other parts of the modeler provide. Until
// they are merged, each one does nothing when its condition does not hold
// and refuses to run silently when it does.

#include "modeler/Modeler.h"

#include <stdexcept>

namespace Morvek {

namespace {

[[noreturn]] void TransformNotAvailable(const char* operation)
{
    String message;
    message << "Modeler::" << operation << " is not available yet";
    throw std::logic_error(message);
}

}  // namespace

void Modeler::TransformNodalFieldsToCartesian()
{
    if (ea3D)
        TransformNotAvailable("TransformNodalFieldsToCartesian");
}

void Modeler::TransformLocalFrameFieldsToCartesian()
{
    if (!localFrameNormals.empty() && !ez3D)
        TransformNotAvailable("TransformLocalFrameFieldsToCartesian");
}

}  // namespace Morvek
