/*
 * Replays path descriptions as QPainterPath and turns strokes into polygons that can be filled.
 * Elements are applied in order, since each line, curve or arc continues from the point where the
 * one before it ended.
 */
#include "ui/PainterPath.h"

#include <QPainterPathStroker>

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
    // A start of 0 with a sweep of pi/2 becomes 0 and -90 degrees: from the circle's rightmost
    // point clockwise to its lowest. arcTo first draws a line to the arc's start if the path is
    // elsewhere.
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

QPainterPath flatStroke(const QPainterPath& path, const QPen& pen, double detail) {
    QPainterPathStroker stroker(pen);
    const QPainterPath outline = stroker.createStroke(path);
    // Curves are flattened at the enlarged size and then shrunk back: with detail 4, the
    // flattening error ends up a quarter as large. `detail` must not be zero.
    const QTransform up = QTransform::fromScale(detail, detail);
    const QTransform down = QTransform::fromScale(1 / detail, 1 / detail);
    QPainterPath flat;
    // A stroke's outline can overlap itself, and the default odd-even rule would leave holes
    // there.
    flat.setFillRule(Qt::WindingFill);
    for (const QPolygonF& polygon : outline.toSubpathPolygons(up))
        flat.addPolygon(down.map(polygon));
    return flat;
}

}  // namespace ojovela::ui
