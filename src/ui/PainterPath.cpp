#include "ui/PainterPath.h"

#include <numbers>

namespace ojovela::ui {

namespace {

QPointF qt(Point p) {
    return {p.x, p.y};
}

// Qt measures arc angles in degrees, counter-clockwise on screen; ours are radians clockwise.
void addArc(QPainterPath& path, const PathElement& e) {
    constexpr double degrees = 180.0 / std::numbers::pi;
    const QRectF circle(e.center.x - e.radius, e.center.y - e.radius, 2 * e.radius, 2 * e.radius);
    path.arcTo(circle, -e.startAngle * degrees, -e.sweep * degrees);
}

}  // namespace

QPainterPath toPainterPath(const PathDescription& description) {
    QPainterPath path;
    for (const PathElement& e : description.elements()) {
        switch (e.kind) {
            case PathElement::Kind::move:
                path.moveTo(qt(e.points[0]));
                break;
            case PathElement::Kind::line:
                path.lineTo(qt(e.points[0]));
                break;
            case PathElement::Kind::quad:
                path.quadTo(qt(e.points[0]), qt(e.points[1]));
                break;
            case PathElement::Kind::cubic:
                path.cubicTo(qt(e.points[0]), qt(e.points[1]), qt(e.points[2]));
                break;
            case PathElement::Kind::arc:
                addArc(path, e);
                break;
            case PathElement::Kind::close:
                path.closeSubpath();
                break;
        }
    }
    return path;
}

}  // namespace ojovela::ui
