#ifndef QUENVAR_CORE_POINT_H
#define QUENVAR_CORE_POINT_H

#include <valarray>

namespace Morvek {

// A point in space: exactly three coordinates x, y, z at positions 0, 1, 2.
template <class T>
class Point : public std::valarray<T> {
public:
    Point() : std::valarray<T>(T(), 3) {}
    Point(T x, T y, T z) : std::valarray<T>(3)
    {
        (*this)[0] = x;
        (*this)[1] = y;
        (*this)[2] = z;
    }
    Point(const Point&) = default;
    Point& operator=(const Point&) = default;
    virtual ~Point() = default;
};

}  // namespace Morvek

#endif
