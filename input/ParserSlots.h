#pragma once
// Values the parser leaves for the node and element commands; shared by every
// parser, the nested parses of side files included.

#include "core/String.h"
#include "core/Vector.h"

extern int CurrentNodeId;
extern double CurrentNodeX;
extern double CurrentNodeY;
extern double CurrentNodeZ;
extern int CurrentElementNodes[4];
extern int CurrentPropertyId;
extern Morvek::Vector<int> CurrentNodesList;
extern Morvek::String CurrentElementWord;
extern Morvek::String ElementsGroupName;
