#pragma once

#include <optional>
#include <vector>

#include "base/Geometry.h"

namespace ojovela {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// What the overlay needs to know of one screen, in points with the origin at the bottom left.
struct ScreenInfo {
    Rect frame;
    double safeAreaTopInset = 0;
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
};

// The camera notch the overlay grows out of, or a stand-in of 180 × 32 points.
struct NotchGeometry {
    Size notch;
    bool hasNotch = false;

    static constexpr Size fallback{180, 32};

    struct Measured;
    // Measures the notch on the first screen that has one; `screen` is the screen to place the
    // overlay on (the notched one, else the first), absent without screens.
    static Measured measure(const std::vector<ScreenInfo>& screens);

    // The overlay panel: as high as the notch, with a square wing of (12 + height) on each side
    // plus margin.
    Size panelSize() const { return {2 * (12 + notch.height) + notch.width + 40, notch.height}; }
    bool operator==(const NotchGeometry&) const = default;
};

struct NotchGeometry::Measured {
    NotchGeometry geometry;
    std::optional<ScreenInfo> screen;
};

inline NotchGeometry::Measured NotchGeometry::measure(const std::vector<ScreenInfo>& screens) {
    for (const auto& screen : screens) {
        if (screen.safeAreaTopInset <= 0) continue;
        if (screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
            const double width = screen.frame.width - screen.auxiliaryTopLeftArea->width -
                                 screen.auxiliaryTopRightArea->width;
            return {{{width, screen.safeAreaTopInset}, true}, screen};
        }
        return {{fallback, false}, screen};
    }
    if (screens.empty()) return {{fallback, false}, std::nullopt};
    return {{fallback, false}, screens.front()};
}

}  // namespace ojovela
