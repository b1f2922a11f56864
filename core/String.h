#ifndef QUENVAR_CORE_STRING_H
#define QUENVAR_CORE_STRING_H

#include <ostream>
#include <sstream>
#include <string>

namespace Morvek {

// Writes a floating-point value with the stream's own flags and precision,
// but always with at least three exponent digits (1.23457e+006), so that
// texts built from numbers look the same on every platform.
void WriteNumber(std::ostream& os, double value);

namespace detail {

template <class T>
inline void WriteValue(std::ostream& os, const T& value) { os << value; }
inline void WriteValue(std::ostream& os, double value) { WriteNumber(os, value); }
inline void WriteValue(std::ostream& os, float value) { WriteNumber(os, value); }

}  // namespace detail

// The framework's text type: a standard string with a virtual destructor and
// a stream-style append that formats every value through a fresh default
// string stream.
class String : public std::string {
public:
    String() = default;
    String(const char* text) : std::string(text) {}
    String(const std::string& text) : std::string(text) {}
    String(const String&) = default;
    String(String&&) = default;
    String& operator=(const String&) = default;
    String& operator=(String&&) = default;
    virtual ~String() = default;

    // Replaces the whole content by the text of the value.
    template <class T>
    String& operator=(const T& value)
    {
        std::stringstream stream;
        detail::WriteValue(stream, value);
        std::string::operator=(stream.str());
        return *this;
    }
};

// Appends the text of a value, formatted as a freshly made string stream
// formats it; returns the destination so that appends chain.
template <class T>
String& operator<<(String& s, const T& value)
{
    std::stringstream stream;
    stream << static_cast<const std::string&>(s);
    detail::WriteValue(stream, value);
    static_cast<std::string&>(s) = stream.str();
    return s;
}

}  // namespace Morvek

#endif
