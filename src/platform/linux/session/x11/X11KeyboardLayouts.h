#pragma once

#include <memory>

#include "platform/linux/session/x11/X11Session.h"
#include "unlock/typing/KeyboardLayoutPort.h"

namespace ojovela::linux_platform {

// The X server's keyboard mapping in the selected group, read with xkbcommon. Layout,
// group and key changes are reported; binding a spare key code for a moment is not.
class X11KeyboardLayouts final : public KeyboardLayoutPort {
  public:
    // `session` may be null: then there is no layout.
    explicit X11KeyboardLayouts(std::shared_ptr<X11Session> session)
        : session_(std::move(session)) {}

    std::shared_ptr<const KeyboardLayout> currentLayout() noexcept override {
        return session_ ? session_->keymap() : nullptr;
    }
    Connection observeLayoutChanges(std::function<void()> handler) noexcept override {
        return session_ ? session_->observeKeymap(std::move(handler)) : Connection();
    }

  private:
    std::shared_ptr<X11Session> session_;
};

}  // namespace ojovela::linux_platform
