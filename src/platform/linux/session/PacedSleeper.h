#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "unlock/typing/Sleeper.h"

namespace ojovela::linux_platform {

// When each pause of a run ends: its own duration after the previous one ended, so the time
// spent between pauses (posting an event) and the scheduler's lateness in waking the thread
// do not add up over a run. A pause is never shorter than half its duration, so events that
// fell behind are not bunched together. A pause asked for long after the last one ended
// starts a new run.
class PaceSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds newRunAfter{250};

    Clock::time_point end(Clock::time_point now, std::chrono::microseconds duration) {
        const auto start = lastEnd_ && now - *lastEnd_ < newRunAfter ? *lastEnd_ : now;
        const auto end = std::max(start + duration, now + duration / 2);
        lastEnd_ = end;
        return end;
    }

  private:
    std::optional<Clock::time_point> lastEnd_;
};

// Typing pauses kept to their schedule (see PaceSchedule), slept on the monotonic clock.
class PacedSleeper final : public Sleeper {
  public:
    void sleep(std::chrono::microseconds duration) override;

  private:
    std::mutex mutex_;
    PaceSchedule schedule_;  // guarded by mutex_
};

}  // namespace ojovela::linux_platform
