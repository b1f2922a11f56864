#ifndef QUENVAR_POSTPROCESS_QIROUTPUT_H
#define QUENVAR_POSTPROCESS_QIROUTPUT_H

#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "postprocess/Output.h"

namespace Morvek {

// Writes the model's result mesh and nodal results to the compressed binary
// results file "<name>.velmor.res", with one console line per printed
// result. The file is the writer's single results file, so at most one
// QirOutput with a file exists at a time.
class QirOutput : public Output {
public:
    // Opens "<Filename>.velmor.res" and writes its header; std::runtime_error
    // "error opening results file:/<file name>/" when that fails.
    QirOutput(boost::shared_ptr<Model> model, String Filename);
    // Writes to no file of its own.
    explicit QirOutput(boost::shared_ptr<Model> model);
    // Closes the results file that this object opened.
    ~QirOutput() override;

    QirOutput(const QirOutput&) = delete;
    QirOutput& operator=(const QirOutput&) = delete;

    void Print(const Variable<Matrix<double> >& variable) override;
    void Print(const Variable<Vector<double> >& variable) override;
    void Print(const Variable<double>& variable) override;

    void WriteElement(int id, int* nodes) override;
    void PrintResultMesh(int order) override;
    void EndResultMesh() override;

private:
    // Prints the console line of a result and gives its step.
    double BeginPrint(const char* kind, const String& name) const;

    boost::shared_ptr<Model> mModel;
    String mFileName;      // the results file's name, empty when none was opened
    bool mOwnsFile = false;  // this object opened the writer's results file
};

}  // namespace Morvek

#endif
