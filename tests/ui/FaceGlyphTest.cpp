/*
 * Renders the face glyph into an image and checks its ink at chosen points, its line width, and
 * its motion for each state. Time comes from now_, which the glyph reads through its clock, so a
 * test sets a state, moves now_ and renders again. Still drawings are probed at single points or
 * compared pixel by pixel; moving ones are compared by the centre of their ink. For the scanning
 * turn, the expected centre is computed separately by projecting an idle rendering.
 */
#include "ui/FaceGlyph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "overlay/Shapes.h"
#include "ui/RenderProbe.h"

namespace ojovela::ui {
namespace {

using testing::RenderProbe;

// A glyph of side 100 in a widget of 106: the glyph's box spans 3 .. 103, the padlock's box
// (0.64 of it) 21 .. 85, so a padlock unit is 0.64 points from 21.
// Where the ink of an unmoved padlock lands when turned about the padlock's centre (53, 53)
// as seen from 0.64 × 100 / 0.6 away, then offset: its centre, each pixel weighted by its
// alpha and by how much the turn enlarges it.
QPointF turnedCentroid(const RenderProbe& still, QRectF area, const shapes::Wobble& w) {
    const double d = 64 / 0.6, deg = std::numbers::pi / 180;
    const double a = w.aroundVertical * deg, b = w.aroundHorizontal * deg;
    // Turn about the vertical axis, then the horizontal one; z points at the viewer.
    auto turn = [&](double x, double y) {
        // With a 20° turn about the vertical axis alone, a point 32 right of the centre gets x1 =
        // 30.1 and z1 = −10.9, so k = 0.907 and it lands 27.3 right. Its mirror point on the left
        // comes nearer, k = 1.114, and lands 33.5 left. The turn by itself therefore pulls the
        // centre of the ink to the left.
        const double x1 = (x - 53) * std::cos(a), z1 = -(x - 53) * std::sin(a);
        const double y2 = (y - 53) * std::cos(b) - z1 * std::sin(b);
        const double z2 = (y - 53) * std::sin(b) + z1 * std::cos(b);
        const double k = d / (d - z2);
        return QPointF(53 + x1 * k + w.dx, 53 + y2 * k + w.dy);
    };
    double sx = 0, sy = 0, total = 0;
    const QImage& image = still.image();
    for (int py = 0; py < image.height(); ++py) {
        for (int px = 0; px < image.width(); ++px) {
            // The half pixel samples the pixel's middle; dividing by the scale turns device pixels
            // into points, the unit of area and of the turn.
            const double x = (px + 0.5) / RenderProbe::scale, y = (py + 0.5) / RenderProbe::scale;
            const int alpha = qAlpha(image.pixel(px, py));
            if (!area.contains(x, y) || alpha == 0) continue;
            const double h = 0.01;
            // Forward differences over 0.01 points: ex and ey tell how the projected point moves
            // per point of x and of y.
            const QPointF p = turn(x, y), ex = (turn(x + h, y) - p) / h,
                          ey = (turn(x, y + h) - p) / h;
            // The determinant of ex and ey is the local change of area. A patch that is enlarged
            // covers more pixels in the turned drawing and so must count for more here.
            const double weight = alpha * std::abs(ex.x() * ey.y() - ex.y() * ey.x());
            sx += p.x() * weight;
            sy += p.y() * weight;
            total += weight;
        }
    }
    // Needs some ink inside area; with none, total stays 0 and the quotient is not a number.
    return {sx / total, sy / total};
}

class FaceGlyphTest : public ::testing::Test {
  protected:
    FaceGlyphTest() {
        // 106 is the glyph's 100 plus its line width of 6, so half a line fits outside the box on
        // each side.
        glyph_.resize(106, 106);
        glyph_.setColor(Qt::black);
        glyph_.setClock([this] { return now_; });
    }
    RenderProbe render() {
        return RenderProbe(QSizeF(glyph_.size()), [this](QPainter& p) { glyph_.paint(p); });
    }
    // Converts padlock units to widget points: (67, 37) becomes (21 + 42.88, 21 + 23.68) = (63.88,
    // 44.68).
    static QPointF lockUnit(double a, double b) { return {21 + a * 0.64, 21 + b * 0.64}; }
    bool inkedAt(const RenderProbe& r, QPointF p) { return r.inked(p.x(), p.y()); }
    bool clearAt(const RenderProbe& r, QPointF p) { return r.clear(p.x(), p.y()); }

    FaceGlyph glyph_{100};
    double now_ = 1000;
};

TEST_F(FaceGlyphTest, DrawsBracketsAndAClosedFacePadlockWhenIdle) {
    EXPECT_EQ(glyph_.sizeHint(), QSize(106 + 24, 106)) << "room for a shake";
    const RenderProbe r = render();
    EXPECT_TRUE(r.inked(3, 25)) << "left arm of the top-left bracket";
    EXPECT_TRUE(r.inked(25, 3)) << "top arm";
    EXPECT_TRUE(r.inked(103, 80)) << "right arm of the bottom-right bracket";
    EXPECT_TRUE(r.clear(3, 53)) << "between the brackets";
    EXPECT_TRUE(r.clear(53, 3));
    EXPECT_TRUE(inkedAt(r, lockUnit(50, 94))) << "body's bottom";
    EXPECT_TRUE(inkedAt(r, lockUnit(37, 63))) << "left eye";
    EXPECT_TRUE(inkedAt(r, lockUnit(50, 82))) << "mouth";
    EXPECT_TRUE(clearAt(r, lockUnit(24, 55))) << "inside the body";
    EXPECT_TRUE(inkedAt(r, lockUnit(67, 37))) << "right leg reaches the body";
}

TEST_F(FaceGlyphTest, LineWidthGrowsWithTheSizeFromTwoPoints) {
    struct Case {
        double size;
        double width;
    };
    // The widths follow 6% of the size with a floor of 2: size 33 would give 1.98 and is held at
    // 2, while 100 gives 6.
    for (const Case& c : {Case{20, 2}, Case{33, 2}, Case{100, 6}, Case{200, 12}}) {
        EXPECT_DOUBLE_EQ(FaceGlyph::lineWidth(c.size), c.width) << c.size;
        glyph_.setGlyphSize(c.size);
        // Taking the height for both sides leaves out the extra width that sizeHint() adds, so the
        // left arm sits at the widget's edge.
        glyph_.resize(glyph_.sizeHint().height(), glyph_.sizeHint().height());
        const RenderProbe r = render();
        // Across the left arm, between its arc and its end.
        const int row = static_cast<int>((c.width / 2 + c.size * 0.21) * RenderProbe::scale);
        int run = 0;
        // Only the left quarter is scanned, which keeps the right-hand brackets out of the count.
        // Pixels at least half covered count as line.
        for (int x = 0; x < r.image().width() / 4; ++x)
            run += qAlpha(r.image().pixel(x, row)) > 127;
        EXPECT_NEAR(run / RenderProbe::scale, c.width, 0.5) << c.size;
    }
}

TEST_F(FaceGlyphTest, SuccessOpensThePadlockAfterAShortDelayAndFailureClosesIt) {
    const QPointF rightLegGap = lockUnit(67, 37);
    // The state is set while now_ still equals start, so later times can be given relative to the
    // change.
    const double start = now_;
    glyph_.setState(GlyphState::success);
    now_ = start + 0.09;
    EXPECT_TRUE(inkedAt(render(), rightLegGap)) << "still closed during the delay";
    now_ = start + 3;
    EXPECT_TRUE(clearAt(render(), rightLegGap));
    EXPECT_TRUE(inkedAt(render(), lockUnit(67, 24))) << "lifted right leg";

    const double back = now_;
    glyph_.setState(GlyphState::failure);
    now_ = back + 0.15;
    EXPECT_TRUE(inkedAt(render(), rightLegGap)) << "closed after the 0.15 s ease-out";
    now_ = back + 0.16;
    EXPECT_FALSE(glyph_.animating());
}

TEST_F(FaceGlyphTest, ScanningWobblesOnlyThePadlockAndStopsWithTheState) {
    auto same = [](const QImage& a, const QImage& b, QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y)) return false;
            }
        }
        return true;
    };
    // These rectangles are in device pixels, two per point: 212 is the 106-point widget, and the
    // 30-pixel band covers 15 points, short of the padlock's box at 21. lockArea below is in
    // points.
    const QRect whole(0, 0, 212, 212);
    // Brackets only: the band along the left side, clear of the padlock's box.
    const QRect leftBand(0, 0, 30, 212);
    const QRectF lockArea(21, 21, 64, 64);
    auto ink = [](QRgb c) { return qAlpha(c) > 0; };

    now_ = 10;
    const QImage idleA = render().image();
    const QPointF idleCentre = render().centroid(lockArea, ink);
    now_ = 11.3;
    EXPECT_TRUE(same(idleA, render().image(), whole)) << "no motion when idle";

    glyph_.setState(GlyphState::scanning);
    EXPECT_TRUE(glyph_.animating());
    // sin(2.4 t) = 1: the padlock turns 20° about its vertical axis and moves 3.5 right.
    now_ = std::numbers::pi / 4.8;
    // Rendered before the reference drawing below, which changes both the clock and the state for
    // a moment.
    const RenderProbe turned = render();
    EXPECT_TRUE(same(idleA, turned.image(), leftBand));
    const shapes::Wobble w = shapes::scanningWobble(now_, 100);
    const QPointF expected = turnedCentroid(RenderProbe(QSizeF(106, 106),
                                                        [&](QPainter& p) {
                                                            // Draws the padlock at rest as input for the
                                                            // projection, then puts the scanning state and the
                                                            // time back so that the rest of the test sees them
                                                            // unchanged.
                                                            const double t = now_;
                                                            now_ = 10;
                                                            glyph_.setState(GlyphState::idle);
                                                            glyph_.paint(p);
                                                            glyph_.setState(GlyphState::scanning);
                                                            now_ = t;
                                                        }),
                                            lockArea, w);
    // The area is widened by 8 points because the shifted and partly enlarged padlock reaches
    // beyond its resting box.
    const QPointF actual = turned.centroid(lockArea.adjusted(-8, -8, 8, 8), ink);
    EXPECT_NEAR(actual.x(), expected.x(), 0.25);
    EXPECT_NEAR(actual.y(), expected.y(), 0.25);
    EXPECT_GT(actual.x() - idleCentre.x(), 0.5) << "moved right by 3.5, less the turn's pull";

    glyph_.setState(GlyphState::idle);
    EXPECT_TRUE(same(idleA, render().image(), whole)) << "back at rest at once";
}

TEST_F(FaceGlyphTest, ShakeMovesTheWholeGlyph) {
    // The extra 24 points keep the shaken glyph from being cut off at the edge, which would
    // falsify the centre.
    glyph_.resize(106 + 24, 106);
    auto centreX = [&] {
        return render().centroid({0, 0, 130, 106}, [](QRgb c) { return qAlpha(c) > 0; }).x();
    };
    const double rest = centreX();
    const double start = now_;
    glyph_.setShakes(1);
    struct Case {
        double fraction;
        double offset;
    };
    // The offsets fit 12 × (1 − f) × sin(6πf), three swings that die away: f = 1/12 gives 12 ×
    // 11/12 = 11, f = 0.25 gives −9 and f = 0.75 gives 3.
    for (const Case& c : {Case{1.0 / 12, 11}, Case{0.25, -9}, Case{0.75, 3}}) {
        now_ = start + c.fraction * 0.55;
        EXPECT_NEAR(centreX() - rest, c.offset, 0.3) << c.fraction;
    }
}

}  // namespace
}  // namespace ojovela::ui
