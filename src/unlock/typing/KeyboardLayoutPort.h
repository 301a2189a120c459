#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Signal.h"

namespace ojovela {

// Key codes throughout the unlocking core are the virtual key codes of the Apple extended
// keyboard (0 = A, 18 = 1, 36 = Return, 51 = Delete, 55 = Command, 56 = Shift, 58 = Option,
// 65 to 92 = keypad block, 124 = Right Arrow), scanned from 0 to 127. Adapters translate them
// to and from their own key codes by physical position.
namespace modifierstate {
// Modifier state handed to a layout translation.
inline constexpr std::uint32_t shift = 2;
inline constexpr std::uint32_t option = 8;  // the third-level chooser (AltGr) elsewhere
}  // namespace modifierstate

// A snapshot of one keyboard layout.
class KeyboardLayout {
  public:
    virtual ~KeyboardLayout() = default;
    // The UTF-16 output of pressing key `code` once, with a fresh dead-key state, under
    // `modifierState` (see modifierstate). nullopt when the translation fails. A dead key
    // produces an empty string. At most 4 units are returned.
    virtual std::optional<std::u16string> translate(std::uint16_t code,
                                                    std::uint32_t modifierState) const noexcept = 0;
};

// The current keyboard layout and its changes. Main thread only; failures are answers, never
// exceptions.
class KeyboardLayoutPort {
  public:
    virtual ~KeyboardLayoutPort() = default;
    // The selected layout; nullptr when there is no input source or it has no layout data.
    virtual std::shared_ptr<const KeyboardLayout> currentLayout() noexcept = 0;
    // Calls `handler` on the main queue each time the selected layout changes, until the
    // connection is destroyed. An empty connection when changes cannot be watched.
    [[nodiscard]] virtual Connection observeLayoutChanges(
        std::function<void()> handler) noexcept = 0;
};

}  // namespace ojovela
