#include "platform/sim/SimInput.h"

namespace ojovela::sim {

class SimInputTaps::Tap final : public InputTap {
  public:
    Tap(SimInputTaps& owner, int id) : owner_(owner), id_(id) {}
    ~Tap() override { owner_.taps_.erase(id_); }
    void setEnabled(bool enabled) noexcept override {
        ++owner_.enableCalls_;
        owner_.taps_.at(id_).second.enabled = enabled;
    }

  private:
    SimInputTaps& owner_;
    int id_;
};

std::unique_ptr<InputTap> SimInputTaps::createTap(TapLocation location, Handler handler) noexcept {
    if (refused_.count(location) != 0) return nullptr;
    const int id = nextId_++;
    taps_[id] = {location, Record{std::move(handler), true}};
    return std::make_unique<Tap>(*this, id);
}

int SimInputTaps::deliver(TapLocation location, const TapEvent& event) {
    int delivered = 0;
    std::vector<Handler> handlers;
    for (const auto& [id, entry] : taps_) {
        // A switched-off tap still hears that it was switched off.
        const bool disabledNotice = event.kind != TapEvent::Kind::event;
        if (entry.first == location && (entry.second.enabled || disabledNotice)) {
            handlers.push_back(entry.second.handler);
        }
    }
    for (const auto& handler : handlers) {
        handler(event);
        ++delivered;
    }
    return delivered;
}

void SimInputTaps::disable(TapLocation location) {
    for (auto& [id, entry] : taps_) {
        if (entry.first == location) entry.second.enabled = false;
    }
}

bool SimInputTaps::isEnabled(TapLocation location) const {
    for (const auto& [id, entry] : taps_) {
        if (entry.first == location) return entry.second.enabled;
    }
    return false;
}

int SimInputTaps::liveTaps() const {
    return static_cast<int>(taps_.size());
}

TrackpadPort::StartResult SimTrackpad::start(FrameHandler onFrame) noexcept {
    std::lock_guard lock(mutex_);
    ++starts_;
    if (result_.status == StartResult::Status::listening) handler_ = std::move(onFrame);
    return result_;
}

void SimTrackpad::stop() noexcept {
    std::lock_guard lock(mutex_);
    ++stops_;
    handler_ = nullptr;
}

bool SimTrackpad::frame(std::span<const TouchContact> contacts, double time) {
    std::lock_guard lock(mutex_);
    if (!handler_) return false;
    handler_(contacts, time);
    return true;
}

}  // namespace ojovela::sim
