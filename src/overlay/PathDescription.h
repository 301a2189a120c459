#pragma once

#include <vector>

#include "base/Geometry.h"

namespace ojovela {

// A toolkit-free vector path: what the overlay's shapes produce and a drawing layer replays.
// Coordinates grow to the right and downwards.
struct PathElement {
    enum class Kind { move, line, quad, cubic, arc, close };
    Kind kind = Kind::move;
    // move/line: to = points[0]; quad: control, to; cubic: control1, control2, to.
    Point points[3]{};
    // arc: a circle's centre and radius; angles in radians, a point at angle a being
    // centre + radius·(cos a, sin a), so a positive sweep turns clockwise on screen.
    Point center{};
    double radius = 0;
    double startAngle = 0;
    double sweep = 0;

    Point arcStart() const;
    Point arcEnd() const;
};

class PathDescription {
  public:
    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point to);
    void cubicTo(Point control1, Point control2, Point to);
    // Joins the current point to the arc's start with a line, then follows the arc.
    void arc(Point center, double radius, double startAngle, double sweep);
    void close();
    void append(const PathDescription& other);

    const std::vector<PathElement>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }
    // Where the last element ends (a closed subpath ends at its start).
    Point currentPoint() const { return current_; }
    // The element's end point.
    static Point endOf(const PathElement& element, Point subpathStart);

  private:
    std::vector<PathElement> elements_;
    Point current_{};
    Point subpathStart_{};
};

}  // namespace ojovela
