/*
 * Checks a spring that moves from 0 towards 1, given a response, a damping ratio and an optional
 * starting velocity. A shared table takes three of the tests through under-, critically and
 * over-damped cases. Value, velocity, settling time and peak are held against each other and
 * against theory.
 */
#include "base/Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ojovela {
namespace {

struct SpringCase {
    double response;
    double damping;
};

// The overlay's and the glyph's springs, and the bounds around critical damping.
const SpringCase springs[] = {{0.3, 0.7}, {0.4, 0.75}, {0.4, 0.95}, {0.42, 0.58},
                              {0.5, 1.0}, {0.5, 1.5},  {0.2, 0.1}};

TEST(SpringTest, StartsAtRestAndSettlesOnOne) {
    for (const auto& c : springs) {
        SCOPED_TRACE(testing::Message() << c.response << "/" << c.damping);
        const Spring spring(c.response, c.damping);
        EXPECT_DOUBLE_EQ(spring.value(0), 0);
        EXPECT_NEAR(spring.velocity(0), 0, 1e-9);
        EXPECT_NEAR(spring.value(1e-4), 0, 1e-3);
        const double settled = spring.settlingTime(1e-3);
        EXPECT_GT(settled, 0);
        // An under-damped spring crosses 1 repeatedly, so one check at the settling time would not
        // show that it stays within the band.
        for (double t = settled; t < settled + 3; t += 0.01) {
            EXPECT_NEAR(spring.value(t), 1, 1e-3);
        }
        EXPECT_NEAR(spring.value(60), 1, 1e-12);
    }
}

TEST(SpringTest, OvershootMatchesTheClosedForm) {
    for (const auto& c : springs) {
        SCOPED_TRACE(testing::Message() << c.response << "/" << c.damping);
        const Spring spring(c.response, c.damping);
        double peak = 0;
        // Samples lie 0.1 ms apart, so one falls within 0.05 ms of the true peak, where the curve
        // is flat and the error shrinks with the square of that gap.
        for (double t = 0; t < 5; t += 1e-4) peak = std::max(peak, spring.value(t));
        EXPECT_NEAR(peak, Spring::peakFromRest(c.damping), 1e-6);
        if (c.damping >= 1) {
            EXPECT_LE(peak, 1 + 1e-12);
        }
    }
    // ζ = 0.7: 1 + e^(−0.7π/√0.51) ≈ 1.046.
    EXPECT_NEAR(Spring::peakFromRest(0.7), 1.0460, 1e-4);
}

TEST(SpringTest, UnderDampedPeakComesAfterHalfADampedPeriod) {
    const double response = 0.42, zeta = 0.58;
    const Spring spring(response, zeta);
    const double omega = 2 * std::numbers::pi / response;
    // The velocity first returns to zero after half a damped period, here about 0.258 s; the
    // checks at 90% and 110% of it show the sign change.
    const double peakTime = std::numbers::pi / (omega * std::sqrt(1 - zeta * zeta));
    EXPECT_NEAR(spring.velocity(peakTime), 0, 1e-9);
    EXPECT_GT(spring.velocity(peakTime * 0.9), 0);
    EXPECT_LT(spring.velocity(peakTime * 1.1), 0);
}

TEST(SpringTest, VelocityIsTheValuesDerivative) {
    for (const auto& c : springs) {
        for (double v0 : {0.0, 3.0, -2.0}) {
            const Spring spring(c.response, c.damping, v0);
            for (double t : {0.01, 0.05, 0.1, 0.3}) {
                const double h = 1e-6;
                // The central difference needs t - h above 0; the smallest t, 0.01, leaves room.
                const double slope = (spring.value(t + h) - spring.value(t - h)) / (2 * h);
                EXPECT_NEAR(spring.velocity(t), slope, 1e-4)
                    << c.response << "/" << c.damping << " v0 " << v0 << " t " << t;
            }
            EXPECT_NEAR(spring.velocity(0), v0, 1e-9);
        }
    }
}

}  // namespace
}  // namespace ojovela
