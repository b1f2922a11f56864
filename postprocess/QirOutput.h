#ifndef QUENVAR_POSTPROCESS_QIROUTPUT_H
#define QUENVAR_POSTPROCESS_QIROUTPUT_H

#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "postprocess/Output.h"

namespace Morvek {

// Writes the model's result mesh and nodal results to the compressed binary
// results file "<name>.velmor.res", with one console line per printed
// result. The file is written under its partial name (core/OutputFiles.h)
// and is noted for the run's commit once Close has finished it. The file is
// the writer's single results file, so at most one QirOutput with a file
// exists at a time.
class QirOutput : public Output {
public:
    // Opens "<Filename>.velmor.res.partial" and writes its header;
    // std::runtime_error "error opening results file:/<file name>/" with the
    // system's reason when that fails.
    QirOutput(boost::shared_ptr<Model> model, String Filename);
    // Writes to no file of its own.
    explicit QirOutput(boost::shared_ptr<Model> model);
    // Closes the results file that this object opened, if Close did not; it
    // keeps its partial name.
    ~QirOutput() override;

    // Finishes the results file and notes it for the run's commit; raises
    // std::runtime_error naming the file when it could not be written in full.
    void Close() override;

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
    // Raises the write error of the results file when a writer call failed.
    void Check(int code);
    [[noreturn]] void Fail();

    boost::shared_ptr<Model> mModel;
    String mFileName;        // the results file's final name, empty when none was opened
    bool mOwnsFile = false;  // this object opened the writer's results file
    bool mFailed = false;    // a write error of the file has been raised
};

}  // namespace Morvek

#endif
