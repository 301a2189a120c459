#include "platform/linux/session/xkb/XkbKeyboardLayout.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <initializer_list>

#include "base/Utf8.h"
#include "platform/linux/session/xkb/KeyCodes.h"

namespace ojovela::linux_platform {

namespace {

constexpr std::uint32_t lastCoreKeycode = 255;  // the core protocol's key codes are one byte

struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using StatePtr = std::unique_ptr<xkb_state, StateDeleter>;

// The symbols a key types at its first level in `group`.
std::vector<xkb_keysym_t> firstLevel(xkb_keymap* keymap, xkb_keycode_t key, std::uint32_t group) {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
    if (layouts == 0) return {};
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, key, group % layouts, 0, &syms);
    return std::vector<xkb_keysym_t>(syms, syms + std::max(count, 0));
}

bool typesSym(xkb_keymap* keymap, xkb_keycode_t key, std::uint32_t group, xkb_keysym_t sym) {
    const auto syms = firstLevel(keymap, key, group);
    return std::find(syms.begin(), syms.end(), sym) != syms.end();
}

// A fresh state in `group` with `keys` held down.
StatePtr stateWith(xkb_keymap* keymap, std::uint32_t group,
                   std::initializer_list<xkb_keycode_t> keys) {
    StatePtr state(xkb_state_new(keymap));
    if (!state) return nullptr;
    xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
    for (const xkb_keycode_t key : keys) {
        if (key != 0) xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
    }
    return state;
}

// The key typing `syms` that also sets a modifier when held, preferring `preferred`.
xkb_keycode_t modifierKey(xkb_keymap* keymap, std::uint32_t group, xkb_keycode_t preferred,
                          std::initializer_list<xkb_keysym_t> syms) {
    const auto usable = [&](xkb_keycode_t key) {
        bool types = false;
        for (const xkb_keysym_t sym : syms) types = types || typesSym(keymap, key, group, sym);
        if (!types) return false;
        const StatePtr state = stateWith(keymap, group, {key});
        return state && xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED) != 0;
    };
    if (usable(preferred)) return preferred;
    const xkb_keycode_t last =
        std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), lastCoreKeycode);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= last; ++key) {
        if (usable(key)) return key;
    }
    return 0;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view bytes) {
    std::u16string result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const char32_t c = utf8::next(bytes, pos);
        if (c < 0x10000) {
            result.push_back(static_cast<char16_t>(c));
        } else {
            const char32_t v = c - 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return result;
}

std::shared_ptr<const XkbKeyboardLayout> XkbKeyboardLayout::build(xkb_keymap* keymap,
                                                                  std::uint32_t group) {
    if (!keymap) return nullptr;
    auto snapshot = std::make_shared<XkbKeyboardLayout>();
    snapshot->group_ = group;
    snapshot->shiftKey_ =
        modifierKey(keymap, group, *keycode::xFromApple(56), {XKB_KEY_Shift_L, XKB_KEY_Shift_R});
    snapshot->controlKey_ = modifierKey(keymap, group, *keycode::xFromApple(55),
                                        {XKB_KEY_Control_L, XKB_KEY_Control_R});
    snapshot->levelThreeKey_ =
        modifierKey(keymap, group, *keycode::xFromApple(61), {XKB_KEY_ISO_Level3_Shift});

    for (std::uint16_t code = 0; code < 128; ++code) {
        const auto key = keycode::xFromApple(code);
        if (!key) continue;
        snapshot->scannedKeys_.push_back(*key);
        if (xkb_keymap_num_layouts_for_key(keymap, *key) == 0) continue;
        for (std::size_t combination = 0; combination < combinations; ++combination) {
            const bool shift = (combination & 1) != 0;
            const bool option = (combination & 2) != 0;
            if ((shift && snapshot->shiftKey_ == 0) || (option && snapshot->levelThreeKey_ == 0)) {
                continue;
            }
            const StatePtr state =
                stateWith(keymap, group,
                          {shift ? snapshot->shiftKey_ : 0, option ? snapshot->levelThreeKey_ : 0});
            if (!state) continue;
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_state_key_get_syms(state.get(), *key, &syms);
            std::u16string output;
            const bool dead = std::any_of(syms, syms + std::max(count, 0), keysym::isDead);
            if (count > 0 && !dead) {
                char buffer[64];
                const int length = xkb_state_key_get_utf8(state.get(), *key, buffer, sizeof buffer);
                if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
                    output =
                        utf16FromUtf8(std::string_view(buffer, static_cast<std::size_t>(length)));
                }
            }
            snapshot->output_[code * combinations + combination] = std::move(output);
        }
    }
    std::sort(snapshot->scannedKeys_.begin(), snapshot->scannedKeys_.end());

    const xkb_keycode_t last =
        std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), lastCoreKeycode);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= last; ++key) {
        const auto syms = firstLevel(keymap, key, group);
        KeyInfo info;
        if (std::any_of(syms.begin(), syms.end(), keysym::isModifier)) {
            info.role = KeyRole::modifier;
        } else {
            for (const xkb_keysym_t sym : syms) {
                if (const auto special = keysym::specialKeyCode(sym)) {
                    info = {KeyRole::special, *special};
                    break;
                }
            }
        }
        snapshot->keys_[key] = info;
    }
    for (xkb_keycode_t key = last;
         key >= std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8); --key) {
        if (xkb_keymap_num_layouts_for_key(keymap, key) == 0 && !keycode::appleFromX(key)) {
            snapshot->spareKeys_.push_back(key);
        }
    }
    return snapshot;
}

std::optional<std::u16string> XkbKeyboardLayout::translate(
    std::uint16_t code, std::uint32_t modifierState) const noexcept {
    if (code >= 128) return std::nullopt;
    if ((modifierState & ~(modifierstate::shift | modifierstate::option)) != 0) return std::nullopt;
    const std::size_t combination = ((modifierState & modifierstate::shift) ? 1 : 0) |
                                    ((modifierState & modifierstate::option) ? 2 : 0);
    return output_[code * combinations + combination];
}

}  // namespace ojovela::linux_platform
