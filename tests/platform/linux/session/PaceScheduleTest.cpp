#include <gtest/gtest.h>

#include "platform/linux/session/PacedSleeper.h"

namespace ojovela::linux_platform {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Time = PaceSchedule::Clock::time_point;

const Time t0 = Time() + std::chrono::hours(1);

TEST(PaceSchedule, ChainsEachPauseToTheEndOfThePreviousOne) {
    PaceSchedule schedule;
    EXPECT_EQ(schedule.end(t0, milliseconds(3)), t0 + milliseconds(3));
    // Posting took 0.2 ms and the wake-up was 0.1 ms late: the next pause makes up for both.
    EXPECT_EQ(schedule.end(t0 + microseconds(3300), milliseconds(3)), t0 + milliseconds(6));
    EXPECT_EQ(schedule.end(t0 + microseconds(6100), milliseconds(40)), t0 + milliseconds(46));
}

TEST(PaceSchedule, NeverShortensAPauseBelowHalf) {
    PaceSchedule schedule;
    schedule.end(t0, milliseconds(3));
    // 2.5 ms behind: only 1.5 ms of the next 3 ms can be made up.
    EXPECT_EQ(schedule.end(t0 + microseconds(5500), milliseconds(3)), t0 + microseconds(7000));
}

TEST(PaceSchedule, APauseLongAfterTheLastStartsANewRun) {
    PaceSchedule schedule;
    schedule.end(t0, milliseconds(3));
    const Time later = t0 + milliseconds(3) + PaceSchedule::newRunAfter;
    EXPECT_EQ(schedule.end(later, milliseconds(10)), later + milliseconds(10));
}

}  // namespace
}  // namespace ojovela::linux_platform
