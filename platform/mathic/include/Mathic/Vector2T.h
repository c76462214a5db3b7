/*
 * Supplies the small value type for points and offsets, with component-wise arithmetic, that RectT
 * and RandomUniform build on.
 */
#pragma once

#include <cmath>

namespace Mathic {

template <typename T>
struct Vector2T
{
    T x = T(0);
    T y = T(0);

    constexpr Vector2T() = default;
    constexpr Vector2T(T xValue, T yValue)
        : x(xValue)
        , y(yValue)
    { }

    constexpr Vector2T operator+(const Vector2T& other) const { return {x + other.x, y + other.y}; }
    constexpr Vector2T operator-(const Vector2T& other) const { return {x - other.x, y - other.y}; }
    constexpr Vector2T operator*(T factor) const { return {x * factor, y * factor}; }
    constexpr Vector2T& operator+=(const Vector2T& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    // Compares the components exactly, without a tolerance for rounding.
    constexpr bool operator==(const Vector2T& other) const = default;

    constexpr T dot(const Vector2T& other) const { return x * other.x + y * other.y; }
    // The squares are summed before the root and the result is cast back to T, so an integer
    // vector (1, 1) has length 1.
    T length() const { return static_cast<T>(std::sqrt(x * x + y * y)); }
};

using Vector2f = Vector2T<float>;
using Vector2d = Vector2T<double>;

} // namespace Mathic
