/*
 * Formats a number in a scratch stream set up like the target, then pads its decimal exponent with
 * zeros to three digits before writing the text.
 */
#include "core/String.h"

#include <cctype>
#include <ios>
#include <sstream>

namespace Morvek {

void WriteNumber(std::ostream& os, double value)
{
    // The field width is not copied; it stays on os and applies once, to the finished text.
    std::ostringstream text;
    text.imbue(os.getloc());
    text.flags(os.flags());
    text.precision(os.precision());
    text << value;
    std::string s = text.str();

    // Hexadecimal output has no decimal exponent to widen.
    const auto floatField = os.flags() & std::ios_base::floatfield;
    const bool hex = floatField == (std::ios_base::fixed | std::ios_base::scientific);
    const std::size_t e = hex ? std::string::npos : s.find_first_of("eE");
    if (e != std::string::npos && e + 1 < s.size() && (s[e + 1] == '+' || s[e + 1] == '-')) {
        const std::size_t first = e + 2;
        std::size_t last = first;
        while (last < s.size() && std::isdigit(static_cast<unsigned char>(s[last])))
            ++last;
        // 1.5e+06 has two exponent digits and becomes 1.5e+006; 1e-300 stays as it is.
        if (last - first < 3)
            s.insert(first, 3 - (last - first), '0');
    }
    os << s;
}

}  // namespace Morvek
