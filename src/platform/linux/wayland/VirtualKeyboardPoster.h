#pragma once

#include <memory>
#include <string>

#include "platform/linux/wayland/WaylandLockWatch.h"
#include "unlock/typing/KeyEventPoster.h"

namespace ojovela::linux_platform {

// Types through the compositor's virtual-keyboard protocol, with a keymap of its own
// (VirtualKeymap): every character has its own key, so none depends on the user's layout or
// on Caps Lock. Keys go where the compositor sends keyboard input: while a lock screen holds
// the input inhibitor, to it alone. Each event is handled by the compositor before `post`
// returns.
class VirtualKeyboardPoster final : public KeyEventPoster {
  public:
    struct Options {
        std::string display;  // empty: $WAYLAND_DISPLAY
        // What proves the lock screen before each key; null: nothing is typed into one.
        std::shared_ptr<const WaylandLockWatch> lockWatch;
    };

    explicit VirtualKeyboardPoster(Options options);
    ~VirtualKeyboardPoster() override;
    VirtualKeyboardPoster(const VirtualKeyboardPoster&) = delete;
    VirtualKeyboardPoster& operator=(const VirtualKeyboardPoster&) = delete;

    // The compositor offers a virtual keyboard and a seat; there is no permission to ask.
    bool isTrusted(bool prompt) noexcept override;
    std::string untrustedReason() override;
    // Another client holds the input inhibitor.
    bool keyboardHeldByAnotherClient() noexcept override;
    // Its own keyboard's locks start released: nothing to report.
    std::uint64_t modifierFlags() noexcept override { return eventflags::none; }
    bool post(const KeyEvent& event) noexcept override;
    // Before each event: the proven lock screen is still connected and holds the inhibitor.
    // The compositor offers no way to make the check and the key one step; the gap is one
    // round trip.
    LockScreenPost postToLockScreen(const KeyEvent& event,
                                    const std::string& lockScreen) noexcept override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
