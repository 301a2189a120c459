#include "ui/ViewClock.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace ojovela::ui {

ViewClock steadyViewClock() {
    return [] {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double>(since).count();
    };
}

QTransform perspectiveTurn(double aroundVertical, double aroundHorizontal, double distance) {
    constexpr double radians = std::numbers::pi / 180;
    const double cy = std::cos(aroundVertical * radians), sy = std::sin(aroundVertical * radians);
    const double cx = std::cos(aroundHorizontal * radians);
    const double sx = std::sin(aroundHorizontal * radians);
    // R = Rx · Ry applied to (x, y, 0); depth z towards the viewer enlarges by d / (d − z).
    const double r00 = cy, r01 = 0;
    const double r10 = sx * sy, r11 = cx;
    const double r20 = -cx * sy, r21 = sx;
    return QTransform(r00, r10, -r20 / distance, r01, r11, -r21 / distance, 0, 0, 1);
}

}  // namespace ojovela::ui
