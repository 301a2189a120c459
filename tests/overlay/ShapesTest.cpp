#include "overlay/Shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace ojovela::shapes {
namespace {

using Kind = PathElement::Kind;
constexpr double pi = std::numbers::pi;
constexpr double eps = 1e-9;

void expectPoint(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
}

// Every subpath's elements, by kind, with their end points.
std::vector<Kind> kinds(const PathDescription& path) {
    std::vector<Kind> out;
    for (const auto& e : path.elements()) out.push_back(e.kind);
    return out;
}

TEST(ShapeNumbersTest, EdgeCasesGiveTheDesignedValues) {
    struct Case {
        const char* name;
        double actual;
        double expected;
    };
    const Rect notch{0, 0, 192, 32};
    const Case cases[] = {
        {"notch radius within the height", notchBottomRadius(notch, 6, 12), 12},
        {"notch radius limited to half the height", notchBottomRadius(notch, 6, 40), 16},
        {"notch radius limited by the flares", notchBottomRadius({0, 0, 30, 32}, 6, 12), 9},
        {"shake at a whole count", shakeOffset(2.0), 0},
        {"shake a quarter in", shakeOffset(2.25), -9},
        {"shake starts to the right", shakeOffset(1.0 / 12), 11},
        {"shake half-way crosses zero", shakeOffset(0.5), 0},
        {"shackle top closed", lockShackleTop(0), 26},
        {"shackle top half open", lockShackleTop(0.5), 23},
        {"shackle top open", lockShackleTop(1), 20},
        {"right leg closed reaches the body", lockShackleRightEnd(0), 46},
        {"right leg half open", lockShackleRightEnd(0.5), 38.5},
        {"right leg open ends 18 above the body", lockShackleRightEnd(1), 28},
        {"bracket radius", glyphCornerRadius(0), 16},
        {"bracket arms", glyphCornerArm(0), 26},
        {"half-morphed radius", glyphCornerRadius(0.5), 33},
        {"half-morphed arms", glyphCornerArm(0.5), 38},
        {"circle radius", glyphCornerRadius(1), 50},
        {"circle arms", glyphCornerArm(1), 50},
        {"wobble at rest turns only about the horizontal axis",
         scanningWobble(0, 100).aroundHorizontal, 11},
        {"wobble at rest lifts the padlock", scanningWobble(0, 100).dy, -2},
        {"wobble at rest keeps it centred", scanningWobble(0, 100).dx, 0},
        {"wobble at its widest turn", scanningWobble(pi / 4.8, 100).aroundVertical, 20},
        {"wobble at its widest offset", scanningWobble(pi / 4.8, 200).dx, 7},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, eps) << c.name;
}

TEST(DesignBoxTest, IsTheCentredSquareOfTheShorterSide) {
    const Rect wide{10, 20, 200, 100};
    EXPECT_EQ(designBox(wide), (Rect{60, 20, 100, 100}));
    EXPECT_EQ(centredSquare({0, 0, 50, 80}, 0.64), (Rect{9, 24, 32, 32}));
}

TEST(NotchShapeTest, FlaresAtTheTopAndRoundsAtTheBottom) {
    const PathDescription path = notchShape({100, 0, 192, 32}, 6, 12);
    ASSERT_EQ(kinds(path),
              (std::vector<Kind>{Kind::move, Kind::quad, Kind::line, Kind::quad, Kind::line,
                                 Kind::quad, Kind::line, Kind::quad, Kind::close}));
    const auto& e = path.elements();
    expectPoint(e[0].points[0], {100, 0});
    // The top-left flare bends along the top edge first, then down the side.
    expectPoint(e[1].points[0], {106, 0});
    expectPoint(e[1].points[1], {106, 6});
    expectPoint(e[2].points[0], {106, 20});
    expectPoint(e[3].points[0], {106, 32});
    expectPoint(e[3].points[1], {118, 32});
    expectPoint(e[4].points[0], {274, 32});
    expectPoint(e[5].points[0], {286, 32});
    expectPoint(e[5].points[1], {286, 20});
    expectPoint(e[6].points[0], {286, 6});
    expectPoint(e[7].points[0], {286, 0});
    expectPoint(e[7].points[1], {292, 0});
}

TEST(LockFaceTest, ShackleAndFaceSitWhereDrawnInAWideRectangle) {
    // u = 2 and the box starts at x = 50 in this rectangle.
    const PathDescription path = lockFace({0, 0, 300, 200}, 0.5);
    const auto& e = path.elements();
    auto box = [](double a, double b) { return Point{50 + 2 * a, 2 * b}; };

    // Body: from (14, 46), 72 × 48, corner radius 13 with continuous corners: each corner
    // reaches 1.6 r = 20.8 along its edges and turns round an arc of radius 13 about the
    // diagonal; closed.
    ASSERT_EQ(e[0].kind, Kind::move);
    expectPoint(e[0].points[0], box(34.8, 46));
    const Point centres[] = {box(73, 59), box(73, 81), box(27, 81), box(27, 59)};
    const Point leaving[] = {box(86, 66.8), box(65.2, 94), box(14, 73.2), box(34.8, 46)};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const PathElement& line = e[1 + 4 * k];
        const PathElement& ease = e[2 + 4 * k];
        const PathElement& arc = e[3 + 4 * k];
        const PathElement& back = e[4 + 4 * k];
        ASSERT_EQ(line.kind, Kind::line);
        ASSERT_EQ(ease.kind, Kind::cubic);
        ASSERT_EQ(arc.kind, Kind::arc);
        ASSERT_EQ(back.kind, Kind::cubic);
        expectPoint(arc.center, centres[k]);
        EXPECT_NEAR(arc.radius, 26, eps);
        expectPoint(back.points[2], leaving[k]);
        // No kink: the easing cubics meet the arc along its tangent, and leave the edges
        // straight (both control points on the edge, so the curvature starts at zero).
        auto direction = [](Point from, Point to) {
            return std::atan2(to.y - from.y, to.x - from.x);
        };
        const Point arcStart = arc.arcStart(), arcEnd = arc.arcEnd();
        expectPoint(ease.points[2], arcStart);
        const double tangentIn = direction(ease.points[1], ease.points[2]);
        const double radial = direction(arc.center, arcStart);
        EXPECT_NEAR(std::remainder(tangentIn - radial - pi / 2, 2 * pi), 0, 1e-9);
        const double tangentOut = direction(arcEnd, back.points[0]);
        EXPECT_NEAR(std::remainder(tangentOut - direction(arc.center, arcEnd) - pi / 2, 2 * pi), 0,
                    1e-9);
        const Point edgeStart = line.points[0];
        EXPECT_NEAR(std::remainder(
                        direction(edgeStart, ease.points[0]) - direction(edgeStart, ease.points[1]),
                        2 * pi),
                    0, 1e-9);
        EXPECT_NEAR(std::remainder(direction(back.points[1], back.points[2]) -
                                       direction(back.points[0], back.points[1]),
                                   2 * pi),
                    0, 1e-9);
    }
    ASSERT_EQ(e[17].kind, Kind::close);

    // Shackle: left leg from the body up to 23, an arch above it, right leg down to 38.5.
    expectPoint(e[18].points[0], box(33, 46));
    expectPoint(e[19].points[0], box(33, 23));
    ASSERT_EQ(e[20].kind, Kind::cubic);
    expectPoint(e[20].points[0], box(33, 0.3));
    expectPoint(e[20].points[1], box(67, 0.3));
    expectPoint(e[20].points[2], box(67, 23));
    expectPoint(e[21].points[0], box(67, 38.5));

    // Eyes and a smile whose control point lies below its ends.
    expectPoint(e[22].points[0], box(37, 60));
    expectPoint(e[23].points[0], box(37, 67));
    expectPoint(e[24].points[0], box(63, 60));
    expectPoint(e[25].points[0], box(63, 67));
    expectPoint(e[26].points[0], box(37, 77));
    ASSERT_EQ(e[27].kind, Kind::quad);
    expectPoint(e[27].points[0], box(50, 87));
    expectPoint(e[27].points[1], box(63, 77));
    EXPECT_EQ(e.size(), 28u);
}

// The brackets as (start of the arm, end of the other arm) pairs, plus their arcs.
struct Bracket {
    Point from, to, arcFrom, arcTo;
};

std::vector<Bracket> brackets(const PathDescription& path) {
    std::vector<Bracket> out;
    const auto& e = path.elements();
    for (std::size_t i = 0; i + 3 < e.size(); i += 4) {
        EXPECT_EQ(e[i].kind, Kind::move);
        EXPECT_EQ(e[i + 1].kind, Kind::line);
        EXPECT_EQ(e[i + 2].kind, Kind::arc);
        EXPECT_EQ(e[i + 3].kind, Kind::line);
        expectPoint(e[i + 1].points[0], e[i + 2].arcStart());
        out.push_back({e[i].points[0], e[i + 3].points[0], e[i + 2].arcStart(), e[i + 2].arcEnd()});
    }
    return out;
}

TEST(GlyphCornersTest, BracketsRunFromArmToArmRoundTheirCorner) {
    const auto b = brackets(glyphCorners({0, 0, 100, 100}, 0.5));
    ASSERT_EQ(b.size(), 4u);
    const Bracket expected[] = {
        {{0, 38}, {38, 0}, {0, 33}, {33, 0}},
        {{100, 38}, {62, 0}, {100, 33}, {67, 0}},
        {{100, 62}, {62, 100}, {100, 67}, {67, 100}},
        {{0, 62}, {38, 100}, {0, 67}, {33, 100}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectPoint(b[i].from, expected[i].from);
        expectPoint(b[i].to, expected[i].to);
        expectPoint(b[i].arcFrom, expected[i].arcFrom);
        expectPoint(b[i].arcTo, expected[i].arcTo);
    }
}

TEST(GlyphCornersTest, FullMorphIsOneClosedCircle) {
    const PathDescription path = glyphCorners({0, 0, 100, 100}, 1);
    const auto b = brackets(path);
    ASSERT_EQ(b.size(), 4u);
    double turned = 0;
    for (const auto& e : path.elements()) {
        if (e.kind != Kind::arc) continue;
        expectPoint(e.center, {50, 50});
        EXPECT_NEAR(e.radius, 50, eps);
        EXPECT_NEAR(std::abs(e.sweep), pi / 2, eps);
        turned += std::abs(e.sweep);
    }
    EXPECT_NEAR(turned, 2 * pi, eps);
    // No straight part is left, and each quarter meets its neighbours at the sides' middles.
    for (const auto& bracket : b) {
        expectPoint(bracket.from, bracket.arcFrom);
        expectPoint(bracket.to, bracket.arcTo);
    }
    expectPoint(b[0].to, b[1].to);
    expectPoint(b[2].to, b[3].to);
    expectPoint(b[0].from, b[3].from);
    expectPoint(b[1].from, b[2].from);
}

TEST(LogoMarkTest, BracketsFillTheFrameAndAnOpenLockSitsInTheMiddle) {
    const PathDescription path = logoMark({1, 1, 14, 14});
    const auto& e = path.elements();
    ASSERT_EQ(e.size(), 16u + 28u);
    expectPoint(e[0].points[0], {1, 1 + 26 * 0.14});
    // The padlock's box: side 0.64 × 14 centred, so u = 0.0896 from (3.52, 3.52).
    const double u = 0.0896, o = 3.52;
    expectPoint(e[16].points[0], {o + 34.8 * u, o + 46 * u});
    expectPoint(e[16 + 19].points[0], {o + 33 * u, o + 20 * u});
    expectPoint(e[16 + 21].points[0], {o + 67 * u, o + 28 * u});
}

}  // namespace
}  // namespace ojovela::shapes
