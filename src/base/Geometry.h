#pragma once

namespace ojovela {

// A point in the plane. Which corner is the origin depends on the space: face and overlay
// coordinates start at the lower left, global display coordinates at the top left.
struct Point {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const Point&) const = default;
};

// A rectangle from its origin corner (see Point).
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double midX() const { return x + width * 0.5; }
    constexpr double midY() const { return y + height * 0.5; }
    constexpr double maxY() const { return y + height; }
    constexpr double area() const { return width * height; }
    // Half-open, as the window server tests a point against a frame.
    constexpr bool contains(Point p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace ojovela
