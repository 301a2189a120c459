#include "platform/linux/session/x11/XTestKeyPoster.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/linux/session/x11/XlibSupport.h"
#include "platform/linux/session/xkb/KeyCodes.h"

namespace ojovela::linux_platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

enum Modifier : std::size_t { shiftModifier, optionModifier, commandModifier, modifierCount };

constexpr std::uint64_t flagOf[modifierCount] = {eventflags::shift, eventflags::option,
                                                 eventflags::command};

std::optional<Modifier> modifierOf(std::uint16_t code) {
    switch (code) {
        case keycodes::shift:
        case 60:  // right Shift
            return shiftModifier;
        case keycodes::option:
        case 61:  // right Option
            return optionModifier;
        case keycodes::command:
        case 54:  // right Command
            return commandModifier;
        default:
            return std::nullopt;
    }
}

}  // namespace

struct XTestKeyPoster::Impl {
    Impl(std::shared_ptr<X11Session> s, Options o) : session(std::move(s)), options(o) {
        if (!session) return;
        display = xlib::openDisplay(session->facilities().display);
        if (!display) return;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        usable = XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor);
        xres = xlib::hasClientIds(display.get());
        if (!options.identifier) options.identifier = std::make_shared<LockScreenIdentifier>();
        if (options.ownPid < 0) options.ownPid = static_cast<long>(::getpid());
        if (usable) settler = std::thread([this] { settle(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (settler.joinable()) settler.join();
    }

    void settle();
    void startRun();
    void giveBackLocks();
    void giveBackEverything();
    bool apply(const KeyEvent& event);
    bool press(Modifier modifier);
    void release(Modifier modifier);
    std::uint32_t keyOf(Modifier modifier) const;
    std::uint32_t bind(char16_t unit, bool& remapped);
    void fake(std::uint32_t key, bool down);
    bool postOne(const KeyEvent& event, const std::optional<std::string>& lockScreen, bool& lost);
    bool lockScreenOnTop(const std::string& lockScreen);
    // What the windows of `parent`, from the top, say of the lock screen.
    enum class Stack { lockScreen, notIt, nothing };
    Stack walk(Window parent, const std::string& lockScreen, bool coversByItself);
    bool keyboardHeldByOther();

    std::shared_ptr<X11Session> session;
    Options options;
    xlib::DisplayPtr display;
    bool usable = false;
    bool xres = false;
    // While set (guarded by mutex), every key event goes only into this lock screen.
    std::optional<std::string> guard;
    bool guardLost = false;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread settler;

    // The current run, guarded by mutex.
    std::shared_ptr<const XkbKeyboardLayout> keymap;
    bool locksReleased = false;
    unsigned int savedLocks = 0;
    bool dirty = false;  // keys, locks or bindings to give back once the run is quiet
    SteadyClock::time_point lastPost;
    std::set<std::uint32_t> heldKeys;
    std::array<bool, modifierCount> heldModifiers{};
    struct Binding {
        std::uint32_t key;
        char32_t character;
        std::vector<KeySym> original;
    };
    std::vector<Binding> bindings;  // oldest first
};

void XTestKeyPoster::Impl::fake(std::uint32_t key, bool down) {
    Display* d = display.get();
    if (!guard) {
        XTestFakeKeyEvent(d, key, down ? True : False, CurrentTime);
        return;
    }
    if (guardLost) return;
    XGrabServer(d);
    if (lockScreenOnTop(*guard)) {
        XTestFakeKeyEvent(d, key, down ? True : False, CurrentTime);
    } else {
        guardLost = true;
    }
    // The key is delivered to the grabbing lock screen before any other client is served.
    XSync(d, False);
    XUngrabServer(d);
    XFlush(d);
}

bool XTestKeyPoster::Impl::keyboardHeldByOther() {
    Display* d = display.get();
    const int result =
        XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    return result == AlreadyGrabbed || result == GrabFrozen;
}

// From the top of the stack down: windows of this process are passed over, every other
// viewable one must be the lock screen's, and the first that covers the screen ends the walk.
// The composite overlay window, when mapped, stands above them all and covers the screen: a
// lock screen drawing in it (xsecurelock) is on top; a compositor's output is not looked at.
bool XTestKeyPoster::Impl::lockScreenOnTop(const std::string& lockScreen) {
    Display* d = display.get();
    if (!keyboardHeldByOther()) return false;
    xlib::ErrorTrap trap(d);
    if (const unsigned long overlay = options.compositeOverlay ? options.compositeOverlay() : 0) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, overlay, &a) && a.map_state == IsViewable) {
            const Stack inOverlay = walk(overlay, lockScreen, true);
            if (inOverlay != Stack::nothing) return inOverlay == Stack::lockScreen;
        }
    }
    return walk(DefaultRootWindow(d), lockScreen, false) == Stack::lockScreen;
}

XTestKeyPoster::Impl::Stack XTestKeyPoster::Impl::walk(Window parent, const std::string& lockScreen,
                                                       bool coversByItself) {
    Display* d = display.get();
    const int width = DisplayWidth(d, DefaultScreen(d));
    const int height = DisplayHeight(d, DefaultScreen(d));
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &rootReturn, &parentReturn, &children, &count)) return Stack::notIt;
    Stack found = Stack::nothing;
    for (unsigned int i = count; i-- > 0 && found == Stack::nothing;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        const long pid = xlib::windowProcess(d, children[i], xres);
        if (pid > 0 && pid == options.ownPid) continue;
        const auto identity = options.identifier->identify(pid);
        if (!identity.lockScreen || *identity.lockScreen != lockScreen) {
            // In the overlay, another program's window is a compositor's: what it shows is the
            // stack below, which is walked instead.
            found = coversByItself ? Stack::nothing : Stack::notIt;
            break;
        }
        const int border = 2 * a.border_width;
        if (coversByItself || (a.x <= 0 && a.y <= 0 && a.x + a.width + border >= width &&
                               a.y + a.height + border >= height)) {
            found = Stack::lockScreen;
        }
    }
    if (children) XFree(children);
    return found;
}

// One event, into `lockScreen` only when one is named; `lost` tells that it was not there.
bool XTestKeyPoster::Impl::postOne(const KeyEvent& event,
                                   const std::optional<std::string>& lockScreen, bool& lost) {
    std::unique_lock lock(mutex);
    if (!usable || options.waylandSession || xlib::lost(display.get())) return false;
    if (!locksReleased) startRun();
    guard = lockScreen;
    guardLost = false;
    const bool ok = apply(event);
    lost = guardLost;
    guard.reset();
    if (!lost && event.code == keycodes::returnKey && !event.down && !event.keyless) {
        giveBackLocks();
    }
    // The event has reached the server before the caller checks the lock state again.
    XSync(display.get(), False);
    lastPost = SteadyClock::now();
    dirty = true;
    lock.unlock();
    wake.notify_all();
    return ok && !xlib::lost(display.get());
}

void XTestKeyPoster::Impl::settle() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (!dirty) {
            wake.wait(lock);
            continue;
        }
        const auto deadline = lastPost + options.settleTime;
        if (SteadyClock::now() >= deadline) {
            giveBackEverything();
            continue;
        }
        wake.wait_until(lock, deadline);
    }
    if (dirty) giveBackEverything();
}

void XTestKeyPoster::Impl::startRun() {
    keymap = session->keymap();
    XkbStateRec state;
    if (XkbGetState(display.get(), XkbUseCoreKbd, &state) != Success) return;
    savedLocks = state.locked_mods;
    if (savedLocks != 0) XkbLockModifiers(display.get(), XkbUseCoreKbd, savedLocks, 0);
    // A latched modifier (sticky keys) would change the first key typed.
    if (state.latched_mods != 0) {
        XkbLatchModifiers(display.get(), XkbUseCoreKbd, state.latched_mods, 0);
    }
    locksReleased = true;
}

void XTestKeyPoster::Impl::giveBackLocks() {
    if (locksReleased && savedLocks != 0) {
        XkbLockModifiers(display.get(), XkbUseCoreKbd, savedLocks, savedLocks);
    }
    locksReleased = false;
    savedLocks = 0;
}

void XTestKeyPoster::Impl::giveBackEverything() {
    if (xlib::lost(display.get())) {  // the server and its keyboard state are gone
        dirty = false;
        return;
    }
    for (const std::uint32_t key : heldKeys) fake(key, false);
    heldKeys.clear();
    for (std::size_t m = 0; m < modifierCount; ++m) release(static_cast<Modifier>(m));
    giveBackLocks();
    for (const Binding& binding : bindings) {
        XChangeKeyboardMapping(display.get(), static_cast<int>(binding.key),
                               static_cast<int>(binding.original.size()),
                               const_cast<KeySym*>(binding.original.data()), 1);
    }
    bindings.clear();
    XSync(display.get(), False);
    dirty = false;
}

std::uint32_t XTestKeyPoster::Impl::keyOf(Modifier modifier) const {
    if (!keymap) return 0;
    switch (modifier) {
        case shiftModifier:
            return keymap->shiftKey();
        case optionModifier:
            return keymap->levelThreeKey();
        case commandModifier:
            return keymap->controlKey();
        default:
            return 0;
    }
}

bool XTestKeyPoster::Impl::press(Modifier modifier) {
    if (heldModifiers[modifier]) return true;
    const std::uint32_t key = keyOf(modifier);
    if (key == 0) return false;
    fake(key, true);
    heldModifiers[modifier] = true;
    return true;
}

void XTestKeyPoster::Impl::release(Modifier modifier) {
    if (!heldModifiers[modifier]) return;
    fake(keyOf(modifier), false);
    heldModifiers[modifier] = false;
}

// A spare key code typing `unit` for the rest of the run.
std::uint32_t XTestKeyPoster::Impl::bind(char16_t unit, bool& remapped) {
    remapped = false;
    if (unit >= 0xD800 && unit <= 0xDFFF) return 0;  // half of a pair types nothing
    const char32_t character = unit;
    for (const Binding& binding : bindings) {
        if (binding.character == character) return binding.key;
    }
    const xkb_keysym_t sym = xkb_utf32_to_keysym(character);
    if (sym == XKB_KEY_NoSymbol || !keymap) return 0;

    std::optional<std::size_t> reuse;
    std::uint32_t key = 0;
    for (const std::uint32_t spare : keymap->spareKeys()) {
        const bool bound = std::any_of(bindings.begin(), bindings.end(),
                                       [&](const Binding& b) { return b.key == spare; });
        if (!bound) {
            key = spare;
            break;
        }
    }
    if (key == 0) {
        // Every spare code is taken: the oldest binding whose key is up serves again.
        for (std::size_t i = 0; i < bindings.size(); ++i) {
            if (heldKeys.count(bindings[i].key) == 0) {
                reuse = i;
                key = bindings[i].key;
                break;
            }
        }
        if (!reuse) return 0;
    }

    KeySym syms[2] = {sym, sym};
    if (reuse) {
        bindings[*reuse].character = character;
        std::rotate(bindings.begin() + static_cast<std::ptrdiff_t>(*reuse),
                    bindings.begin() + static_cast<std::ptrdiff_t>(*reuse) + 1, bindings.end());
    } else {
        int perKey = 0;
        KeySym* original =
            XGetKeyboardMapping(display.get(), static_cast<KeyCode>(key), 1, &perKey);
        Binding binding{key, character, {}};
        if (original) {
            binding.original.assign(original, original + std::max(perKey, 1));
            XFree(original);
        } else {
            binding.original.assign(1, NoSymbol);
        }
        bindings.push_back(std::move(binding));
    }
    XChangeKeyboardMapping(display.get(), static_cast<int>(key), 2, syms, 1);
    remapped = true;
    return key;
}

bool XTestKeyPoster::Impl::apply(const KeyEvent& event) {
    const auto wants = [&](std::size_t m) { return (event.flags & flagOf[m]) != 0; };
    const auto releaseUnwanted = [&](std::optional<Modifier> except) {
        for (std::size_t m = 0; m < modifierCount; ++m) {
            if (heldModifiers[m] && !wants(m) && (!except || *except != m)) {
                release(static_cast<Modifier>(m));
            }
        }
    };

    const auto modifier = event.keyless ? std::nullopt : modifierOf(event.code);
    if (modifier) {
        bool ok = true;
        if (event.down) {
            ok = press(*modifier);
        } else {
            release(*modifier);
        }
        releaseUnwanted(modifier);
        return ok;
    }

    std::uint32_t key = 0;
    if (event.keyless) {
        // A client reloads its keymap when it gets to the mapping change, and takes the
        // keyboard's modifier state as it is at that moment. A lock screen running behind would
        // read the Shift of a later character into every key after the change: the change is
        // made with every modifier up, and they stay up while it is taken.
        if (event.down) releaseUnwanted(std::nullopt);
        bool remapped = false;
        key = event.unicode ? bind(*event.unicode, remapped) : 0;
        if (remapped) {
            XSync(display.get(), False);
            std::this_thread::sleep_for(options.remapSettle);
        }
    } else if (const auto x = keycode::xFromApple(event.code)) {
        key = *x;
    }
    if (event.down) {
        releaseUnwanted(std::nullopt);
        bool ok = true;
        for (std::size_t m = 0; m < modifierCount; ++m) {
            if (wants(m)) ok = press(static_cast<Modifier>(m)) && ok;
        }
        if (key == 0) return false;
        fake(key, true);
        heldKeys.insert(key);
        return ok;
    }
    // Only one key is down at a time while typing; whatever else is still down goes up with
    // it, as when typing stops halfway through a character.
    for (const std::uint32_t held : heldKeys) fake(held, false);
    heldKeys.clear();
    releaseUnwanted(std::nullopt);
    return key != 0;
}

LockScreenPost XTestKeyPoster::postToLockScreen(const KeyEvent& event,
                                                const std::string& lockScreen) noexcept {
    bool lost = false;
    const bool ok = impl_->postOne(event, lockScreen, lost);
    if (lost) return LockScreenPost::gone;
    return ok ? LockScreenPost::posted : LockScreenPost::failed;
}

XTestKeyPoster::XTestKeyPoster(std::shared_ptr<X11Session> session)
    : XTestKeyPoster(std::move(session), Options{}) {}

XTestKeyPoster::XTestKeyPoster(std::shared_ptr<X11Session> session, Options options)
    : impl_(std::make_unique<Impl>(std::move(session), options)) {}

XTestKeyPoster::~XTestKeyPoster() = default;

bool XTestKeyPoster::isTrusted(bool) noexcept {
    return impl_->usable && !impl_->options.waylandSession;
}

std::string XTestKeyPoster::untrustedReason() {
    if (impl_->options.waylandSession) {
        return "sesión Wayland: las teclas simuladas llegarían a Xwayland, no a la pantalla de "
               "bloqueo";
    }
    if (!impl_->display) return "sin pantalla X11";
    if (!impl_->usable) return "el servidor X no ofrece XTest";
    return {};
}

bool XTestKeyPoster::keyboardHeldByAnotherClient() noexcept {
    if (!isTrusted(false)) return false;
    // A connection of its own: made on the typing connection, the attempt was followed by
    // lost characters without a key in slow (sanitized) runs.
    const xlib::DisplayPtr own = xlib::openDisplay(impl_->session->facilities().display);
    if (!own) return false;
    Display* display = own.get();
    const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return result == AlreadyGrabbed || result == GrabFrozen;
}

std::uint64_t XTestKeyPoster::modifierFlags() noexcept {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->usable || xlib::lost(impl_->display.get())) return eventflags::none;
    XkbStateRec state;
    if (XkbGetState(impl_->display.get(), XkbUseCoreKbd, &state) != Success) {
        return eventflags::none;
    }
    // While a run has the locks released, the user's own lock state is the saved one.
    const unsigned int locked = impl_->locksReleased ? impl_->savedLocks : state.locked_mods;
    std::uint64_t flags = eventflags::none;
    if (locked & LockMask) flags |= eventflags::capsLock;
    if (state.base_mods & ShiftMask) flags |= eventflags::shift;
    if (state.base_mods & ControlMask) flags |= eventflags::command;
    if (state.base_mods & Mod5Mask) flags |= eventflags::option;  // the usual level-three bit
    return flags;
}

bool XTestKeyPoster::post(const KeyEvent& event) noexcept {
    bool lost = false;
    return impl_->postOne(event, std::nullopt, lost);
}

}  // namespace ojovela::linux_platform
