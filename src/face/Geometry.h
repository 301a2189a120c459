#pragma once

namespace ojovela {

// A point in the plane; face coordinates have their origin at the lower left.
struct Point {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const Point&) const = default;
};

// A rectangle with its origin at the lower-left corner.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double midX() const { return x + width * 0.5; }
    constexpr double midY() const { return y + height * 0.5; }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace ojovela
