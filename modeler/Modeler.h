#ifndef QUENVAR_MODELER_MODELER_H
#define QUENVAR_MODELER_MODELER_H

#include <complex>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "core/Node.h"
#include "core/Properties.h"
#include "core/PropertyFunctions.h"
#include "core/String.h"
#include "core/Variable.h"
#include "core/Vector.h"

namespace Morvek {

// The finite-element driver of a run: creates nodes and their degrees of
// freedom, holds the option words, numbers the equations, and builds,
// solves and post-processes the linear system of each frequency step.
class Modeler {
public:
    explicit Modeler(boost::shared_ptr<Model> model);
    virtual ~Modeler();

    Modeler(const Modeler&) = delete;
    Modeler& operator=(const Modeler&) = delete;

    // --- model, problem name, degrees of freedom -------------------------
    const boost::shared_ptr<Model>& GetModel() const { return model; }
    const String& GetProblemName() const { return problemName; }
    void SetProblemName(const String& name) { problemName = name; }
    DofSet& GetDofSet() { return dofSet; }
    const DofSet& GetDofSet() const { return dofSet; }

    // --- options and frequency --------------------------------------------
    // Applies one option word; a word that is no option changes nothing.
    void SetOption(const String& word);
    // Angular frequency in rad/s.
    void SetFrequency(double omega) { angularFrequency = omega; }
    double GetFrequency() const { return angularFrequency; }
    int GetElementOrder() const { return elementOrder; }
    bool GetCurvedElements() const { return curvedElements; }
    bool GetExy3D() const { return exy3D; }
    bool GetEz3D() const { return ez3D; }
    bool GetEa3D() const { return ea3D; }
    bool GetContactAWg() const { return contactAWg; }
    bool GetReadInitialGuess() const { return readInitialGuess; }
    bool GetWriteSolutionEachStep() const { return writeSolutionEachStep; }
    bool GetWriteSolutionAtEnd() const { return writeSolutionAtEnd; }
    int GetThreadCount() const { return threadCount; }

    // --- nodes and properties ---------------------------------------------
    // Creates node (id, x, y, z), adds it to the model and gives it its
    // three degrees of freedom. The id must be the next one (1, 2, 3, ...),
    // because nodes are found again at position id - 1.
    void GenerateNode(int id, double x, double y, double z);

    // Stores a constant value of the variable in the property set of the
    // id, creating the set when the id has none.
    template <class T>
    void SetConstantProperty(int id, const Variable<T>& variable, const T& value)
    {
        if (!model->GetProperties(id))
            model->SetProperties(id, boost::make_shared<Properties>(model.get()));
        boost::shared_ptr<PropertyFunction<T> > function =
            boost::make_shared<ConstantProperty<T> >(value);
        model->GetProperties(id)->SetValue(variable, function);
    }

    // --- equation numbering -----------------------------------------------
    // Free degrees of freedom get 0, 1, 2, ... in set order, fixed ones the
    // ids from the set size - 1 downwards; sizes the system to the free count.
    void NumberEquations();
    int GetFreeEquationCount() const { return freeEquationCount; }
    Vector<std::complex<double> >& GetSolution() { return solution; }
    Vector<std::complex<double> >& GetRightHandSide() { return rightHandSide; }

    // --- degrees of freedom from statements -------------------------------
    void FixComponentDof(int nodeId, const Variable<double>& variable, const double& value);
    void FixComponentDof(int nodeId, const Variable<double>& variable, const Vector<double>& values);
    void FreeComponentDof(int nodeId, const Variable<double>& variable);

    // --- high-order nodes and node lists ----------------------------------
    void GetTetrahedronNodes(int vertexIds[4], Vector<int>& nodeIds);
    void CreateHONodes(int nodeIds[4]);
    void MarkHONodes(int nodeIds[4], int propertyId);

    // --- singular-node layers ---------------------------------------------
    void BeginFindSing2L();
    void FindSing2LElement(int nodeIds[4]);
    void EndFindSing2L();
    void FindSing3L(int nodeIds[4]);
    void FindSing4L(int nodeIds[4]);
    void FindSing5L(int nodeIds[4]);
    void FindSing6L(int nodeIds[4]);

    // --- build, solver, solve, sweep steps --------------------------------
    void StartBuild();
    void CreateLinearSolver(String preconditionerName, String solverName, int maxIterations,
                            int printInterval, double tolerance);
    void Solve();
    void EndFirstSweepStep();
    void EndSweepStep();
    // Prints the port and integral reports of the sums gathered so far.
    void Project();

    // --- element generation -----------------------------------------------
    void GenerateVolumeElement(int nodeIds[4], int propertyId);
    void GenerateSourceElement(const int nodeIds[4], int propertyId);
    void GenerateVolIntElement(const int nodeIds[4], int id);
    void GenerateSurfIntElement(const int nodeIds[4], int id);
    void GeneratePBCElement(const int nodeIds[4], int propertyId);
    void GenerateFarFieldElement(const int nodeIds[4]);
    void GenerateGenRobinElement(const int nodeIds[4], int propertyId);
    void GenerateRWPortTE10Element(const int nodeIds[4], int propertyId);
    void GenerateCoaxPortTEMElement(const int nodeIds[4], int propertyId);
    void GenerateProjectionRWPortTE10(const int nodeIds[4], int propertyId);
    void GenerateProjectionCoaxialTEM(const int nodeIds[4], int propertyId);
    void GeneratePECElement(const std::vector<int>& nodeIds);
    void GeneratePMCElement(const std::vector<int>& nodeIds);
    void GenerateSPECElement(const std::vector<int>& nodeIds);
    void GenerateTEPMCElement(const std::vector<int>& nodeIds);
    void GenerateVEQElement(const std::vector<int>& nodeIds);
    void GenerateCorrectCtCNormal(const Vector<int>& nodeIds);
    void GenerateContact(const Vector<int>& nodeIds);

    // --- nodal results ----------------------------------------------------
    void CalculateNodal(unsigned short key);
    void InitializeCalculateH();
    void CalculateHElement(int nodeIds[4], int propertyId);
    void CalculateJouleHeatingElement(int nodeIds[4], int propertyId);
    void InitializeCalculateJ();
    void CalculateJElement(int nodeIds[4], int propertyId);
    void CalculateJSourceElement(const int nodeIds[4], int propertyId);
    void FinalizeCalculateJ();

private:
    const std::complex<double> complexZero{0.0, 0.0};
    boost::shared_ptr<Model> model;
    Vector<std::complex<double> > solution;
    Vector<std::complex<double> > rightHandSide;
    double angularFrequency = 0.0;
    DofSet dofSet;
    String problemName;
    int freeEquationCount = 0;

    // Option words; each flag is false and the order 2 until a word sets it.
    int elementOrder = 2;
    bool curvedElements = false;
    bool exy3D = false;
    bool ez3D = false;
    bool ea3D = false;
    bool contactAWg = false;
    bool readInitialGuess = false;
    bool writeSolutionEachStep = false;
    bool writeSolutionAtEnd = false;
    int threadCount = 1;
};

}  // namespace Morvek

#endif
