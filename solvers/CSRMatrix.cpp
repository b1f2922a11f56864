#include "solvers/CSRMatrix.h"

#include <cctype>
#include <sstream>

namespace Morvek {

namespace {

// Formats v with the flags and precision of os; an exponent gets at least
// three digits (1.5e+006).
std::string FormatNumber(const std::ostream& os, double v) {
  std::ostringstream s;
  s.flags(os.flags());
  s.precision(os.precision());
  s.imbue(os.getloc());
  s << v;
  std::string text = s.str();
  const std::size_t e = text.find_first_of("eE");
  if (e != std::string::npos && e + 1 < text.size() &&
      (text[e + 1] == '+' || text[e + 1] == '-')) {
    std::size_t digits = 0;
    while (e + 2 + digits < text.size() &&
           std::isdigit(static_cast<unsigned char>(text[e + 2 + digits])))
      ++digits;
    if (digits < 3) text.insert(e + 2, 3 - digits, '0');
  }
  return text;
}

}  // namespace

void WriteMatrixValue(std::ostream& os, const std::complex<double>& value) {
  os << ('(' + FormatNumber(os, value.real()) + ',' + FormatNumber(os, value.imag()) + ')');
}

}  // namespace Morvek
