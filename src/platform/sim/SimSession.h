#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Signal.h"
#include "unlock/ProcessActivityPort.h"
#include "unlock/lockstate/SessionEventsPort.h"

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

// Control notifications the test sends by hand; observers get them on the main queue.
class SimControlNotifications final : public ControlNotificationPort {
  public:
    explicit SimControlNotifications(MainQueue& main) : main_(main) {}

    Connection observe(std::string name,
                       std::function<void(const std::optional<std::string>&)> handler) override {
        auto& signal = (*signals_)[std::move(name)];
        if (!signal) signal = std::make_shared<Signal<std::optional<std::string>>>();
        return signal->connect(std::move(handler));
    }

    // Posts the notification `name` with `text` to its observers.
    void send(const std::string& name, std::optional<std::string> text = std::nullopt) {
        main_.post([signals = signals_, name, text = std::move(text)] {
            const auto found = signals->find(name);
            if (found != signals->end()) found->second->emit(text);
        });
    }

  private:
    using Signals = std::map<std::string, std::shared_ptr<Signal<std::optional<std::string>>>>;
    MainQueue& main_;
    std::shared_ptr<Signals> signals_ = std::make_shared<Signals>();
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
