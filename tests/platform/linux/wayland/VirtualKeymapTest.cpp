#include "platform/linux/wayland/VirtualKeymap.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <memory>
#include <string>

namespace ojovela::linux_platform {
namespace {

// The keymap as a lock screen reads it: compiled by xkbcommon with no include path, so it
// must stand alone.
struct Compiled {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
        xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES), &xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, &xkb_keymap_unref};
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state{nullptr, &xkb_state_unref};

    explicit Compiled(const VirtualKeymap& map) {
        keymap.reset(xkb_keymap_new_from_string(context.get(), map.text().c_str(),
                                                XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (keymap) state.reset(xkb_state_new(keymap.get()));
    }
    std::string typed(std::uint32_t key) const {
        std::array<char, 16> text{};
        xkb_state_key_get_utf8(state.get(), key, text.data(), text.size());
        return text.data();
    }
};

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

TEST(VirtualKeymap, EveryCharacterTypesItselfWithAnyModifierHeld) {
    VirtualKeymap map;
    // Characters outside Latin-1 get a key when first needed.
    for (char32_t c : {U'ł', U'€', U'ж'}) ASSERT_TRUE(map.add(c));
    Compiled compiled(map);
    ASSERT_TRUE(compiled.state);
    struct Case {
        char32_t character;
        bool added;  // beyond the first keys
    };
    const Case cases[] = {{U'a', false}, {U'Z', false}, {U'#', false}, {U' ', false}, {U'Ñ', false},
                          {U'ú', false}, {U'ÿ', false}, {U'ł', true},  {U'€', true},  {U'ж', true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.character));
        const auto key = map.keyFor(c.character);
        ASSERT_TRUE(key);
        EXPECT_EQ(compiled.typed(*key), utf8(c.character));
        // Shift held (a layout's shifted character) changes nothing on a single-level key.
        xkb_state_update_key(compiled.state.get(), VirtualKeymap::shift, XKB_KEY_DOWN);
        EXPECT_EQ(compiled.typed(*key), utf8(c.character));
        xkb_state_update_key(compiled.state.get(), VirtualKeymap::shift, XKB_KEY_UP);
    }
    EXPECT_TRUE(map.extended());
}

TEST(VirtualKeymap, FixedKeysAndModifiers) {
    const VirtualKeymap map;
    Compiled compiled(map);
    ASSERT_TRUE(compiled.state);
    const std::pair<std::uint32_t, xkb_keysym_t> keys[] = {
        {VirtualKeymap::escape, XKB_KEY_Escape},
        {VirtualKeymap::returnKey, XKB_KEY_Return},
        {VirtualKeymap::backspace, XKB_KEY_BackSpace},
        {VirtualKeymap::right, XKB_KEY_Right}};
    for (const auto& [key, sym] : keys) {
        EXPECT_EQ(xkb_state_key_get_one_sym(compiled.state.get(), key), sym);
    }
    // Control+BackSpace: the key sets the modifier a lock screen reads.
    xkb_state_update_key(compiled.state.get(), VirtualKeymap::control, XKB_KEY_DOWN);
    EXPECT_EQ(xkb_state_mod_name_is_active(compiled.state.get(), XKB_MOD_NAME_CTRL,
                                           XKB_STATE_MODS_EFFECTIVE),
              1);
    xkb_state_update_key(compiled.state.get(), VirtualKeymap::shift, XKB_KEY_DOWN);
    EXPECT_EQ(xkb_state_mod_name_is_active(compiled.state.get(), XKB_MOD_NAME_SHIFT,
                                           XKB_STATE_MODS_EFFECTIVE),
              1);
}

TEST(VirtualKeymap, TheFirstKeysSayNothingOfWhatWasTyped) {
    VirtualKeymap map;
    const std::string before = map.text();
    ASSERT_TRUE(map.add(U'Ñ'));  // already there
    EXPECT_EQ(map.text(), before);
    ASSERT_TRUE(map.add(U'ł'));
    EXPECT_NE(map.text(), before);
    map.reset();
    EXPECT_EQ(map.text(), before);
    EXPECT_FALSE(map.extended());
}

TEST(VirtualKeymap, FullKeymapStartsOverAndCharactersWithoutKeysymAreRefused) {
    VirtualKeymap map;
    EXPECT_FALSE(map.add(U'\x01'));
    // More new characters than free keys: the oldest added ones make room.
    for (char32_t c = 0x400; c < 0x400 + 120; ++c) ASSERT_TRUE(map.add(c));
    EXPECT_TRUE(map.keyFor(0x400 + 119));
    EXPECT_FALSE(map.keyFor(0x400));
    for (char32_t c = 0x400 + 60; c < 0x400 + 120; ++c) {
        if (const auto key = map.keyFor(c)) {
            EXPECT_LE(*key, VirtualKeymap::lastKey);
        }
    }
    EXPECT_TRUE(Compiled(map).state);
}

}  // namespace
}  // namespace ojovela::linux_platform
