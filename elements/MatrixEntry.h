#ifndef QUENVAR_ELEMENTS_MATRIXENTRY_H
#define QUENVAR_ELEMENTS_MATRIXENTRY_H

#include <cstddef>

#include "core/Matrix.h"

namespace Morvek {

// Positional access to a dense matrix entry (row r, column c, both counted
// from 0), the form the element loops use.
template <class T>
inline T& At(Matrix<T>& m, std::size_t r, std::size_t c) {
  return m[r][c];
}

template <class T>
inline const T& At(const Matrix<T>& m, std::size_t r, std::size_t c) {
  return m[r][c];
}

}  // namespace Morvek

#endif
