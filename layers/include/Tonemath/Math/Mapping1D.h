#pragma once

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace Tonemath::Math {

// A curve given by points (x, y): linear between neighbouring points, constant beyond both ends.
// Whoever fills it keeps the points in ascending order of x; the curve does not sort them.
//
// Stream form: an int32 count, then x and y of every point.
template <class T>
requires std::is_floating_point_v<T>
class Mapping1D
{
public:
    struct Point
    {
        T x = 0;
        T y = 0;

        bool operator==(const Point&) const = default;
    };

    // Nothing in the format bounds the count; a reader refuses more points than this, so a broken
    // stream cannot make it allocate without bound.
    static constexpr quint32 maxPoints = 10000;
    // A reader refuses coordinates of greater magnitude: far beyond the frequencies, gains and
    // ratios a curve maps, and low enough that what the layers compute from it stays finite.
    static constexpr T maxMagnitude = T(1.0e6);

    Mapping1D() = default;
    Mapping1D(std::initializer_list<Point> points)
        : m_points(points)
    { }

    bool isEmpty() const { return m_points.empty(); }
    size_t size() const { return m_points.size(); }
    const std::vector<Point>& points() const { return m_points; }
    // The caller keeps the order: x at or above the last point's.
    void append(T x, T y) { m_points.push_back(Point{x, y}); }
    void clear() { m_points.clear(); }

    // The curve at x. Only meaningful on a non-empty curve: an empty one is a caller's fault, traced
    // at the fatal level, and gives 0.
    T interpolateValueLinear(T x) const
    {
        if (m_points.empty()) {
            Basalt::Trace::fatal("%s::interpolateValueLinear # Empty value list", Basalt::typeName(*this).constData());
            return T(0);
        }
        if (x < m_points.front().x)
            return m_points.front().y;
        for (size_t i = 1; i < m_points.size(); ++i) {
            // Reaching point i means x is at or above every earlier x, so x[i] - x[i-1] > 0 here even
            // for equal neighbours or unsorted points. Double precision keeps the differences of
            // extreme but finite points from overflowing.
            const Point& before = m_points[i - 1];
            const Point& after = m_points[i];
            if (x < after.x) {
                const double t = (double(x) - double(before.x)) / (double(after.x) - double(before.x));
                return T((1.0 - t) * double(before.y) + t * double(after.y));
            }
        }
        return m_points.back().y;
    }

    void write(Wirepack::WriteStream& stream) const
    {
        stream.write<qint32>(qint32(m_points.size()));
        for (const Point& point : m_points) {
            stream.write<T>(point.x);
            stream.write<T>(point.y);
        }
    }

    // Takes the points over only when all of them were read and are numbers within maxMagnitude; otherwise the
    // curve stays as it was. The count is checked against maxPoints and the bytes left before
    // anything is allocated.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream)
    {
        bool ok = false;
        const qint32 count = stream.read<qint32>(&ok);
        if (!ok || quint32(count) > maxPoints || quint32(count) > stream.maxItemsLeft(2 * sizeof(T))) {
            Basalt::Trace::error("%s::read # Invalid point count %d", Basalt::typeName(*this).constData(), count);
            return false;
        }
        std::vector<Point> points(static_cast<size_t>(count));
        for (Point& point : points) {
            point.x = stream.read<T>(&ok);
            if (ok)
                point.y = stream.read<T>(&ok);
            if (!ok)
                return false;
            if (!(std::fabs(point.x) <= maxMagnitude) || !(std::fabs(point.y) <= maxMagnitude)) {
                Basalt::Trace::error("%s::read # Point %d is not finite or beyond %g",
                    Basalt::typeName(*this).constData(), int(&point - points.data()), double(maxMagnitude));
                return false;
            }
        }
        m_points = std::move(points);
        return true;
    }

    bool operator==(const Mapping1D&) const = default;

private:
    std::vector<Point> m_points;
};

} // namespace Tonemath::Math
