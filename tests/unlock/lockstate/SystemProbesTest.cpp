#include "unlock/lockstate/SystemProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimSystemState.h"

namespace ojovela {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct ProbesTest : ::testing::Test {
    sim::SimSystemState state;
    sim::RecordingSleeper clock{Date(1'000.0)};
    SystemProbes probes{state, clock};
};

TEST_F(ProbesTest, UnansweredQuestionsGetTheirFixedFallbacks) {
    state.setScreenLocked(std::nullopt);
    state.setHidIdleSeconds(std::nullopt);
    state.setLidClosed(std::nullopt);
    EXPECT_FALSE(probes.isScreenLocked());
    EXPECT_EQ(probes.hidIdleSeconds(), infinity);
    EXPECT_FALSE(probes.isLidClosed());
    EXPECT_EQ(probes.secondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown),
              infinity);
    EXPECT_EQ(probes.secondsSinceAnyInput(EventSourceState::combinedSession), infinity);
    EXPECT_EQ(probes.sessionKeyDownCounter(), 0u);

    state.setHidIdleSeconds(std::nan(""));
    EXPECT_EQ(probes.hidIdleSeconds(), infinity);
}

TEST_F(ProbesTest, AnswersPassThrough) {
    state.setScreenLocked(true);
    state.setHidIdleSeconds(2.5);
    state.setLidClosed(true);
    state.setDisplayAsleep(true);
    state.setSecondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown, 0.25);
    state.setSecondsSinceAnyInput(EventSourceState::combinedSession, 4.0);
    state.setSessionKeyDownCounter(0xFFFFFFFFu);
    EXPECT_TRUE(probes.isScreenLocked());
    EXPECT_EQ(probes.hidIdleSeconds(), 2.5);
    EXPECT_TRUE(probes.isLidClosed());
    EXPECT_TRUE(probes.isDisplayAsleep());
    EXPECT_EQ(probes.secondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown),
              0.25);
    EXPECT_EQ(
        probes.secondsSinceLastEvent(EventSourceState::combinedSession, InputEventType::keyDown),
        infinity);
    EXPECT_EQ(probes.secondsSinceAnyInput(EventSourceState::combinedSession), 4.0);
    EXPECT_EQ(probes.sessionKeyDownCounter(), 0xFFFFFFFFu);
}

TEST_F(ProbesTest, RemembersOnlyAcceptedUserActivityDeclarations) {
    EXPECT_TRUE(probes.lastUserActivityDeclared().isDistantPast());

    probes.declareUserActivity();
    EXPECT_EQ(probes.lastUserActivityDeclared(), Date(1'000.0));

    clock.advance(5);
    state.setDeclarationAccepted(false);
    probes.declareUserActivity();
    EXPECT_EQ(state.declarations(), 2);
    EXPECT_EQ(probes.lastUserActivityDeclared(), Date(1'000.0));
}

TEST_F(ProbesTest, LockScreenNowAsksThePlatform) {
    probes.lockScreenNow();
    EXPECT_EQ(state.lockRequests(), 1);
    EXPECT_TRUE(probes.isScreenLocked());
}

}  // namespace
}  // namespace ojovela
