#include "base/Animation.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ojovela {
namespace {

TEST(AnimatedTest, EveryAssignmentNotifiesEvenWithTheSameValue) {
    Animated<int> value(1);
    std::vector<int> seen;
    Connection c = value.changed.connect([&](int v, const Animation&) { seen.push_back(v); });
    value = 2;
    value = 2;
    value.set(5);
    EXPECT_EQ(seen, (std::vector<int>{2, 2, 5}));
    EXPECT_EQ(value.get(), 5);
}

// A view reads the motion from the notification or, later, from the value; an assignment
// without one must not replay the previous motion.
TEST(AnimatedTest, EachAssignmentCarriesItsOwnAnimation) {
    Animated<bool> shown(false);
    std::vector<std::pair<bool, Animation>> seen;
    Connection c = shown.changed.connect(
        [&](bool value, const Animation& animation) { seen.emplace_back(value, animation); });
    const Animation fadeIn = Animation::easeOut(0.25).delayed(0.1);
    shown.set(true, fadeIn);
    EXPECT_EQ(shown.animation(), fadeIn);
    shown = false;
    EXPECT_EQ(shown.animation(), Animation::none());
    EXPECT_EQ(seen, (std::vector<std::pair<bool, Animation>>{{true, fadeIn},
                                                             {false, Animation::none()}}));
}

TEST(AnimationTest, DelayKeepsTheMotionAndChangesOnlyTheStart) {
    const Animation spring = Animation::spring(0.4, 0.8);
    const Animation later = spring.delayed(0.3);
    EXPECT_EQ(later.kind, Animation::Kind::spring);
    EXPECT_EQ(later.response, 0.4);
    EXPECT_EQ(later.damping, 0.8);
    EXPECT_EQ(later.delay, 0.3);
    EXPECT_NE(later, spring);
}

}  // namespace
}  // namespace ojovela
