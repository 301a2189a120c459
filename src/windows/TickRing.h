#pragma once

#include <optional>
#include <span>
#include <vector>

namespace ojovela {

// How the enrollment ring draws its ticks: evenly round the circle clockwise from straight up,
// lit ones long and green, unlit ones growing and brightening near the direction the head
// points at.
struct TickLook {
    double degrees = 0;  // clockwise from straight up
    double length = 0;   // points
    double opacity = 0;  // of white, for unlit ticks; lit ones are opaque green
    bool lit = false;
    // From the ring's centre to the tick's centre.
    double distance(double radius) const { return radius + gap + length / 2; }

    static constexpr double width = 2.6;
    static constexpr double gap = 6;
    static constexpr double litLength = 19;
    static constexpr double reach = 34;  // degrees of nearness either side of the focus
};

// `focus` in degrees, clockwise from up; none: no tick is near.
std::vector<TickLook> tickLooks(std::span<const bool> ticks, std::optional<double> focus);

}  // namespace ojovela
