#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/linux/session/ProcessIdentity.h"
#include "platform/linux/session/x11/X11Session.h"
#include "unlock/typing/KeyEventPoster.h"

namespace ojovela::linux_platform {

// Posts key events through XTest, as a keyboard would. Modifiers are real key presses kept in
// step with each event's flags, so every key arrives with exactly the modifiers asked for.
// While a run of events lasts, the locked modifiers (Caps Lock, Num Lock) are released so
// that the text typed does not depend on them, and given back at Return or when the run
// stops. A character without a key is typed through a spare key code bound to it; the
// binding is kept until the run has been quiet for `settleTime`, so that a client that reads
// the new mapping only when it gets to the key press (a busy lock screen) still finds it, then
// removed.
class XTestKeyPoster final : public KeyEventPoster {
  public:
    struct Options {
        std::chrono::milliseconds settleTime{2000};
        // The pause after a spare key is bound, before anything else is posted.
        std::chrono::milliseconds remapSettle{150};
        // In a Wayland session the display is Xwayland: posted keys reach its focus, never the
        // Wayland lock screen. Nothing is posted then.
        bool waylandSession = false;
        // Which programs are lock screens; null: the known ones only.
        std::shared_ptr<const LockScreenIdentifier> identifier = nullptr;
        // Windows of this process (the overlay panel) may be above the lock screen; -1: this
        // process.
        long ownPid = -1;
        // The server's composite overlay window while mapped, else 0 (a tree query does not
        // list it, yet it stands above everything); none: never asked.
        std::function<unsigned long()> compositeOverlay = nullptr;
    };

    // `session` may be null: then nothing can be posted.
    explicit XTestKeyPoster(std::shared_ptr<X11Session> session);
    XTestKeyPoster(std::shared_ptr<X11Session> session, Options options);
    ~XTestKeyPoster() override;
    XTestKeyPoster(const XTestKeyPoster&) = delete;
    XTestKeyPoster& operator=(const XTestKeyPoster&) = delete;

    // X11 asks no permission: posting works when the server offers XTest and the session is
    // not Wayland. There is nothing to prompt for.
    bool isTrusted(bool prompt) noexcept override;
    std::string untrustedReason() override;
    // Tries to grab the keyboard: AlreadyGrabbed (or frozen by another client's grab) is the
    // evidence; a grab that succeeds is released at once.
    bool keyboardHeldByAnotherClient() noexcept override;
    // Caps Lock (locked), Shift, Control (as Command) and the level-three shift (as Option).
    std::uint64_t modifierFlags() noexcept override;
    bool post(const KeyEvent& event) noexcept override;
    // Each key event is checked and posted with the server grabbed: the topmost viewable
    // windows, down to the first that covers the screen, belong to `lockScreen` (or to this
    // process), and another client holds the keyboard. A mapped composite overlay window is
    // the topmost of all: its windows must be the lock screen's (or this process's). While the
    // server is grabbed no other client is served, so a lock screen that dies cannot take its grab
    // away between the check and the key.
    LockScreenPost postToLockScreen(const KeyEvent& event,
                                    const std::string& lockScreen) noexcept override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
