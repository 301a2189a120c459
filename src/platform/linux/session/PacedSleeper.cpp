#include "platform/linux/session/PacedSleeper.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace ojovela::linux_platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Sleeps until `when` on the monotonic clock, which steady_clock is on Linux.
void sleepUntil(SteadyClock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec target{};
    target.tv_sec = static_cast<time_t>(seconds.count());
    target.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
    }
}

}  // namespace

void PacedSleeper::sleep(std::chrono::microseconds duration) {
    if (duration.count() <= 0) return;
    // Wake-ups within a microsecond of the deadline rather than the default 50.
    thread_local const bool tightSlack = prctl(PR_SET_TIMERSLACK, 1000UL) == 0;
    (void)tightSlack;
    SteadyClock::time_point end;
    {
        std::lock_guard lock(mutex_);
        end = schedule_.end(SteadyClock::now(), duration);
    }
    sleepUntil(end);
}

}  // namespace ojovela::linux_platform
