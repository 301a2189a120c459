#include "platform/linux/session/x11/X11InputTaps.h"

#include <atomic>

namespace ojovela::linux_platform {

namespace {

class X11Tap final : public InputTap {
  public:
    struct State {
        InputTapPort::Handler handler;
        std::atomic<bool> enabled{true};
        std::atomic<bool> alive{true};
    };

    X11Tap(std::shared_ptr<State> state, Connection listener)
        : state_(std::move(state)), listener_(std::move(listener)) {}
    ~X11Tap() override {
        listener_.disconnect();
        state_->alive = false;
    }

    void setEnabled(bool enabled) noexcept override { state_->enabled = enabled; }

  private:
    std::shared_ptr<State> state_;
    Connection listener_;
};

}  // namespace

std::unique_ptr<InputTap> X11InputTaps::createTap(TapLocation location, Handler handler) noexcept {
    if (!session_ || !session_->facilities().xinput2 || !handler) return nullptr;
    auto state = std::make_shared<X11Tap::State>();
    state->handler = std::move(handler);
    MainQueue& main = main_;
    auto listener = session_->addTapListener(location, [state, &main](const TapEvent& event) {
        if (!state->enabled) return;
        main.post([state, event] {
            if (state->alive && state->enabled) state->handler(event);
        });
    });
    return std::make_unique<X11Tap>(std::move(state), std::move(listener));
}

}  // namespace ojovela::linux_platform
