#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "unlock/lockstate/SystemStatePort.h"

namespace ojovela {

// Where a listen-only tap sits: at the hardware level (every key and button as the devices
// deliver them), or where the window server has routed a click to its target process.
enum class TapLocation { hardware, routing };

// What passes a tap. Taps never consume or change events.
struct TapEvent {
    enum class Kind {
        event,                   // an input event of `type`
        tapDisabledByTimeout,    // the system switched the tap off; it must be re-enabled
        tapDisabledByUserInput,  // idem
    };
    Kind kind = Kind::event;
    InputEventType type = InputEventType::keyDown;
    std::uint16_t keyCode = 0;  // key down: virtual key code (see KeyEventPoster.h)
    std::uint64_t flags = 0;    // modifier flags (see eventflags in KeyEventPoster.h)
    // systemDefined: the event subtype and its first data word. Auxiliary control buttons
    // (media, volume, brightness) have subtype 8; data1 holds the special-key code in bits 16
    // to 31 and the key state in bits 8 to 15 (0x0A down, 0x0B up).
    std::int16_t subtype = 0;
    std::int64_t data1 = 0;
    // routing taps: the process the click was routed to; 0 when unknown.
    std::int32_t targetPid = 0;
};

namespace specialkeys {
inline constexpr std::int16_t auxControlButtons = 8;
inline constexpr std::int64_t stateDown = 0x0A;
inline constexpr std::int64_t stateUp = 0x0B;
// data1 for an auxiliary-button event of special key `code` (NX_KEYTYPE_* numbering: 0 sound
// up, 1 sound down, 2 brightness up, 3 brightness down, 7 mute, 16 play, 17 next, 18 previous,
// 19 fast, 20 rewind).
constexpr std::int64_t data1(int code, bool down) {
    return (static_cast<std::int64_t>(code) << 16) | ((down ? stateDown : stateUp) << 8);
}
}  // namespace specialkeys

// One tap. Destroying it removes it; no handler call starts after the destructor returned.
class InputTap {
  public:
    virtual ~InputTap() = default;
    virtual void setEnabled(bool enabled) noexcept = 0;
};

// Creates listen-only taps. Handlers are called on the main queue, one event at a time, and
// must return quickly.
class InputTapPort {
  public:
    using Handler = std::function<void(const TapEvent&)>;
    virtual ~InputTapPort() = default;

    // An enabled tap at `location`, or nullptr when it cannot be created (no permission, no
    // display connection...). Hardware taps deliver mouse-button downs, key downs and
    // system-defined events; routing taps deliver mouse-button downs with `targetPid`.
    virtual std::unique_ptr<InputTap> createTap(TapLocation location, Handler handler) noexcept = 0;
};

}  // namespace ojovela
