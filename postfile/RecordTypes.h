#ifndef QUENVAR_POSTFILE_RECORDTYPES_H
#define QUENVAR_POSTFILE_RECORDTYPES_H

// The type codes of the results file's records, shared by the writer and
// the result-group checker.
// Element type codes 0 to 10: "", "Point", "Linear", "Triangle",
// "Quadrilateral", "Tetrahedra", "Hexahedra", "Prism", "Pyramid", "Sphere",
// "Circle".
// Result type codes 0 to 5: "Scalar", "Vector", "Matrix",
// "PlainDeformationMatrix", "MainMatrix", "LocalAxes".

// The type's name, with ":<dim>" when dim is one of its allowed dimensions
// (a message on standard output when it is not); the text lives in one
// buffer that the next call overwrites.
const char* ResultTypeText(int type, unsigned dim);
// The first and the last allowed dimension of the type, 0 for an unknown type.
void ResultTypeDims(int type, int* first, int* last);
// The element type's name, "" outside the table.
const char* ElementTypeName(int code);

#endif
