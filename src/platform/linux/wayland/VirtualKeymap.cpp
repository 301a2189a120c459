#include "platform/linux/wayland/VirtualKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include <array>

namespace ojovela::linux_platform {

namespace {

std::string keysymName(char32_t character) {
    const xkb_keysym_t sym = xkb_utf32_to_keysym(character);
    if (sym == XKB_KEY_NoSymbol) return {};
    std::array<char, 64> name{};
    if (xkb_keysym_get_name(sym, name.data(), name.size()) <= 0) return {};
    return name.data();
}

bool printable(char32_t c) {
    return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff);
}

}  // namespace

VirtualKeymap::VirtualKeymap() {
    reset();
}

void VirtualKeymap::reset() {
    keys_.clear();
    std::uint32_t key = firstCharacter;
    for (char32_t c = 0x20; c <= 0xff; ++c) {
        if (printable(c)) keys_[c] = key++;
    }
    base_ = keys_.size();
}

std::optional<std::uint32_t> VirtualKeymap::keyFor(char32_t character) const {
    const auto found = keys_.find(character);
    if (found == keys_.end()) return std::nullopt;
    return found->second;
}

bool VirtualKeymap::add(char32_t character) {
    if (keys_.contains(character)) return true;
    // Control characters are no text a field takes; halves of a pair are no character.
    const bool control = character < 0x20 || (character >= 0x7f && character < 0xa0);
    const bool surrogate = character >= 0xd800 && character <= 0xdfff;
    if (control || surrogate || keysymName(character).empty()) return false;
    if (firstCharacter + keys_.size() > lastKey) reset();
    keys_[character] = firstCharacter + static_cast<std::uint32_t>(keys_.size());
    return true;
}

std::string VirtualKeymap::text() const {
    std::string keycodes = "  minimum = 8;\n  maximum = 255;\n";
    for (std::uint32_t key = 9; key <= lastKey; ++key) {
        keycodes += "  <I" + std::to_string(key) + "> = " + std::to_string(key) + ";\n";
    }
    const auto symbol = [](std::uint32_t key, const std::string& name) {
        return "  key <I" + std::to_string(key) + "> { [ " + name + " ] };\n";
    };
    std::string symbols = symbol(escape, "Escape") + symbol(returnKey, "Return") +
                          symbol(backspace, "BackSpace") + symbol(right, "Right") +
                          symbol(shift, "Shift_L") + symbol(control, "Control_L");
    for (const auto& [character, key] : keys_) symbols += symbol(key, keysymName(character));
    symbols += "  modifier_map Shift { <I" + std::to_string(shift) + "> };\n";
    symbols += "  modifier_map Control { <I" + std::to_string(control) + "> };\n";
    return "xkb_keymap {\n"
           "xkb_keycodes \"ojovela\" {\n" +
           keycodes +
           "};\n"
           "xkb_types \"ojovela\" {\n"
           "  type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
           "};\n"
           "xkb_compatibility \"ojovela\" {\n"
           "  interpret Shift_L { action = SetMods(modifiers = Shift); };\n"
           "  interpret Control_L { action = SetMods(modifiers = Control); };\n"
           "};\n"
           "xkb_symbols \"ojovela\" {\n" +
           symbols +
           "};\n"
           "};\n";
}

}  // namespace ojovela::linux_platform
