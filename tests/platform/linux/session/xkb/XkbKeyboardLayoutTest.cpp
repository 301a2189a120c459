#include "platform/linux/session/xkb/XkbKeyboardLayout.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

#include "platform/linux/session/xkb/KeyCodes.h"
#include "unlock/typing/KeyMap.h"

namespace ojovela::linux_platform {
namespace {

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// A keymap compiled from the system's XKB data, as the X server compiles it for setxkbmap.
std::shared_ptr<const XkbKeyboardLayout> snapshotOf(const char* layout, const char* variant = "",
                                                    const char* options = "") {
    std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", "pc105", layout, variant, options};
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return nullptr;
    return XkbKeyboardLayout::build(keymap.get(), 0);
}

struct Expected {
    char16_t character;
    std::optional<Stroke> stroke;  // nullopt: the layout has no key for it
};

struct LayoutCase {
    const char* layout;
    std::vector<Expected> expected;
};

class XkbKeyboardLayoutLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(XkbKeyboardLayoutLayouts, BuildsTheKeyMapOfARealLayout) {
    const auto snapshot = snapshotOf(GetParam().layout);
    if (!snapshot) GTEST_SKIP() << "no XKB data for layout " << GetParam().layout;
    const KeyMap map = KeyMap::build(*snapshot);
    for (const Expected& e : GetParam().expected) {
        SCOPED_TRACE(std::string(GetParam().layout) + " U+" + std::to_string(e.character));
        EXPECT_EQ(map.stroke(e.character), e.stroke);
    }
}

constexpr Stroke plain(std::uint16_t code) {
    return {code, false, false};
}
constexpr Stroke shifted(std::uint16_t code) {
    return {code, true, false};
}
constexpr Stroke altGr(std::uint16_t code) {
    return {code, false, true};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, XkbKeyboardLayoutLayouts,
    ::testing::Values(LayoutCase{"us",
                                 {{u'a', plain(0)},
                                  {u'A', shifted(0)},
                                  {u'1', plain(18)},  // the main row, not the keypad
                                  {u'!', shifted(18)},
                                  {u'@', shifted(19)},
                                  {u'*', shifted(28)},  // Shift+8 comes before the keypad's own key
                                  {u'ñ', std::nullopt},
                                  {u'€', std::nullopt}}},
                      LayoutCase{"es",
                                 {{u'a', plain(0)},
                                  {u'A', shifted(0)},
                                  {u'ñ', plain(41)},
                                  {u'Ñ', shifted(41)},
                                  {u'1', plain(18)},
                                  {u'@', altGr(12)},  // AltGr+Q comes before AltGr+2
                                  {u'#', altGr(20)},
                                  {u'€', altGr(14)},
                                  {u'´', std::nullopt}}},  // only on a dead key
                      LayoutCase{"de",
                                 {{u'z', plain(16)},  // QWERTZ: Z where the US layout has Y
                                  {u'y', plain(6)},
                                  {u'ß', plain(27)},
                                  {u'@', altGr(12)},
                                  {u'€', altGr(14)},
                                  {u'{', altGr(26)},
                                  {u'^', std::nullopt}}},
                      LayoutCase{"fr",
                                 {{u'a', plain(12)},  // AZERTY
                                  {u'A', shifted(12)},
                                  {u'&', plain(18)},
                                  {u'1', shifted(18)},
                                  {u'é', plain(19)},
                                  {u'@', altGr(0)},
                                  {u'€', altGr(14)}}}),
    [](const auto& info) { return std::string(info.param.layout); });

TEST(XkbKeyboardLayout, DeadKeysTypeNothingAndMissingModifiersCannotTranslate) {
    const auto es = snapshotOf("es");
    const auto us = snapshotOf("us", "", "lv3:ralt_alt");
    if (!es || !us) GTEST_SKIP() << "no XKB data";
    EXPECT_EQ(es->translate(39, 0), u"");  // dead acute
    EXPECT_EQ(es->translate(0, modifierstate::option), u"æ");
    // A keymap whose right Alt is plain Alt still has the LVL3 key of the pc symbols.
    EXPECT_NE(us->levelThreeKey(), 0u);
    EXPECT_EQ(us->translate(127, 0), std::nullopt);    // no key at this code
    EXPECT_EQ(us->translate(0, 0x100), std::nullopt);  // a modifier the key map never asks for
}

// Typing turns Num Lock off, so the keypad is read without it.
TEST(XkbKeyboardLayout, KeypadKeysTranslateWithNumLockOff) {
    const auto us = snapshotOf("us");
    if (!us) GTEST_SKIP() << "no XKB data";
    EXPECT_EQ(us->translate(67, 0), u"*");
    EXPECT_EQ(us->translate(75, 0), u"/");
    EXPECT_EQ(us->translate(83, 0), u"");  // KP_End: no character
    EXPECT_EQ(us->translate(83, modifierstate::shift), u"");
}

TEST(XkbKeyboardLayout, ClassifiesKeysAndFindsSpareCodes) {
    const auto us = snapshotOf("us");
    if (!us) GTEST_SKIP() << "no XKB data";
    EXPECT_EQ(us->shiftKey(), 50u);
    EXPECT_EQ(us->controlKey(), 37u);
    EXPECT_EQ(us->key(50).role, XkbKeyboardLayout::KeyRole::modifier);  // Shift_L
    EXPECT_EQ(us->key(66).role, XkbKeyboardLayout::KeyRole::modifier);  // Caps_Lock
    EXPECT_EQ(us->key(38).role, XkbKeyboardLayout::KeyRole::ordinary);  // a
    EXPECT_EQ(us->key(123).role, XkbKeyboardLayout::KeyRole::special);  // XF86AudioRaiseVolume
    EXPECT_EQ(us->key(123).specialCode, 0);
    EXPECT_EQ(us->key(121).specialCode, 7);  // XF86AudioMute
    ASSERT_FALSE(us->spareKeys().empty());
    for (const std::uint32_t key : us->spareKeys()) {
        EXPECT_FALSE(keycode::appleFromX(key)) << key;
        EXPECT_LE(key, 255u);
    }
}

TEST(KeyCodes, MapAppleCodesToPhysicalPositions) {
    EXPECT_EQ(keycode::xFromApple(0), 38u);     // A
    EXPECT_EQ(keycode::xFromApple(18), 10u);    // 1
    EXPECT_EQ(keycode::xFromApple(36), 36u);    // Return
    EXPECT_EQ(keycode::xFromApple(51), 22u);    // Delete: BackSpace
    EXPECT_EQ(keycode::xFromApple(55), 37u);    // Command: Control
    EXPECT_EQ(keycode::xFromApple(124), 114u);  // Right Arrow
    EXPECT_EQ(keycode::xFromApple(83), 87u);    // keypad 1
    EXPECT_EQ(keycode::xFromApple(52), std::nullopt);
    EXPECT_EQ(keycode::xFromApple(128), std::nullopt);
    // Every code maps to its own key.
    for (std::uint16_t code = 0; code < 128; ++code) {
        if (const auto key = keycode::xFromApple(code)) {
            EXPECT_EQ(keycode::appleFromX(*key), code);
        }
    }
}

TEST(KeyCodes, ClassifiesSpecialKeys) {
    struct Case {
        std::uint32_t sym;
        std::optional<int> code;
    };
    const Case cases[] = {
        {0x1008FF13, 0},      {0x1008FF11, 1},  {0x1008FF02, 2},
        {0x1008FF03, 3},      {0x1008FF12, 7},  {0x1008FF14, 16},
        {0x1008FF31, 16},     {0x1008FF17, 17}, {0x1008FF16, 18},
        {0x1008FF97, 19},     {0x1008FF3E, 20}, {0x1008FF2C, 0xFF2C},  // XF86Eject: its own code
        {0x61, std::nullopt},                                          // a
    };
    for (const Case& c : cases) EXPECT_EQ(keysym::specialKeyCode(c.sym), c.code) << c.sym;
    EXPECT_TRUE(keysym::isModifier(0xFE03));  // ISO_Level3_Shift
    EXPECT_TRUE(keysym::isModifier(0xFFE5));  // Caps_Lock
    EXPECT_FALSE(keysym::isModifier(0x61));
    EXPECT_TRUE(keysym::isDead(0xFE51));  // dead_acute
}

}  // namespace
}  // namespace ojovela::linux_platform
