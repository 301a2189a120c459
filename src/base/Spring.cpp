#include "base/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ojovela {

namespace {
constexpr double pi = std::numbers::pi;
// Within this of 1 the spring is treated as critically damped, where the other forms divide by
// nearly zero.
constexpr double criticalBand = 1e-6;
}  // namespace

Spring::Spring(double response, double dampingFraction, double initialVelocity)
    : omega_(2 * pi / std::max(response, 1e-6)),
      zeta_(std::max(dampingFraction, 0.0)),
      v0_(initialVelocity) {}

// The displacement from the target, y = value − 1, starts at −1 with speed v0.
double Spring::value(double t) const {
    if (t <= 0) return 0;
    const double w = omega_, z = zeta_;
    double y;
    if (std::abs(z - 1) < criticalBand) {
        y = (-1 + (v0_ - w) * t) * std::exp(-w * t);
    } else if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        const double b = (v0_ - z * w) / wd;
        y = std::exp(-z * w * t) * (-std::cos(wd * t) + b * std::sin(wd * t));
    } else {
        const double s = std::sqrt(z * z - 1);
        const double r1 = -w * (z - s), r2 = -w * (z + s);
        const double c1 = (v0_ + r2) / (r1 - r2);
        const double c2 = -1 - c1;
        y = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 + y;
}

double Spring::velocity(double t) const {
    if (t <= 0) return v0_;
    const double w = omega_, z = zeta_;
    if (std::abs(z - 1) < criticalBand) {
        const double a = -1, b = v0_ - w;
        return (b - w * (a + b * t)) * std::exp(-w * t);
    }
    if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        const double b = (v0_ - z * w) / wd;
        const double c = std::cos(wd * t), s = std::sin(wd * t);
        return std::exp(-z * w * t) * (-z * w * (-c + b * s) + wd * (s + b * c));
    }
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w * (z - s), r2 = -w * (z + s);
    const double c1 = (v0_ + r2) / (r1 - r2);
    const double c2 = -1 - c1;
    return c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
}

double Spring::settlingTime(double epsilon) const {
    // Steps forward to a time where both stay small for a whole undamped period after it; the
    // slowest decay of any case is e^(−ζω t) or, over-damped, e^(−ω(ζ−√(ζ²−1)) t).
    const double step = 1.0 / (omega_ * 16);
    auto quiet = [&](double t) {
        return std::abs(value(t) - 1) < epsilon && std::abs(velocity(t)) < epsilon;
    };
    const double period = 2 * pi / omega_;
    double t = 0;
    for (int i = 0; i < 1'000'000; ++i, t += step) {
        if (!quiet(t)) continue;
        bool holds = true;
        for (double u = t; u <= t + period && holds; u += step) holds = quiet(u);
        if (holds) return t;
    }
    return t;
}

double Spring::peakFromRest(double dampingFraction) {
    const double z = dampingFraction;
    if (z >= 1) return 1;
    return 1 + std::exp(-z * pi / std::sqrt(1 - z * z));
}

}  // namespace ojovela
