#ifndef QUENVAR_SOLVERS_EXTERNALSOLVER_H
#define QUENVAR_SOLVERS_EXTERNALSOLVER_H

#include <complex>
#include <vector>

#include "core/String.h"
#include "core/Vector.h"
#include "solvers/CSRMatrix.h"

namespace Morvek {

// Exchange with an external solver program and the solution file. All files
// lie in the working directory; binary files are little-endian records
// without header. Every file written is made anew (a link under its name is
// replaced, not followed). A file that cannot be written completely is
// removed and the failure is reported on standard error; the writers then
// return false. Files read from outside are read only when they are regular
// files (a FIFO would block the run).

// Matrix_A_int.bin (row + 1, column + 1 as int32) and Matrix_A_cmplx.bin (re,
// im as float64), one record per stored entry, rows in order, entries in
// their stored order.
bool WriteSparseMatrixBinary(const CSRMatrix<std::complex<double>>& A);
// Vector_b.bin: one (re, im) float64 record per entry of b.
bool WriteRhsVectorBinary(const std::vector<std::complex<double>>& b);
// IsSolved.dat: the value in decimal and one line feed.
bool WriteIsSolved(int value);
// First integer of IsSolved.dat; 0 when it is missing or holds no integer.
int ReadIsSolved();
// Copies the words of info_solver.dat to standard output; "ENDL" ends a line.
void EchoSolverInfo();
// Reads the pairs (re, im) of Vector_x.dat into x. A file that is missing or
// not a regular file, longer than a solution of x's size can be (64 bytes
// per number and 4096 more; it is not read beyond), holds a word that is not
// a finite number or an unpaired number, or whose count of pairs differs
// from the size of x is not used (reported on standard error with a word
// cut short, false returned, x unchanged).
bool ReadSolutionVectorText(std::vector<std::complex<double>>& x);
// Reads vector_Xo.dat into x when it exists and holds exactly one record per
// entry of x; a file of another size is not used (reported on standard
// error; a longer one is not read beyond x's records). Returns whether x
// was read.
bool ReadInitialGuess(std::vector<std::complex<double>>& x);
// Writes vector_Xo.dat with progress lines, or without any output. A file
// that cannot be written is a warning on standard error; the run goes on.
bool WriteResultsVector(const std::vector<std::complex<double>>& x);
bool WriteResultsVectorQuiet(const std::vector<std::complex<double>>& x);
// Appends the words of "<problemName>-4.dat" to command, each followed by one
// blank.
void ReadExternalSolverCommand(const String& problemName, String& command);

// Raise std::invalid_argument when a file that an external solve writes or
// lets its program write (the matrix, b, the status, the information and the
// solution files), or the solution file vector_Xo.dat, would replace a file
// the run reads (a data set named Vector_x, say).
void RefuseExchangeFilesOverInputs();
void RefuseSolutionFileOverInputs();

// One external solve: writes the matrix and b, resets the status file,
// releases A and b, runs the command through the command interpreter in a
// process group of its own, with standard input, output and error as its
// only descriptors, and waits for it; what the command leaves running is
// ended when its shell ends, and the whole group when the run ends (also
// when it is killed). Echoes its information and reads its solution into x
// when it reports success (exit status 0 and 1 in the status file); the status file
// holds 0 afterwards. Returns whether x was replaced; every failure is told on
// standard error. The command is not run when the exchange files could not be
// written or the command is empty.
bool RunExternalSolver(CSRMatrix<std::complex<double>>& A, Vector<std::complex<double>>& b,
                       std::vector<std::complex<double>>& x, const String& command);

}  // namespace Morvek

#endif
