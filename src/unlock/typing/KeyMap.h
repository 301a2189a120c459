#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "base/Signal.h"
#include "unlock/typing/KeyboardLayoutPort.h"

namespace ojovela {

// The key and modifiers that type one character.
struct Stroke {
    std::uint16_t code = 0;
    bool shift = false;
    bool option = false;

    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Which key types each character of a keyboard layout. Built once from a layout, never edited.
class KeyMap {
  public:
    // Codes 65 to 92 (the keypad block) are tried only for characters no other key produces.
    static constexpr std::uint16_t keypadFirst = 65;
    static constexpr std::uint16_t keypadLast = 92;
    static constexpr std::uint16_t lastCode = 127;

    // Scans the main keys, then the keypad block; within each, no modifiers, Shift, Option,
    // Shift+Option over all codes in ascending order. The first stroke found for a character
    // wins. Dead keys and keys producing more than one UTF-16 unit are left out.
    static KeyMap build(const KeyboardLayout& layout);

    std::optional<Stroke> stroke(char16_t character) const;
    std::size_t size() const { return strokes_.size(); }
    bool empty() const { return strokes_.empty(); }

  private:
    std::unordered_map<char16_t, Stroke> strokes_;
};

// The key map of the selected layout, rebuilt after the layout changes. Main thread only.
class KeyMapCache {
  public:
    KeyMapCache(Dispatcher& dispatcher, Log& log, KeyboardLayoutPort& layouts);

    // The cached map, or one built from the current layout (cached when it is not empty).
    // Empty when there is no layout data.
    KeyMap current();
    // Fills the cache and drops it whenever the selected layout changes. Once.
    void startWatching();

  private:
    Dispatcher& dispatcher_;
    Log& log_;
    KeyboardLayoutPort& layouts_;
    std::optional<KeyMap> cached_;
    Connection layoutChanges_;
};

}  // namespace ojovela
