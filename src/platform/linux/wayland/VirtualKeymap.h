#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ojovela::linux_platform {

// The keymap a virtual keyboard uploads: a few fixed keys and one key per character, each on
// its own key at the only level, so a character needs no modifier and no key of the user's
// layout. Every printable character of ASCII and Latin-1 has its key from the start, so the
// keymap says nothing of what is typed; others get a key when first needed, until `reset`.
class VirtualKeymap {
  public:
    // Key codes as the keymap numbers them (evdev codes plus 8).
    static constexpr std::uint32_t escape = 9;
    static constexpr std::uint32_t returnKey = 10;
    static constexpr std::uint32_t backspace = 11;
    static constexpr std::uint32_t right = 12;
    static constexpr std::uint32_t shift = 13;
    static constexpr std::uint32_t control = 14;
    static constexpr std::uint32_t firstCharacter = 16;
    static constexpr std::uint32_t lastKey = 255;

    VirtualKeymap();

    std::optional<std::uint32_t> keyFor(char32_t character) const;
    // Gives `character` a key when it has none. False for a control character or one without a
    // keysym. When every key
    // is taken, the characters added before are dropped first.
    bool add(char32_t character);
    // Back to ASCII and Latin-1 only.
    void reset();
    // Whether characters beyond the first ones were added since the last `reset`.
    bool extended() const { return keys_.size() > base_; }
    // The keymap in XKB's text format, self-contained (no includes).
    std::string text() const;

  private:
    std::map<char32_t, std::uint32_t> keys_;
    std::size_t base_ = 0;
};

}  // namespace ojovela::linux_platform
