#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "unlock/typing/KeyboardLayoutPort.h"

struct xkb_keymap;

namespace ojovela::linux_platform {

// One XKB keymap in one layout group, read once and then immutable, so any thread may use it:
// what every key types under the four modifier combinations of the key map, which keys are
// the Shift, Control and level-three (AltGr) keys that typing presses, how raw key presses
// are classified, and which key codes have no symbols at all.
class XkbKeyboardLayout final : public KeyboardLayout {
  public:
    enum class KeyRole : std::uint8_t { ordinary, modifier, special };
    struct KeyInfo {
        KeyRole role = KeyRole::ordinary;
        int specialCode = 0;  // KeyRole::special only
    };

    // nullptr when `keymap` is null.
    static std::shared_ptr<const XkbKeyboardLayout> build(xkb_keymap* keymap, std::uint32_t group);

    // Apple code and modifier state (modifierstate::shift, modifierstate::option) to output.
    // nullopt when the code has no key here, or the layout has no key for a modifier asked
    // for (no level-three key: Option cannot be pressed). Dead keys give an empty string.
    std::optional<std::u16string> translate(std::uint16_t code,
                                            std::uint32_t modifierState) const noexcept override;

    std::uint32_t group() const { return group_; }
    // X key codes; 0 when the layout has no such key.
    std::uint32_t shiftKey() const { return shiftKey_; }
    std::uint32_t controlKey() const { return controlKey_; }
    std::uint32_t levelThreeKey() const { return levelThreeKey_; }
    KeyInfo key(std::uint32_t xKeycode) const {
        return xKeycode < keys_.size() ? keys_[xKeycode] : KeyInfo{};
    }
    // Key codes without symbols and without an Apple code, highest first: free to be bound to
    // a character for a moment.
    const std::vector<std::uint32_t>& spareKeys() const { return spareKeys_; }
    // The X key codes the Apple codes 0 to 127 stand for, ascending.
    const std::vector<std::uint32_t>& scannedKeys() const { return scannedKeys_; }

  private:
    static constexpr std::size_t combinations = 4;  // none, Shift, Option, Shift+Option
    std::array<std::optional<std::u16string>, 128 * combinations> output_;
    std::array<KeyInfo, 256> keys_{};
    std::vector<std::uint32_t> spareKeys_;
    std::vector<std::uint32_t> scannedKeys_;
    std::uint32_t group_ = 0;
    std::uint32_t shiftKey_ = 0;
    std::uint32_t controlKey_ = 0;
    std::uint32_t levelThreeKey_ = 0;
};

// UTF-8 to UTF-16; malformed input yields U+FFFD.
std::u16string utf16FromUtf8(std::string_view bytes);

}  // namespace ojovela::linux_platform
