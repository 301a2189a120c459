#include "overlay/Shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ojovela::shapes {

namespace {

constexpr double pi = std::numbers::pi;

// Maps points of the 100-unit design box into a drawing rectangle.
struct Box {
    double x0, y0, u;
    explicit Box(Rect rect) {
        const Rect box = designBox(rect);
        x0 = box.x;
        y0 = box.y;
        u = box.width / 100.0;
    }
    Point operator()(double a, double b) const { return {x0 + a * u, y0 + b * u}; }
    double len(double a) const { return a * u; }
};

// A rounded rectangle traced clockwise from the end of its top-left corner.
void roundedRect(PathDescription& path, const Box& box, double x, double y, double w, double h,
                 double r) {
    path.moveTo(box(x + r, y));
    path.arc(box(x + w - r, y + r), box.len(r), -pi / 2, pi / 2);
    path.arc(box(x + w - r, y + h - r), box.len(r), 0, pi / 2);
    path.arc(box(x + r, y + h - r), box.len(r), pi / 2, pi / 2);
    path.arc(box(x + r, y + r), box.len(r), pi, pi / 2);
    path.close();
}

// A rounded rectangle with continuous corners, traced clockwise from the end of its top-left
// corner. Each corner leaves its edge on a cubic whose curvature grows from zero, crosses a
// short circular arc of radius r about the diagonal and eases into the next edge the same way,
// so no curvature jumps where the edges meet it (the construction with smoothing 0.6 that
// matches the platform's continuous corners).
void continuousRect(PathDescription& path, const Box& box, double x, double y, double w, double h,
                    double r) {
    const ContinuousCorner c = continuousCorner(r);
    // Corners clockwise: the corner point, the direction along the edge that reaches it and the
    // direction along the edge that leaves it.
    const struct {
        Point corner, in, out;
    } corners[] = {{{x + w, y}, {1, 0}, {0, 1}},
                   {{x + w, y + h}, {0, 1}, {-1, 0}},
                   {{x, y + h}, {-1, 0}, {0, -1}},
                   {{x, y}, {0, -1}, {1, 0}}};
    // A point `back` before the corner along `in` and `across` after it along `out`.
    auto at = [&](Point k, Point in, Point out, double back, double across) {
        return box(k.x - in.x * back + out.x * across, k.y - in.y * back + out.y * across);
    };
    path.moveTo(box(x + c.extent, y));
    for (const auto& k : corners) {
        path.lineTo(at(k.corner, k.in, k.out, c.extent, 0));
        path.cubicTo(at(k.corner, k.in, k.out, c.extent - c.a, 0),
                     at(k.corner, k.in, k.out, c.extent - c.a - c.b, 0),
                     at(k.corner, k.in, k.out, c.extent - c.a - c.b - c.c, c.d));
        // The arc's centre sits r inside both edges; it turns through the corner's middle.
        const Point centre = at(k.corner, k.in, k.out, r, r);
        const double inAngle = std::atan2(-k.out.y, -k.out.x);
        path.arc(centre, box.len(r), inAngle + c.arcOffset, c.arcSweep);
        path.cubicTo(at(k.corner, k.in, k.out, 0, c.extent - c.a - c.b),
                     at(k.corner, k.in, k.out, 0, c.extent - c.a),
                     at(k.corner, k.in, k.out, 0, c.extent));
    }
    path.close();
}

// One bracket: along a side from the arm's end to the arc, round the corner, along the other.
void bracket(PathDescription& path, const Box& box, Point corner, Point along1, Point along2,
             double r, double a, double startAngle, double sweep) {
    auto at = [&](Point dir, double d) { return box(corner.x + dir.x * d, corner.y + dir.y * d); };
    path.moveTo(at(along1, a));
    path.lineTo(at(along1, r));
    const Point centre =
        box(corner.x + (along1.x + along2.x) * r, corner.y + (along1.y + along2.y) * r);
    path.arc(centre, box.len(r), startAngle, sweep);
    path.lineTo(at(along2, a));
}

}  // namespace

Rect designBox(Rect rect) {
    return centredSquare(rect, 1.0);
}

Rect centredSquare(Rect rect, double fraction) {
    const double side = std::min(rect.width, rect.height) * fraction;
    return {rect.midX() - side / 2, rect.midY() - side / 2, side, side};
}

double notchBottomRadius(Rect rect, double topRadius, double bottomRadius) {
    return std::max(0.0,
                    std::min({rect.height / 2, bottomRadius, (rect.width - 2 * topRadius) / 2}));
}

PathDescription notchShape(Rect rect, double topRadius, double bottomRadius) {
    const double r = notchBottomRadius(rect, topRadius, bottomRadius);
    const double t = topRadius;
    const double minX = rect.x, maxX = rect.x + rect.width;
    const double minY = rect.y, maxY = rect.maxY();
    PathDescription path;
    path.moveTo({minX, minY});
    path.quadTo({minX + t, minY}, {minX + t, minY + t});
    path.lineTo({minX + t, maxY - r});
    path.quadTo({minX + t, maxY}, {minX + t + r, maxY});
    path.lineTo({maxX - t - r, maxY});
    path.quadTo({maxX - t, maxY}, {maxX - t, maxY - r});
    path.lineTo({maxX - t, minY + t});
    path.quadTo({maxX - t, minY}, {maxX, minY});
    path.close();
    return path;
}

double lockShackleTop(double open) {
    return 26 - 6 * open;
}
double lockShackleRightEnd(double open) {
    return 46 - (6 * open + 12) * open;
}

PathDescription lockFace(Rect rect, double open) {
    const Box box(rect);
    PathDescription path;
    continuousRect(path, box, 14, 46, 72, 48, 13);

    const double top = lockShackleTop(open);
    path.moveTo(box(33, 46));
    path.lineTo(box(33, top));
    path.cubicTo(box(33, top - 22.7), box(67, top - 22.7), box(67, top));
    path.lineTo(box(67, lockShackleRightEnd(open)));

    path.moveTo(box(37, 60));
    path.lineTo(box(37, 67));
    path.moveTo(box(63, 60));
    path.lineTo(box(63, 67));
    path.moveTo(box(37, 77));
    path.quadTo(box(50, 87), box(63, 77));
    return path;
}

double glyphCornerRadius(double morph) {
    return 34 * morph + 16;
}
double glyphCornerArm(double morph) {
    return 24 * morph + 26;
}

PathDescription glyphCorners(Rect rect, double morph) {
    const Box box(rect);
    const double r = glyphCornerRadius(morph);
    const double a = glyphCornerArm(morph);
    PathDescription path;
    // Each arc turns a quarter circle from the first side to the second.
    bracket(path, box, {0, 0}, {0, 1}, {1, 0}, r, a, pi, pi / 2);
    bracket(path, box, {100, 0}, {0, 1}, {-1, 0}, r, a, 0, -pi / 2);
    bracket(path, box, {100, 100}, {0, -1}, {-1, 0}, r, a, 0, pi / 2);
    bracket(path, box, {0, 100}, {0, -1}, {1, 0}, r, a, pi, -pi / 2);
    return path;
}

PathDescription logoMark(Rect rect) {
    PathDescription path = glyphCorners(rect, 0);
    path.append(lockFace(centredSquare(rect, 0.64), 1));
    return path;
}

PadlockSymbol padlockSymbol(Rect rect, bool open) {
    const Box box(rect);
    PadlockSymbol symbol;
    roundedRect(symbol.body, box, 16, 46, 68, 46, 11);
    // The legs start inside the body so that no seam shows where they meet it.
    const double lift = open ? 9 : 0;
    const double top = 30 - lift;
    symbol.shackle.moveTo(box(30, 52));
    symbol.shackle.lineTo(box(30, top));
    symbol.shackle.arc(box(50, top), box.len(20), pi, pi);
    symbol.shackle.lineTo(box(70, open ? 30 : 52));
    symbol.shackleWidth = box.len(12);
    return symbol;
}

ContinuousCorner continuousCorner(double r) {
    constexpr double smoothing = 0.6;
    const double arcMeasure = pi / 2 * (1 - smoothing);
    const double arcSpan = std::sin(arcMeasure / 2) * r * std::numbers::sqrt2;
    const double alpha = (pi / 2 - arcMeasure) / 2;
    const double beta = pi / 4 * smoothing;
    ContinuousCorner corner;
    corner.extent = (1 + smoothing) * r;
    corner.c = r * std::tan(alpha / 2) * std::cos(beta);
    corner.d = corner.c * std::tan(beta);
    corner.b = (corner.extent - arcSpan - corner.c - corner.d) / 3;
    corner.a = 2 * corner.b;
    corner.arcOffset = alpha;
    corner.arcSweep = arcMeasure;
    return corner;
}

Wobble scanningWobble(double t, double size) {
    return {std::sin(2.4 * t) * 20, std::cos(1.7 * t) * 11, std::sin(2.4 * t) * size * 0.035,
            -std::cos(1.7 * t) * size * 0.02};
}

double shakeOffset(double counter) {
    const double f = counter - std::floor(counter);
    return std::sin(6 * pi * f) * 12 * (1 - f);
}

}  // namespace ojovela::shapes
