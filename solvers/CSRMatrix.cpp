#include "solvers/CSRMatrix.h"

#include <sstream>

#include "core/String.h"

namespace Morvek {

void WriteMatrixValue(std::ostream& os, const std::complex<double>& value) {
  // Built apart so that a field width applies to the whole "(re,im)" text,
  // as for the standard complex output.
  std::ostringstream text;
  text.flags(os.flags());
  text.precision(os.precision());
  text.imbue(os.getloc());
  text << '(';
  WriteNumber(text, value.real());
  text << ',';
  WriteNumber(text, value.imag());
  text << ')';
  os << text.str();
}

}  // namespace Morvek
