/*
 * Holds a rectangle as corner and size and derives the edges, with y growing downwards from top to
 * bottom.
 */
#pragma once

#include <Mathic/Vector2T.h>

namespace Mathic {

// An axis-aligned rectangle by its top-left corner and size.
template <typename T>
struct RectT
{
    T x = T(0);
    T y = T(0);
    T width = T(0);
    T height = T(0);

    constexpr RectT() = default;
    constexpr RectT(T left, T top, T w, T h)
        : x(left)
        , y(top)
        , width(w)
        , height(h)
    { }

    constexpr T left() const { return x; }
    constexpr T top() const { return y; }
    constexpr T right() const { return x + width; }
    constexpr T bottom() const { return y + height; }
    // For an integer T the halves are truncated: a width of 5 puts the centre 2 from the left.
    constexpr Vector2T<T> center() const { return {x + width / T(2), y + height / T(2)}; }
    constexpr bool isEmpty() const { return width <= T(0) || height <= T(0); }
    constexpr bool contains(const Vector2T<T>& point) const
    {
        // Left and top edges count as inside, right and bottom do not, so rectangles that share an
        // edge never both contain a point.
        return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }
    constexpr bool operator==(const RectT& other) const = default;
};

using Rectf = RectT<float>;

} // namespace Mathic
