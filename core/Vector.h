#ifndef QUENVAR_CORE_VECTOR_H
#define QUENVAR_CORE_VECTOR_H

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

namespace Morvek {

// The framework's sequence type: a standard vector with a virtual destructor.
template <class T>
class Vector : public std::vector<T> {
public:
    using Base = std::vector<T>;

    Vector() = default;
    explicit Vector(std::size_t count) : Base(count) {}
    Vector(std::size_t count, const T& value) : Base(count, value) {}
    Vector(std::initializer_list<T> values) : Base(values) {}
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    Vector(It first, It last) : Base(first, last) {}
    Vector(const Base& other) : Base(other) {}
    Vector(Base&& other) : Base(std::move(other)) {}
    Vector(const Vector&) = default;
    Vector(Vector&&) = default;
    Vector& operator=(const Vector&) = default;
    Vector& operator=(Vector&&) = default;
    Vector& operator=(const Base& other)
    {
        Base::operator=(other);
        return *this;
    }
    virtual ~Vector() = default;

    // Removes every element and gives the storage back (size and capacity 0).
    void Release()
    {
        this->clear();
        Vector empty(*this);
        this->swap(empty);
    }
};

}  // namespace Morvek

#endif
