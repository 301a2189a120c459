#pragma once

#include <chrono>
#include <thread>

namespace ojovela {

// Blocks the calling thread for a while. Typing paces its key events through it, so tests can
// replace real pauses by a recorded schedule.
class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep(std::chrono::microseconds duration) = 0;
};

class ThreadSleeper final : public Sleeper {
  public:
    void sleep(std::chrono::microseconds duration) override {
        if (duration.count() > 0) std::this_thread::sleep_for(duration);
    }
};

}  // namespace ojovela
