#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Signal.h"
#include "unlock/ProcessActivityPort.h"
#include "unlock/SessionEventsPort.h"

namespace ojovela::sim {

// Session notifications the test sends by hand; observers get them on the main queue.
class SimSessionEvents final : public SessionEventsPort {
  public:
    explicit SimSessionEvents(MainQueue& main) : main_(main) {}

    Connection observe(std::function<void(SessionEvent)> handler) override {
        return signal_->connect(std::move(handler));
    }

    // Posts `event` to every observer.
    void send(SessionEvent event) {
        main_.post([signal = signal_, event] { signal->emit(event); });
    }
    int observers() const { return static_cast<int>(signal_->size()); }

  private:
    MainQueue& main_;
    std::shared_ptr<Signal<SessionEvent>> signal_ = std::make_shared<Signal<SessionEvent>>();
};

// Records the activities begun and whether each is still held.
class RecordingProcessActivity final : public ProcessActivityPort {
  public:
    std::unique_ptr<ProcessActivity> begin(std::string_view reason) noexcept override {
        reasons.emplace_back(reason);
        return std::make_unique<Held>(live_);
    }

    int held() const { return static_cast<int>(live_.use_count()) - 1; }
    std::vector<std::string> reasons;

  private:
    class Held final : public ProcessActivity {
      public:
        explicit Held(std::shared_ptr<char> live) : live_(std::move(live)) {}

      private:
        std::shared_ptr<char> live_;
    };
    std::shared_ptr<char> live_ = std::make_shared<char>();
};

}  // namespace ojovela::sim
