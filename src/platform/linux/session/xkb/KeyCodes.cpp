#include "platform/linux/session/xkb/KeyCodes.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>

namespace ojovela::linux_platform {

namespace {

constexpr int none = -1;

// Evdev code of each Apple virtual key code, by physical position.
constexpr std::array<int, 128> evdevOfApple = {
    KEY_A,           // 0
    KEY_S,           // 1
    KEY_D,           // 2
    KEY_F,           // 3
    KEY_H,           // 4
    KEY_G,           // 5
    KEY_Z,           // 6
    KEY_X,           // 7
    KEY_C,           // 8
    KEY_V,           // 9
    KEY_102ND,       // 10 ISO section: the extra key beside the left Shift
    KEY_B,           // 11
    KEY_Q,           // 12
    KEY_W,           // 13
    KEY_E,           // 14
    KEY_R,           // 15
    KEY_Y,           // 16
    KEY_T,           // 17
    KEY_1,           // 18
    KEY_2,           // 19
    KEY_3,           // 20
    KEY_4,           // 21
    KEY_6,           // 22
    KEY_5,           // 23
    KEY_EQUAL,       // 24
    KEY_9,           // 25
    KEY_7,           // 26
    KEY_MINUS,       // 27
    KEY_8,           // 28
    KEY_0,           // 29
    KEY_RIGHTBRACE,  // 30
    KEY_O,           // 31
    KEY_U,           // 32
    KEY_LEFTBRACE,   // 33
    KEY_I,           // 34
    KEY_P,           // 35
    KEY_ENTER,       // 36 Return
    KEY_L,           // 37
    KEY_J,           // 38
    KEY_APOSTROPHE,  // 39
    KEY_K,           // 40
    KEY_SEMICOLON,   // 41
    KEY_BACKSLASH,   // 42
    KEY_COMMA,       // 43
    KEY_SLASH,       // 44
    KEY_N,           // 45
    KEY_M,           // 46
    KEY_DOT,         // 47
    KEY_TAB,         // 48
    KEY_SPACE,       // 49
    KEY_GRAVE,       // 50
    KEY_BACKSPACE,   // 51 Delete
    none,            // 52
    KEY_ESC,         // 53
    KEY_RIGHTCTRL,   // 54 right Command
    KEY_LEFTCTRL,    // 55 Command
    KEY_LEFTSHIFT,   // 56
    KEY_CAPSLOCK,    // 57
    KEY_LEFTALT,     // 58 Option
    KEY_LEFTMETA,    // 59 Control
    KEY_RIGHTSHIFT,  // 60
    KEY_RIGHTALT,    // 61 right Option
    KEY_RIGHTMETA,   // 62 right Control
    none,            // 63 Fn
    KEY_F17,         // 64
    KEY_KPDOT,       // 65
    none,            // 66
    KEY_KPASTERISK,  // 67
    none,            // 68
    KEY_KPPLUS,      // 69
    none,            // 70
    KEY_NUMLOCK,     // 71 keypad Clear
    KEY_VOLUMEUP,    // 72
    KEY_VOLUMEDOWN,  // 73
    KEY_MUTE,        // 74
    KEY_KPSLASH,     // 75
    KEY_KPENTER,     // 76
    none,            // 77
    KEY_KPMINUS,     // 78
    KEY_F18,         // 79
    KEY_F19,         // 80
    KEY_KPEQUAL,     // 81
    KEY_KP0,         // 82
    KEY_KP1,         // 83
    KEY_KP2,         // 84
    KEY_KP3,         // 85
    KEY_KP4,         // 86
    KEY_KP5,         // 87
    KEY_KP6,         // 88
    KEY_KP7,         // 89
    KEY_F20,         // 90
    KEY_KP8,         // 91
    KEY_KP9,         // 92
    KEY_YEN,         // 93
    KEY_RO,          // 94
    KEY_KPJPCOMMA,   // 95
    KEY_F5,          // 96
    KEY_F6,          // 97
    KEY_F7,          // 98
    KEY_F3,          // 99
    KEY_F8,          // 100
    KEY_F9,          // 101
    KEY_HANJA,       // 102 Eisu
    KEY_F11,         // 103
    KEY_HANGEUL,     // 104 Kana
    KEY_F13,         // 105
    KEY_F16,         // 106
    KEY_F14,         // 107
    none,            // 108
    KEY_F10,         // 109
    KEY_COMPOSE,     // 110 context menu
    KEY_F12,         // 111
    none,            // 112
    KEY_F15,         // 113
    KEY_INSERT,      // 114 Help
    KEY_HOME,        // 115
    KEY_PAGEUP,      // 116
    KEY_DELETE,      // 117 forward Delete
    KEY_F4,          // 118
    KEY_END,         // 119
    KEY_F2,          // 120
    KEY_PAGEDOWN,    // 121
    KEY_F1,          // 122
    KEY_LEFT,        // 123
    KEY_RIGHT,       // 124
    KEY_DOWN,        // 125
    KEY_UP,          // 126
    none,            // 127
};

constexpr std::uint32_t evdevOffset = 8;  // X key codes start at 8

}  // namespace

namespace keycode {

std::optional<std::uint32_t> xFromApple(std::uint16_t appleCode) {
    if (appleCode >= evdevOfApple.size() || evdevOfApple[appleCode] == none) return std::nullopt;
    return static_cast<std::uint32_t>(evdevOfApple[appleCode]) + evdevOffset;
}

std::optional<std::uint16_t> appleFromX(std::uint32_t xKeycode) {
    for (std::uint16_t code = 0; code < evdevOfApple.size(); ++code) {
        if (evdevOfApple[code] != none &&
            static_cast<std::uint32_t>(evdevOfApple[code]) + evdevOffset == xKeycode) {
            return code;
        }
    }
    return std::nullopt;
}

}  // namespace keycode

namespace keysym {

bool isModifier(std::uint32_t sym) {
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
           (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock) ||
           sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock;
}

bool isDead(std::uint32_t sym) {
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_longsolidusoverlay;
}

std::optional<int> specialKeyCode(std::uint32_t sym) {
    switch (sym) {
        case XKB_KEY_XF86AudioRaiseVolume:
            return 0;
        case XKB_KEY_XF86AudioLowerVolume:
            return 1;
        case XKB_KEY_XF86MonBrightnessUp:
            return 2;
        case XKB_KEY_XF86MonBrightnessDown:
            return 3;
        case XKB_KEY_XF86AudioMute:
            return 7;
        case XKB_KEY_XF86AudioPlay:
        case XKB_KEY_XF86AudioPause:
            return 16;
        case XKB_KEY_XF86AudioNext:
            return 17;
        case XKB_KEY_XF86AudioPrev:
            return 18;
        case XKB_KEY_XF86AudioForward:
            return 19;
        case XKB_KEY_XF86AudioRewind:
            return 20;
        default:
            break;
    }
    // The vendor keysym block: 0x1008FF00 to 0x1008FFFF and the evdev-derived 0x10081000 on.
    if ((sym & 0xFFFF0000u) == 0x10080000u) return static_cast<int>(sym & 0xFFFFu);
    return std::nullopt;
}

}  // namespace keysym

}  // namespace ojovela::linux_platform
