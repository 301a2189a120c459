#pragma once

#include <cstdint>
#include <optional>

namespace ojovela::linux_platform {

// The core names keys by the virtual key codes of the Apple extended keyboard (0 to 127); the
// X server by evdev codes plus 8. Keys correspond by physical position. Command is the
// shortcut modifier, so it sits on Control; Apple's Control key sits on Super.
namespace keycode {

// The X key code of the key at the position of `appleCode`; nullopt for codes no PC key has.
std::optional<std::uint32_t> xFromApple(std::uint16_t appleCode);
// The inverse; nullopt for X keys without an Apple code.
std::optional<std::uint16_t> appleFromX(std::uint32_t xKeycode);

}  // namespace keycode

// How raw key presses are told apart.
namespace keysym {

// Shift, Control, Alt, Super, the level choosers and the lock keys: they change modifier
// flags instead of typing.
bool isModifier(std::uint32_t sym);
// The dead keys, which type nothing until the next key.
bool isDead(std::uint32_t sym);
// Volume, brightness, media and the other vendor keys (XF86*): the special-key code the core
// expects for them. The ten media keys take the codes 0 to 20 the core counts as media keys;
// every other vendor key takes the low 16 bits of its keysym, which never collide with those.
std::optional<int> specialKeyCode(std::uint32_t sym);

}  // namespace keysym

}  // namespace ojovela::linux_platform
