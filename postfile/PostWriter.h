#ifndef QUENVAR_POSTFILE_POSTWRITER_H
#define QUENVAR_POSTFILE_POSTWRITER_H

// The post-processing results file writer: free functions over one
// module-wide writer state (a results file, an optional separate mesh file,
// the current output of the mesh functions, the result and values-header
// flags and the result-group checker). Every function gives an int:
//   0 success,
//   1 a failed write, or a file or state that the call needs is missing,
//   2 a writer variant other than 0, 1, 2 (open functions),
//   4 the file cannot be opened (open functions),
//   5 the header of the results file was not written in full,
//  -1 a value inside a result group whose type differs from the next
//     description.
// Names are copied, their double quotes become apostrophes, and they are
// written between double quotes. Header lines are cut to 8191 characters.
// The writer raises no errors.

#include "postfile/RecordTypes.h"

class CPostFile;

// Writer variants.
enum {
  POST_ASCII = 0,         // plain text
  POST_ASCII_ZIPPED = 1,  // gzip-compressed text
  POST_BINARY = 2         // gzip-compressed binary records
};

// Element and result type codes: postfile/RecordTypes.h.
// Locations: 0 "OnNodes", any other "OnGaussPoints" (1 with a set name).

// ---- internal functions ----
// A new unopened file of the variant (owned by the caller), null for others.
CPostFile* CreatePostFile(int variant);
void ReplaceQuotes(char* text);

// ---- results and mesh files ----
int OpenResultFile(const char* name, int variant);
int CloseResultFile();
int OpenMeshFile(const char* name, int variant);
int CloseMeshFile();
int SelectCurrentOutput();
int FlushResultFile();

// ---- meshes ----
int BeginMesh(const char* name, int dimension, int elementType, int nodesPerElement);
int BeginMeshColor(const char* name, int dimension, int elementType, int nodesPerElement,
                   double r, double g, double b);
int EndMesh();
int BeginMeshGroup(const char* name);
int EndMeshGroup();
int BeginCoordinates();
int WriteCoordinates(int id, double x, double y, double z);
int WriteCoordinates2D(int id, double x, double y);
int EndCoordinates();
int BeginElements();
// nodes: the mesh's nodes per element ids.
int WriteElement(int id, const int* nodes);
// nodes: the mesh's nodes per element ids followed by the material number.
int WriteElementMaterial(int id, const int* nodes);
int WriteSphere(int id, int node, double radius);
int WriteSphereMaterial(int id, int node, double radius, int material);
int WriteCircle(int id, int node, double radius, double nx, double ny, double nz);
int WriteCircleMaterial(int id, int node, double radius, double nx, double ny, double nz,
                        int material);
int EndElements();

// ---- Gauss points and range tables ----
int BeginGaussPoints(const char* name, int elementType, const char* meshName, int pointCount,
                     int nodesIncluded, int internal);
int WriteGaussPoint2D(double x, double y);
int WriteGaussPoint3D(double x, double y, double z);
int EndGaussPoints();
int BeginRangeTable(const char* name);
int WriteMinRange(double max, const char* name);
int WriteRange(double min, double max, const char* name);
int WriteMaxRange(double min, const char* name);
int EndRangeTable();

// ---- results ----
int BeginResult(const char* name, const char* analysis, double step, int type, int location,
                const char* gaussPoints, const char* rangeTable, int componentCount,
                const char* const* componentNames);
int BeginResultHeader(const char* name, const char* analysis, double step, int type,
                      int location, const char* gaussPoints);
int SetResultRange(const char* name);
int SetResultComponents(int count, const char* const* names);
int SetResultUnit(const char* name);
int BeginValues();
int BeginResultGroup(const char* name, double step, int location, const char* gaussPoints);
int AddResultDescription(const char* name, int type);
int AddResultDescriptionDimension(const char* name, int type, int dim);
int BeginOnGroup(const char* name);
int EndOnGroup();
int EndResult();

// ---- value writers (one row per node or element) ----
int WriteScalar(int id, double v);
int Write2DVector(int id, double x, double y);
int Write3DVector(int id, double x, double y, double z);
int WriteVectorModulus(int id, double x, double y, double z, double modulus);
int Write2DMatrix(int id, double sxx, double syy, double sxy);
int Write3DMatrix(int id, double sxx, double syy, double szz, double sxy, double syz,
                  double sxz);
int WritePlainDeformationMatrix(int id, double sxx, double syy, double sxy, double szz);
int WriteMainMatrix(int id, double si, double sii, double siii, double vix, double viy,
                    double viz, double viix, double viiy, double viiz, double viiix,
                    double viiiy, double viiiz);
int WriteLocalAxes(int id, double a, double b, double c);

#endif
