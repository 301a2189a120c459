#include "platform/linux/wayland/VirtualKeyboardPoster.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/virtual-keyboard-unstable-v1-client.h>

#include <chrono>
#include <mutex>
#include <optional>

#include "platform/linux/wayland/VirtualKeymap.h"
#include "platform/linux/wayland/WaylandConnection.h"

namespace ojovela::linux_platform {

namespace {

constexpr std::uint32_t keymapFormatXkbV1 = 1;
constexpr std::uint32_t released = 0;
constexpr std::uint32_t pressed = 1;

std::uint32_t milliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The fixed keys of the typing routine's code space.
std::optional<std::uint32_t> fixedKey(std::uint16_t code) {
    switch (code) {
        case keycodes::escape:
            return VirtualKeymap::escape;
        case keycodes::returnKey:
            return VirtualKeymap::returnKey;
        case keycodes::deleteKey:
            return VirtualKeymap::backspace;
        case keycodes::rightArrow:
            return VirtualKeymap::right;
        case keycodes::shift:
            return VirtualKeymap::shift;
        case keycodes::command:
            return VirtualKeymap::control;
        default:
            return std::nullopt;
    }
}

}  // namespace

struct VirtualKeyboardPoster::Impl {
    Options options;
    std::mutex mutex;
    std::unique_ptr<WaylandConnection> connection;  // guarded by mutex, as all below
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    VirtualKeymap keymap;
    bool available = false;
    bool asked = false;

    ~Impl() { close(); }

    void close() {
        if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        if (seat) wl_seat_destroy(seat);
        if (connection) connection->roundtrip();
        keyboard = nullptr;
        manager = nullptr;
        seat = nullptr;
        connection.reset();
    }

    // Opens the connection on first use and after a failure.
    bool ready() {
        if (connection && wl_display_get_error(connection->display()) == 0) return true;
        close();
        asked = true;
        connection = WaylandConnection::open(options.display);
        available = false;
        if (!connection) return false;
        seat = static_cast<wl_seat*>(connection->bind(wl_seat_interface, 1));
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            connection->bind(zwp_virtual_keyboard_manager_v1_interface, 1));
        if (!seat || !manager) return false;
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
        available = upload() && connection->roundtrip();
        return available;
    }

    bool upload() {
        const std::string text = keymap.text();
        const int fd = ::memfd_create("ojovela-keymap", MFD_CLOEXEC);
        if (fd < 0) return false;
        const bool written =
            ::write(fd, text.c_str(), text.size() + 1) == static_cast<ssize_t>(text.size() + 1);
        if (written) {
            zwp_virtual_keyboard_v1_keymap(keyboard, keymapFormatXkbV1, fd,
                                           static_cast<std::uint32_t>(text.size() + 1));
        }
        ::close(fd);
        return written;
    }

    std::optional<std::uint32_t> keyOf(const KeyEvent& event) {
        if (!event.unicode) return fixedKey(event.code);
        const char32_t character = *event.unicode;
        // Half of a pair stands for a character beyond the first plane: it has no key here.
        if (character >= 0xd800 && character <= 0xdfff) return std::nullopt;
        if (const auto key = keymap.keyFor(character)) return key;
        if (!keymap.add(character) || !upload()) return std::nullopt;
        return keymap.keyFor(character);
    }

    bool post(const KeyEvent& event) {
        if (!ready()) return false;
        // Option picks a layout's third level; here every character is on a level of its own.
        if (event.code == keycodes::option && !event.unicode) return true;
        const auto key = keyOf(event);
        if (!key) return false;
        zwp_virtual_keyboard_v1_key(keyboard, milliseconds(), *key - 8,
                                    event.down ? pressed : released);
        // The end of a run: the characters it added leave the keymap that other clients get.
        if (!event.down && event.code == keycodes::returnKey && keymap.extended()) {
            keymap.reset();
            upload();
        }
        return connection->roundtrip();
    }
};

VirtualKeyboardPoster::VirtualKeyboardPoster(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

VirtualKeyboardPoster::~VirtualKeyboardPoster() = default;

bool VirtualKeyboardPoster::isTrusted(bool) noexcept {
    std::lock_guard lock(impl_->mutex);
    return impl_->ready();
}

std::string VirtualKeyboardPoster::untrustedReason() {
    return "el compositor Wayland no ofrece un teclado virtual (zwp_virtual_keyboard_v1)";
}

bool VirtualKeyboardPoster::keyboardHeldByAnotherClient() noexcept {
    return impl_->options.lockWatch && impl_->options.lockWatch->inputHeld() == true;
}

bool VirtualKeyboardPoster::post(const KeyEvent& event) noexcept {
    std::lock_guard lock(impl_->mutex);
    return impl_->post(event);
}

LockScreenPost VirtualKeyboardPoster::postToLockScreen(const KeyEvent& event,
                                                       const std::string& lockScreen) noexcept {
    const auto& watch = impl_->options.lockWatch;
    if (!watch || !watch->stillHolds(lockScreen)) return LockScreenPost::gone;
    std::lock_guard lock(impl_->mutex);
    return impl_->post(event) ? LockScreenPost::posted : LockScreenPost::failed;
}

}  // namespace ojovela::linux_platform
