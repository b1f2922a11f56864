#include "postprocess/QirOutput.h"

#include <cerrno>
#include <iostream>
#include <stdexcept>
#include <string>

#include "core/OutputFiles.h"
#include "postfile/PostWriter.h"

namespace Morvek {

namespace {

// Result type codes and the location of nodal results in the writer.
constexpr int kScalar = 0;
constexpr int kVector = 1;
constexpr int kMatrix = 2;
constexpr int kOnNodes = 0;
constexpr int kTetrahedra = 5;

int BeginNodalResult(const String& name, double step, int type)
{
    return BeginResult(name.c_str(), "QUENVAR", step, type, kOnNodes, nullptr, nullptr, 0, nullptr);
}

// Whether m(0, j) exists for every column j of the matrix through its
// element access (row 0 and the columns counted from its first indices).
bool HasRowZero(const Matrix<double>& m)
{
    return m.FirstColumn() == 0 && m.FirstRow() <= 0 &&
           static_cast<unsigned>(-m.FirstRow()) < m.Rows();
}

}  // namespace

QirOutput::QirOutput(boost::shared_ptr<Model> model, String Filename) : mModel(model)
{
    String name = Filename;
    name << ".velmor.res";
    RefuseOutputOverInput(name, "the results file " + std::string(name));
    const std::string partial = PartialName(name);
    // The system's error number of the failed creation or header write
    // tells why.
    errno = 0;
    if (OpenResultFile(partial.c_str(), POST_BINARY) != 0)
        throw std::runtime_error("error opening results file:/" + partial + "/" +
                                 SystemReason(errno));
    mFileName = name;
    mOwnsFile = true;
}

QirOutput::QirOutput(boost::shared_ptr<Model> model) : mModel(model) {}

// Closing finishes the compressed stream. A results file that could not be
// written in full, and whose failure was not raised already, is named on
// the error stream, since the run cannot raise an error any more.
QirOutput::~QirOutput()
{
    if (mOwnsFile && CloseResultFile() != 0 && !mFailed)
        std::cerr << "error: results file not written completely: /" << PartialName(mFileName)
                  << "/" << std::endl;
}

void QirOutput::Close()
{
    if (!mOwnsFile)
        return;
    mOwnsFile = false;
    errno = 0;
    if (CloseResultFile() != 0)
        Fail();
    NotePartialFile(mFileName);
}

// The writer reports a failed write by its result. An output without a file
// of its own has nothing to report. After a call that went well the error
// number is cleared, so that a failure shows the reason of its own write.
void QirOutput::Check(int code)
{
    if (code == 0)
        errno = 0;
    else if (mOwnsFile)
        Fail();
}

// The system's error number of the failed write tells why it failed.
void QirOutput::Fail()
{
    const int reason = errno;
    mFailed = true;
    throw std::runtime_error("error writing results file \"" + PartialName(mFileName) + "\"" +
                             SystemReason(reason));
}

// At time 0 the line reads "print <kind> <name>" and the step is 0; after
// the first time step (time equal to its delta) "printing <kind> <name>(t)...";
// later prints write no line. The step is the model's time.
double QirOutput::BeginPrint(const char* kind, const String& name) const
{
    const double time = mModel->GetTime();
    if (time == 0) {
        std::cout << "print " << kind << " " << name << std::endl;
        return 0;
    }
    if (time == mModel->GetDeltaTime())
        std::cout << "printing " << kind << " " << name << "(t)..." << std::endl;
    return time;
}

void QirOutput::Print(const Variable<double>& variable)
{
    Check(BeginNodalResult(variable.Name(), BeginPrint("double", variable.Name()), kScalar));
    for (const boost::shared_ptr<Node>& node : mModel->GetNodes())
        Check(WriteScalar(node->Id, mModel->GetSolutionStepValue(variable, *node)));
    Check(EndResult());
}

// x, y and z are the first three entries; missing ones count as 0 and
// further ones are left out. The binary row adds the modulus.
void QirOutput::Print(const Variable<Vector<double> >& variable)
{
    Check(BeginNodalResult(variable.Name(), BeginPrint("vector", variable.Name()), kVector));
    for (const boost::shared_ptr<Node>& node : mModel->GetNodes()) {
        const Vector<double>& v = mModel->GetSolutionStepValue(variable, *node);
        double xyz[3] = {0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < 3 && i < v.size(); ++i)
            xyz[i] = v[i];
        Check(Write3DVector(node->Id, xyz[0], xyz[1], xyz[2]));
    }
    Check(EndResult());
}

// The first row of each node's matrix, by its column count: 3 a 2D matrix,
// 6 a 3D matrix, 4 a plain-deformation matrix; other nodes get no row.
void QirOutput::Print(const Variable<Matrix<double> >& variable)
{
    Check(BeginNodalResult(variable.Name(), BeginPrint("matrix", variable.Name()), kMatrix));
    for (const boost::shared_ptr<Node>& node : mModel->GetNodes()) {
        const Matrix<double>& m = mModel->GetSolutionStepValue(variable, *node);
        if (!HasRowZero(m))
            continue;
        const int id = node->Id;
        switch (m.Columns()) {
        case 3:
            Check(Write2DMatrix(id, m(0, 0), m(0, 1), m(0, 2)));
            break;
        case 6:
            Check(Write3DMatrix(id, m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(0, 4), m(0, 5)));
            break;
        case 4:
            Check(WritePlainDeformationMatrix(id, m(0, 0), m(0, 1), m(0, 2), m(0, 3)));
            break;
        default:
            break;
        }
    }
    Check(EndResult());
}

void QirOutput::WriteElement(int id, int* nodes)
{
    Check(WriteElementMaterial(id, nodes));
}

void QirOutput::PrintResultMesh(int order)
{
    std::cout << "Printing result mesh..." << std::endl;
    Check(BeginMesh("HOMesh", 3, kTetrahedra, order == 2 ? 10 : 4));
    Check(BeginCoordinates());
    for (const boost::shared_ptr<Node>& node : mModel->GetNodes())
        Check(WriteCoordinates(node->Id, (*node)[0], (*node)[1], (*node)[2]));
    Check(EndCoordinates());
    Check(BeginElements());
}

void QirOutput::EndResultMesh()
{
    Check(EndElements());
    Check(EndMesh());
    std::cout << "Result mesh printed." << std::endl;
    std::cout << std::endl;
}

}  // namespace Morvek
