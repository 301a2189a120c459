/*
 * Checks the animation timing functions and the value that moves with them. Timed curves are
 * compared with an independent walk along the same Bézier, delayed springs with the spring class
 * itself. The tween takes a target, an animation and the current time, and reads take a time too,
 * so the tests pick clock values freely and need no waiting.
 */
#include "base/Tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/Spring.h"

namespace ojovela {
namespace {

// y at x on the Bézier timing curve, found by walking its parameter finely (no solver).
double bezierByWalking(double x1, double y1, double x2, double y2, double x) {
    // The end points are fixed at 0 and 1, so the first Bernstein term vanishes and the last is
    // s³.
    auto at = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    double prevX = 0, prevY = 0;
    for (int i = 1; i <= 200000; ++i) {
        const double s = i / 200000.0;
        const double cx = at(x1, x2, s), cy = at(y1, y2, s);
        // The first sample at or past x ends the walk. For x above 0, prevX is still below x,
        // which keeps the divisor positive, and the straight line between the two samples gives y.
        if (cx >= x) return prevY + (cy - prevY) * (x - prevX) / (cx - prevX);
        prevX = cx;
        prevY = cy;
    }
    return 1;
}

TEST(AnimationProgressTest, TimedCurvesFollowTheirBezierAndStayInTheirSpan) {
    struct Case {
        const char* name;
        Animation animation;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"linear", Animation::linear(0.55), 0, 0, 1, 1},
        {"ease in", Animation::easeIn(0.12), 0.42, 0, 1, 1},
        {"ease out", Animation::easeOut(0.15), 0, 0, 0.58, 1},
        {"ease in and out", Animation::easeInOut(0.3), 0.42, 0, 0.58, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double d = c.animation.duration;
        EXPECT_EQ(animationProgress(c.animation, 0), 0);
        EXPECT_EQ(animationProgress(c.animation, d), 1);
        EXPECT_EQ(animationProgress(c.animation, d * 3), 1);
        EXPECT_EQ(animationLength(c.animation), d);
        for (double x : {0.1, 0.25, 0.5, 0.8, 0.97}) {
            EXPECT_NEAR(animationProgress(c.animation, x * d),
                        bezierByWalking(c.x1, c.y1, c.x2, c.y2, x), 1e-5)
                << x;
        }
    }
}

TEST(AnimationProgressTest, DelayHoldsTheStartAndLengthensTheMotion) {
    const Animation a = Animation::easeOut(0.2).delayed(0.1);
    EXPECT_EQ(animationProgress(a, 0.05), 0);
    EXPECT_EQ(animationProgress(a, 0.1), 0);
    EXPECT_GT(animationProgress(a, 0.15), 0);
    EXPECT_NEAR(animationLength(a), 0.3, 1e-12);
    const Animation s = Animation::spring(0.42, 0.58).delayed(0.1);
    EXPECT_EQ(animationProgress(s, 0.1), 0);
    // After the 0.1 delay, the spring's own clock reads 0.2 at 0.3.
    EXPECT_NEAR(animationProgress(s, 0.3), Spring(0.42, 0.58).value(0.2), 1e-12);
}

TEST(TweenTest, JumpsWithoutAnimationAndMovesWithOne) {
    Tween tween(0);
    tween.set(5, Animation::none(), 10);
    EXPECT_EQ(tween.value(10), 5);
    EXPECT_FALSE(tween.animating(10));

    tween.set(7, Animation::linear(0.5), 20);
    EXPECT_EQ(tween.value(20), 5);
    // Halfway through the 0.5 span from 5 to 7: 5 + 2 · 0.5 = 6.
    EXPECT_NEAR(tween.value(20.25), 6, 1e-12);
    EXPECT_TRUE(tween.animating(20.25));
    EXPECT_EQ(tween.value(20.5), 7);
    EXPECT_FALSE(tween.animating(20.5));
    EXPECT_EQ(tween.target(), 7);
}

TEST(TweenTest, RetargetedSpringContinuesFromWhereAndHowFastItWas) {
    Tween tween(0);
    tween.set(100, Animation::spring(0.4, 0.75), 0);
    const double t = 0.12;
    const double before = tween.value(t);
    // The slope is taken backwards before the retarget and forwards after it, so neither
    // difference spans the moment t at which the motion is replaced.
    const double speedBefore = (tween.value(t) - tween.value(t - 1e-5)) / 1e-5;
    tween.set(0, Animation::spring(0.4, 0.95), t);
    EXPECT_NEAR(tween.value(t), before, 1e-9);
    const double speedAfter = (tween.value(t + 1e-5) - tween.value(t)) / 1e-5;
    EXPECT_NEAR(speedAfter, speedBefore, std::abs(speedBefore) * 0.01);
    EXPECT_NEAR(tween.value(t + 5), 0, 1e-9);
    EXPECT_FALSE(tween.animating(t + 5));
}

TEST(TweenTest, SpringEndsExactlyOnItsTarget) {
    Tween tween(1);
    tween.set(0, Animation::spring(0.3, 0.7), 0);
    const double end = animationLength(Animation::spring(0.3, 0.7));
    EXPECT_TRUE(tween.animating(end * 0.5));
    EXPECT_NEAR(tween.value(end * 0.999), 0, 2e-3);
    // A spring only approaches its target, so exact equality needs the tween to return the target
    // itself once the animation's length has passed.
    EXPECT_EQ(tween.value(end), 0);
}

}  // namespace
}  // namespace ojovela
