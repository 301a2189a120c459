#include "windows/TickRing.h"

#include <algorithm>
#include <cmath>

namespace ojovela {

std::vector<TickLook> tickLooks(std::span<const bool> ticks, std::optional<double> focus) {
    std::vector<TickLook> looks;
    looks.reserve(ticks.size());
    const double n = static_cast<double>(ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        TickLook look;
        look.degrees = static_cast<double>(i) / n * 360;
        double nearness = 0;
        if (focus) {
            const double d = std::abs(std::fmod(look.degrees - *focus + 540, 360.0) - 180);
            nearness = std::max(0.0, 1 - d / TickLook::reach);
        }
        look.lit = ticks[i];
        look.length = look.lit ? TickLook::litLength : 10 + 9 * nearness;
        look.opacity = look.lit ? 1 : 0.24 + 0.66 * nearness;
        looks.push_back(look);
    }
    return looks;
}

}  // namespace ojovela
