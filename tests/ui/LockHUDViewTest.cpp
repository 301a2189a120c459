/*
 * Paints the lock indicator around a notch at chosen moments and measures the black outline and
 * the white padlock in the resulting image. Tests change the model, move now_ and render; painting
 * takes its state from the model and its time from the clock, so no refresh step is needed.
 * Expected widths come from evaluating the same kind of spring beside the view. One test replaces
 * the clock with one that jumps between readings, to check when a further frame is requested.
 */
#include "ui/LockHUDView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/Spring.h"
#include "base/Tween.h"
#include "ui/RenderProbe.h"

namespace ojovela::ui {
namespace {

using testing::RenderProbe;

// A 200 × 32 notch: the panel is 328 wide, the notch spans x 64 to 264.
class LockHUDViewTest : public ::testing::Test {
  protected:
    void makeView(bool hasNotch) {
        geometry_ = {{200, 32}, hasNotch};
        view_ = std::make_unique<LockHUDView>(model_, geometry_);
        view_->setClock([this] { return now_; });
    }
    RenderProbe render() {
        // The image has the panel's full size, not the outline's, so the horizontal centre stays
        // at 164 whether expanded or collapsed.
        const Size panel = geometry_.panelSize();
        return RenderProbe({panel.width, panel.height}, [this](QPainter& p) { view_->paint(p); });
    }
    void settle() { now_ += 5; }
    void expand() {
        // The change is made before the clock moves, so the expansion starts at the old time and
        // is over after settle().
        model_.expanded = true;
        settle();
    }

    HUDModel model_;
    NotchGeometry geometry_;
    std::unique_ptr<LockHUDView> view_;
    double now_ = 1000;
};

TEST_F(LockHUDViewTest, CollapsedWithoutANotchIsInvisible) {
    makeView(false);
    EXPECT_TRUE(render().fullyTransparent());
    model_.expanded = true;
    now_ += 0.05;
    EXPECT_FALSE(render().fullyTransparent());
}

TEST_F(LockHUDViewTest, CollapsedOverANotchIsTheBareOutlineSixPointsWider) {
    makeView(true);
    const RenderProbe r = render();
    EXPECT_TRUE(r.inked(65, 16));
    EXPECT_TRUE(r.inked(263, 16));
    EXPECT_TRUE(r.inked(164, 31.5));
    // The flares widen the top edge to 58 .. 270, curving in to the notch's sides by y = 6.
    EXPECT_TRUE(r.inked(61.5, 0.2));
    EXPECT_TRUE(r.inked(266.5, 0.2));
    EXPECT_TRUE(r.clear(59, 1.5));
    EXPECT_TRUE(r.inked(63.5, 1.5));
    EXPECT_TRUE(r.clear(57, 0.2));
    EXPECT_TRUE(r.clear(271, 0.2));
    EXPECT_TRUE(r.clear(62, 16));
    EXPECT_TRUE(r.clear(266, 16));
    // Bottom corners rounded with radius 12.
    EXPECT_TRUE(r.clear(65, 31.5));
    EXPECT_TRUE(r.inked(76, 31.5));
    // centroid() gives (−1, −1) when no pixel matches, which the tests use as "nothing there".
    EXPECT_EQ(r.centroid({0, 0, 328, 32}, [](QRgb c) { return qRed(c) > 128; }), QPointF(-1, -1))
        << "no padlock while collapsed";
}

TEST_F(LockHUDViewTest, ExpandedGrowsAWingOnEachSideWithThePadlockOnTheLeft) {
    makeView(true);
    expand();
    const RenderProbe r = render();
    // Expanded, the outline is 212 + 88 = 300 wide around 164, from 14 to 314. At mid-height the
    // 6-point flares are not there, which leaves 20 to 308.
    const auto [left, right] = r.inkedSpan(16);
    EXPECT_NEAR(left, 20, 0.5);
    EXPECT_NEAR(right, 308, 0.5);
    auto whiteIn = [&](QRectF area) {
        return r.centroid(area, [](QRgb c) { return qAlpha(c) > 0 && qRed(c) > 128; });
    };
    // This is the left wing, 20 to 64; the padlock belongs at its middle, 42. The check after it
    // covers everything from 64 rightwards.
    const QPointF lock = whiteIn({20, 0, 44, 32});
    EXPECT_NEAR(lock.x(), 42, 0.6);
    EXPECT_EQ(whiteIn({64, 0, 264, 32}), QPointF(-1, -1));
}

TEST_F(LockHUDViewTest, PadlockOpensOnSuccessLeavingAGapAboveTheBodysRightSide) {
    makeView(true);
    expand();
    struct Case {
        GlyphState state;
        bool gap;
    };
    // The order matters: failure comes after success, so it also shows that an opened padlock
    // closes again.
    for (const Case& c : {Case{GlyphState::scanning, false}, Case{GlyphState::success, true},
                          Case{GlyphState::failure, false}}) {
        model_.state = c.state;
        settle();
        const RenderProbe r = render();
        // The legs are probed 3.2 points either side of the padlock's centre at 42.
        EXPECT_TRUE(r.white(38.8, 14)) << static_cast<int>(c.state) << ": left leg";
        EXPECT_TRUE(r.white(42, 20)) << "body";
        EXPECT_EQ(!r.white(45.2, 14), c.gap) << static_cast<int>(c.state) << ": right leg";
    }
}

TEST_F(LockHUDViewTest, WidthFollowsTheExpandingAndCollapsingSprings) {
    makeView(true);
    const double start = now_;
    model_.expanded = true;
    const Spring out(0.4, 0.75);
    for (double t : {0.05, 0.1, 0.2, 0.3, 0.5}) {
        now_ = start + t;
        // The width grows from 212, the notch plus two flares of 6, by 88, two wings of 44. The
        // edges below are moved in by 6 because row 16 lies under the flares.
        const double half = (212 + 88 * out.value(t)) / 2;
        const auto [left, right] = render().inkedSpan(16);
        EXPECT_NEAR(left, 164 - half + 6, 0.6) << t;
        EXPECT_NEAR(right, 164 + half - 6, 0.6) << t;
    }
    settle();
    const double collapseStart = now_;
    model_.expanded = false;
    const Spring back(0.4, 0.95);
    for (double t : {0.05, 0.15, 0.3}) {
        now_ = collapseStart + t;
        // Collapsing runs the other way, from 300 down by 88, with its own, more strongly damped
        // spring.
        const double half = (300 - 88 * back.value(t)) / 2;
        EXPECT_NEAR(render().inkedSpan(16).first, 164 - half + 6, 0.6) << t;
    }
}

// On a busy machine the animation can end between a frame's drawing and the look at whether
// another frame is due; the half-grown outline must not be the last one drawn.
TEST_F(LockHUDViewTest, AFrameDrawnMidAnimationIsFollowedByAnother) {
    makeView(true);
    double jump = 0;  // how far the clock moves after each reading
    view_->setClock([&] {
        const double t = now_;
        // Moving the clock after the time is copied makes each reading return the current time and
        // only the next one see the jump.
        now_ += jump;
        return t;
    });
    std::vector<double> widths;
    view_->setOutlineListener(
        [&](const QPainterPath& outline) { widths.push_back(outline.boundingRect().width()); });
    model_.expanded = true;
    now_ += 0.1;
    // Set only after the model has changed and 0.1 s has passed, so the first reading during the
    // drawing still falls inside the animation.
    jump = 10;
    view_->grab();  // drawn 0.1 s in; the animation is over by the time the frame is judged
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_LT(widths.back(), 300) << "drawn mid-way";
    EXPECT_TRUE(view_->drawsAnotherFrame());
    // With the clock still again, drawing and judging see the same moment, and no further frame
    // may be asked for.
    jump = 0;
    view_->grab();
    EXPECT_EQ(widths.back(), 300) << "the next frame draws the end";
    EXPECT_FALSE(view_->drawsAnotherFrame());
}

TEST_F(LockHUDViewTest, PadlockFadesInAfterTheOutlineStartsGrowingAndOutQuickly) {
    makeView(true);
    const double start = now_;
    model_.expanded = true;
    auto anyWhite = [&] {
        // Any red above 0 counts, a lower bar than elsewhere, so even the faintest start of the
        // fade would be noticed against the black outline.
        return render().centroid({0, 0, 328, 32}, [](QRgb c) { return qRed(c) > 0; }) !=
               QPointF(-1, -1);
    };
    now_ = start + 0.09;
    EXPECT_FALSE(anyWhite()) << "the outline grows first";
    now_ = start + 0.2;
    // Samples the padlock's body: at 0.2 s it must be visibly grey, neither black nor yet full
    // white.
    const QRgb half = render().at(42, 20);
    EXPECT_GT(qRed(half), 60);
    EXPECT_LT(qRed(half), 250);
    now_ = start + 0.3;
    EXPECT_TRUE(render().white(42, 20));

    settle();
    const double collapse = now_;
    model_.expanded = false;
    now_ = collapse + 0.12;
    EXPECT_FALSE(render().white(42, 20));
    EXPECT_TRUE(view_->animating()) << "the outline is still closing";
}

TEST_F(LockHUDViewTest, FailureShakesThePadlockThreeTimesAndBackToRest) {
    makeView(true);
    expand();
    auto padlockX = [&] {
        // The area reaches to x = 90, beyond the wing, so the padlock stays inside it at its
        // largest shift of about 11.
        return render()
            .centroid({0, 0, 90, 32}, [](QRgb c) { return qAlpha(c) > 0 && qRed(c) > 128; })
            .x();
    };
    const double rest = padlockX();
    const double start = now_;
    model_.fail();
    struct Case {
        double fraction;
        double offset;
    };
    // Same curve as 12 × (1 − f) × sin(6πf): at f = 0.5 the sine crosses zero in mid-shake, at f =
    // 1 the swing has died out.
    for (const Case& c : {Case{1.0 / 12, 11}, Case{0.25, -9}, Case{0.5, 0}, Case{1.0, 0}}) {
        now_ = start + c.fraction * 0.55;
        EXPECT_NEAR(padlockX() - rest, c.offset, 0.3) << c.fraction;
    }
    // Just past the 0.55 s of the shake, when nothing may be left running.
    now_ = start + 0.56;
    EXPECT_FALSE(view_->animating());
}

}  // namespace
}  // namespace ojovela::ui
