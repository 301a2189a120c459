#include "windows/TickRing.h"

#include <gtest/gtest.h>

#include <array>

namespace ojovela {
namespace {

TEST(TickRingTest, UnlitTicksGrowAndBrightenOnlyNearTheFocus) {
    std::array<bool, 120> ticks{};
    ticks[60] = true;  // straight down, lit
    struct Case {
        const char* name;
        std::optional<double> focus;
        std::size_t tick;
        double length, opacity;
    };
    const Case cases[] = {
        {"no focus", std::nullopt, 0, 10, 0.24},
        {"at the focus", 90.0, 30, 19, 0.9},
        {"34 degrees away", 90 + 34.0, 30, 10, 0.24},
        {"further away", 200.0, 30, 10, 0.24},
        {"half way in", 90 + 17.0, 30, 14.5, 0.57},
        {"across straight up", 357.0, 1, 10 + 9 * (1 - 6.0 / 34), 0.24 + 0.66 * (1 - 6.0 / 34)},
        {"lit, whatever the focus", 0.0, 60, 19, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto looks = tickLooks(ticks, c.focus);
        ASSERT_EQ(looks.size(), 120u);
        EXPECT_DOUBLE_EQ(looks[c.tick].degrees, c.tick * 3.0);
        EXPECT_NEAR(looks[c.tick].length, c.length, 1e-9);
        EXPECT_NEAR(looks[c.tick].opacity, c.opacity, 1e-9);
    }
    EXPECT_DOUBLE_EQ(tickLooks(ticks, {})[0].distance(122), 122 + 6 + 5);
}

}  // namespace
}  // namespace ojovela
