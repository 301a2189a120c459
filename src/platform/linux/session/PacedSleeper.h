#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "unlock/Sleeper.h"

namespace ojovela::linux_platform {

// Pauses that keep to a schedule: each pause ends its own duration after the previous one
// ended, so the time spent between pauses (posting an event) and the scheduler's lateness in
// waking the thread do not add up over a run. A pause is never shorter than half its
// duration, so events that fell behind are not bunched together. A pause asked for long after
// the last one starts a new schedule.
class PacedSleeper final : public Sleeper {
  public:
    static constexpr std::chrono::milliseconds newRunAfter{250};

    void sleep(std::chrono::microseconds duration) override;

  private:
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> lastEnd_;  // guarded by mutex_
};

}  // namespace ojovela::linux_platform
