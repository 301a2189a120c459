#include "overlay/PathDescription.h"

#include <cmath>

namespace ojovela {

Point PathElement::arcStart() const {
    return {center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
}

Point PathElement::arcEnd() const {
    const double end = startAngle + sweep;
    return {center.x + radius * std::cos(end), center.y + radius * std::sin(end)};
}

void PathDescription::moveTo(Point p) {
    PathElement e;
    e.kind = PathElement::Kind::move;
    e.points[0] = p;
    elements_.push_back(e);
    current_ = subpathStart_ = p;
}

void PathDescription::lineTo(Point p) {
    PathElement e;
    e.kind = PathElement::Kind::line;
    e.points[0] = p;
    elements_.push_back(e);
    current_ = p;
}

void PathDescription::quadTo(Point control, Point to) {
    PathElement e;
    e.kind = PathElement::Kind::quad;
    e.points[0] = control;
    e.points[1] = to;
    elements_.push_back(e);
    current_ = to;
}

void PathDescription::cubicTo(Point control1, Point control2, Point to) {
    PathElement e;
    e.kind = PathElement::Kind::cubic;
    e.points[0] = control1;
    e.points[1] = control2;
    e.points[2] = to;
    elements_.push_back(e);
    current_ = to;
}

void PathDescription::arc(Point center, double radius, double startAngle, double sweep) {
    PathElement e;
    e.kind = PathElement::Kind::arc;
    e.center = center;
    e.radius = radius;
    e.startAngle = startAngle;
    e.sweep = sweep;
    elements_.push_back(e);
    current_ = e.arcEnd();
}

void PathDescription::close() {
    PathElement e;
    e.kind = PathElement::Kind::close;
    elements_.push_back(e);
    current_ = subpathStart_;
}

void PathDescription::append(const PathDescription& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    current_ = other.current_;
    subpathStart_ = other.subpathStart_;
}

Point PathDescription::endOf(const PathElement& element, Point subpathStart) {
    switch (element.kind) {
        case PathElement::Kind::move:
        case PathElement::Kind::line:
            return element.points[0];
        case PathElement::Kind::quad:
            return element.points[1];
        case PathElement::Kind::cubic:
            return element.points[2];
        case PathElement::Kind::arc:
            return element.arcEnd();
        case PathElement::Kind::close:
            return subpathStart;
    }
    return subpathStart;
}

}  // namespace ojovela
