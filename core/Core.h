#ifndef QUENVAR_CORE_CORE_H
#define QUENVAR_CORE_CORE_H

// Every header of the framework core.
#include "core/Error.h"
#include "core/GeometryContainers.h"
#include "core/Matrix.h"
#include "core/Model.h"
#include "core/Node.h"
#include "core/Point.h"
#include "core/Properties.h"
#include "core/PropertyFunctions.h"
#include "core/SolutionSteps.h"
#include "core/String.h"
#include "core/Variable.h"
#include "core/Variables.h"
#include "core/VariablesContainer.h"
#include "core/Vector.h"

#endif
