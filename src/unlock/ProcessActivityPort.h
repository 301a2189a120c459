#pragma once

#include <memory>
#include <string_view>

namespace ojovela {

// A declared activity of the process; ends when destroyed.
class ProcessActivity {
  public:
    virtual ~ProcessActivity() = default;
};

// Keeps the platform from throttling the process while it waits for the lock screen. An
// activity asks for user-initiated, latency-critical scheduling and leaves idle system sleep
// allowed.
class ProcessActivityPort {
  public:
    virtual ~ProcessActivityPort() = default;
    // nullptr when the platform has no such thing (it then never throttles the process) or
    // refuses it; never throws.
    virtual std::unique_ptr<ProcessActivity> begin(std::string_view reason) noexcept = 0;
};

// For platforms that do not throttle background processes.
class NoProcessActivity final : public ProcessActivityPort {
  public:
    std::unique_ptr<ProcessActivity> begin(std::string_view) noexcept override { return nullptr; }
};

}  // namespace ojovela
