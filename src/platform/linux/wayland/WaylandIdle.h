#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace ojovela::linux_platform {

// The user's last input as the compositor tells it (KDE's idle protocol, which sway offers):
// a timeout that ends at the first input after a quiet moment. Reached through the compositor,
// this sees input that the lock screen takes, which no X client sees. The protocol does not
// say which device the input came from. Dispatched on a thread of its own.
class WaylandIdle {
  public:
    // Null when no compositor answers or it offers no idle protocol. `quiet`: how long without
    // input makes the next input news.
    static std::unique_ptr<WaylandIdle> open(
        const std::string& display,
        std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
    ~WaylandIdle();
    WaylandIdle(const WaylandIdle&) = delete;
    WaylandIdle& operator=(const WaylandIdle&) = delete;

    // Seconds since the first input after the last quiet moment; none before any. Any thread.
    std::optional<double> secondsSinceInput() const;

    struct Impl;

  private:
    explicit WaylandIdle(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
