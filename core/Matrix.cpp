/*
 * Builds the message for a bad matrix index and prints a matrix of doubles, its size first, then
 * one line per stored row.
 */
#include "core/Matrix.h"

#include <ostream>
#include <stdexcept>

namespace Morvek {

void ThrowMatrixIndexError(const char* kind, unsigned index, std::size_t count)
{
    String message;
    // For example, "row", 3 and 3 give "matrix row 3 is outside the 3 stored rows".
    message << "matrix " << kind << " " << index << " is outside the " << count << " stored "
            << kind << "s";
    throw std::out_of_range(message);
}

std::ostream& operator<<(std::ostream& os, const Matrix<double>& m)
{
    os << "Matrix( " << m.Rows() << " * " << m.Columns() << " ) :" << std::endl;
    os.setf(std::ios_base::scientific, std::ios_base::floatfield);
    for (const auto& row : m.Data()) {
        for (double entry : row) {
            WriteNumber(os, entry);
            os << "\t";
        }
        os << std::endl;
    }
    os.unsetf(std::ios_base::floatfield);
    return os;
}

}  // namespace Morvek
