#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ojovela {

// Modifier flag bits of key events (the platform's event flag masks).
namespace eventflags {
inline constexpr std::uint64_t none = 0;
inline constexpr std::uint64_t capsLock = 0x10000;  // state only, never set on posted events
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;  // the shortcut modifier (Control elsewhere)
}  // namespace eventflags

// Key codes posted by the typing routine (see KeyboardLayoutPort.h for the code space).
namespace keycodes {
inline constexpr std::uint16_t keyless = 0;  // with `unicode`: a character without a key
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t deleteKey = 51;  // backspace
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t command = 55;
inline constexpr std::uint16_t shift = 56;
inline constexpr std::uint16_t option = 58;
inline constexpr std::uint16_t rightArrow = 124;
}  // namespace keycodes

// One synthetic keyboard event.
struct KeyEvent {
    std::uint16_t code = 0;
    bool down = true;
    // Set explicitly, replacing whatever modifiers the system believes are held.
    std::uint64_t flags = eventflags::none;
    // Character keys carry the character's first UTF-16 unit as their text; modifiers,
    // Return, Delete and arrows carry none.
    std::optional<char16_t> unicode;
    // The character has no key in the current layout: `code` is 0 and only `unicode` says
    // what to type.
    bool keyless = false;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What became of one event posted into a lock screen.
enum class LockScreenPost {
    posted,
    failed,  // it could not be created or posted; the lock screen is still there
    gone,    // the lock screen is no longer on top holding the keyboard: nothing was posted
};

// Posts synthetic keyboard events at the hardware level, as if typed on a keyboard.
// `post`, `modifierFlags` may be called from any thread. Failures are answers, never
// exceptions.
class KeyEventPoster {
  public:
    virtual ~KeyEventPoster() = default;

    // Whether this process may post events (the Accessibility permission). With `prompt`,
    // asks the system to show its permission request when it is missing.
    virtual bool isTrusted(bool prompt) noexcept = 0;
    // Why `isTrusted` answers false when it is not a missing permission (a session whose lock
    // screen posted keys cannot reach); empty otherwise. For the start line and settings.
    virtual std::string untrustedReason() { return {}; }
    // Positive evidence that posted keys would reach a lock screen now: another client holds
    // the keyboard, as a lock screen does while it shows. False when nobody holds it or when
    // it cannot be told. Asked once just before typing; asking may disturb the focused window
    // (focus events), so never on a timer.
    virtual bool keyboardHeldByAnotherClient() noexcept = 0;
    // The modifier flags of the hardware-level keyboard state (eventflags::capsLock when Caps
    // Lock is on).
    virtual std::uint64_t modifierFlags() noexcept = 0;
    // Posts one event. Returns false when the event could not be created or posted.
    virtual bool post(const KeyEvent& event) noexcept = 0;
    // Posts one event only while the lock screen `lockScreen` (a proven lock screen's name, as
    // `knownLockScreen` gives it) is the topmost thing on screen but this program's own windows
    // and another client holds the keyboard. The check and the post are one step that no other
    // client can come between, so a lock screen that dies never passes a key to the window
    // under it.
    virtual LockScreenPost postToLockScreen(const KeyEvent& event,
                                            const std::string& lockScreen) noexcept = 0;
};

}  // namespace ojovela
