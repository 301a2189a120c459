#include "platform/linux/session/LinuxDesktopSession.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/linux/session/LinuxSessionEvents.h"
#include "platform/linux/session/LinuxSystemState.h"
#include "platform/linux/session/evdev/EvdevTrackpad.h"
#include "platform/linux/session/x11/X11Desktop.h"
#include "platform/linux/session/x11/X11InputTaps.h"
#include "platform/linux/session/x11/X11KeyboardLayouts.h"
#include "platform/linux/session/x11/X11LockWatch.h"
#include "platform/linux/session/x11/XTestKeyPoster.h"

namespace ojovela::linux_platform {

namespace {

bool isWayland(const std::optional<std::string>& sessionType) {
    if (sessionType) return *sessionType == "wayland";
    const char* fromEnvironment = std::getenv("XDG_SESSION_TYPE");
    return fromEnvironment && std::string_view(fromEnvironment) == "wayland";
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ", ";
        text += items[i];
    }
    return text;
}

DBusSession::Options withIdentifier(DBusSession::Options options,
                                    std::shared_ptr<const LockScreenIdentifier> identifier) {
    options.identifier = std::move(identifier);
    return options;
}

}  // namespace

LinuxDesktopSession::LinuxDesktopSession(MainQueue& main, Log& log)
    : LinuxDesktopSession(main, log, Options{}) {}

// The user's own lock screens, said at every start: they widen what the password may be typed
// into.
static void sayUserLockScreens(Log& log, const std::vector<std::string>& added,
                               const LockScreenIdentifier& identifier) {
    for (const std::string& path : added) {
        const auto& known = identifier.userPaths();
        const bool found = std::find(known.begin(), known.end(), path) != known.end();
        if (!found) {
            log.log("pantalla de bloqueo añadida por el usuario no encontrada: " + path);
        } else if (!installedBySystem(path)) {
            log.log("pantalla de bloqueo añadida por el usuario: " + path +
                    " (no la instaló el sistema: no se escribirá en ella)");
        } else {
            log.log("pantalla de bloqueo añadida por el usuario: " + path);
        }
    }
}

LinuxDesktopSession::LinuxDesktopSession(MainQueue& main, Log& log, Options options)
    : identifier_(options.identifier
                      ? options.identifier
                      : std::make_shared<LockScreenIdentifier>(options.extraLockScreens)),
      x11_(X11Session::open(main, options.display)),
      bus_(std::make_shared<DBusSession>(main, withIdentifier(options.buses, identifier_))) {
    sayUserLockScreens(log, options.extraLockScreens, *identifier_);
    if (x11_) {
        X11LockWatch::Options watch;
        watch.display = options.display;
        watch.identifier = identifier_;
        lockWatch_ = X11LockWatch::open(main, std::move(watch));
    }
    const bool wayland = isWayland(options.sessionType);
    if (wayland && options.wayland) wayland_ = options.wayland(main, identifier_);
    lock_ = std::make_shared<LockStateCombiner>(lockSources(), &log);
    auto state = std::make_unique<LinuxSystemState>(x11_, bus_, lock_, identifier_->userPaths());
    if (wayland_.secondsSinceInput) state->setCompositorInput(wayland_.secondsSinceInput);
    systemState_ = std::move(state);
    inputTaps_ = std::make_unique<X11InputTaps>(x11_, main);
    trackpad_ = std::make_unique<EvdevTrackpad>(options.inputDevices);
    desktop_ = std::make_unique<X11Desktop>(x11_);
    keyboardLayouts_ = std::make_unique<X11KeyboardLayouts>(x11_);
    XTestKeyPoster::Options posting{.waylandSession = wayland, .identifier = identifier_};
    if (lockWatch_) {
        posting.compositeOverlay = [watch = std::weak_ptr<X11LockWatch>(lockWatch_)] {
            const auto alive = watch.lock();
            return alive ? alive->compositeOverlay() : 0UL;
        };
    }
    const bool waylandTyping = wayland_.keyPoster != nullptr;
    if (waylandTyping) {
        keyPoster_ = std::move(wayland_.keyPoster);
    } else {
        keyPoster_ = std::make_unique<XTestKeyPoster>(x11_, std::move(posting));
    }
    sessionEvents_ = std::make_unique<LinuxSessionEvents>(x11_, bus_, lock_);
    typingPath_ =
        describeTyping(wayland, waylandTyping, x11_ != nullptr, x11_ && x11_->facilities().xtest);
    log.log(describe(x11_.get(), bus_->facilities(), wayland, watchedLockSources(),
                     wayland_.missing, typingPath_));
    // The compositor keeps its lock screen above every client by design: not fought, said once.
    if (wayland_.lockSource) log.log(waylandPanelLine);
}

// By priority: the Wayland lock screen holding the input, the screen savers' own names,
// xscreensaver, a covering window, logind's hint.
std::vector<std::shared_ptr<LockStateSource>> LinuxDesktopSession::lockSources() const {
    auto sources = bus_->lockSources();
    const auto logind = sources.back();
    sources.pop_back();
    if (wayland_.lockSource) sources.insert(sources.begin(), wayland_.lockSource);
    if (lockWatch_) {
        sources.push_back(lockWatch_->xscreensaver());
        sources.push_back(lockWatch_->coveringWindow());
    }
    sources.push_back(logind);
    return sources;
}

std::vector<std::string> LinuxDesktopSession::watchedLockSources() const {
    const auto buses = bus_->facilities();
    std::vector<std::string> watched;
    for (const auto& label : lock_->labels()) {
        if (label == "logind"                 ? buses.logindSession
            : label.ends_with(".ScreenSaver") ? buses.sessionBus
                                              : true) {
            watched.push_back(label);
        }
    }
    return watched;
}

LockStateReport LinuxDesktopSession::lockReport() const {
    return {watchedLockSources(), lock_->screenLocked(), lock_->lockScreen(), lock_->untrusted(),
            identifier_->userPaths()};
}

LinuxDesktopSession::~LinuxDesktopSession() = default;

std::string LinuxDesktopSession::describe(const X11Session* x11,
                                          const DBusSession::Facilities& buses, bool waylandSession,
                                          const std::vector<std::string>& lockSources,
                                          const std::vector<std::string>& waylandMissing,
                                          const std::string& typingPath) {
    std::vector<std::string> missing;
    // Without the compositor's own ways, keys posted through Xwayland never reach the Wayland
    // lock screen.
    if (waylandSession && !typingPath.starts_with("teclado virtual")) {
        missing.emplace_back("escritura de la contraseña (sesión Wayland)");
    }
    missing.insert(missing.end(), waylandMissing.begin(), waylandMissing.end());
    std::string line = "sesión de escritorio: ";
    if (waylandSession) line += "Wayland; ";
    if (x11) {
        const auto& x = x11->facilities();
        line += "X11 (" + x.display + ")";
        if (!x.xinput2) missing.emplace_back("XInput2");
        if (!x.xtest) missing.emplace_back("XTest");
        if (!x.xkb) missing.emplace_back("XKB");
        if (!x.screenSaver) missing.emplace_back("MIT-SCREEN-SAVER");
        if (!x.dpms) missing.emplace_back("DPMS");
    } else {
        line += "sin pantalla X11";
    }
    if (!lockSources.empty()) line += "; bloqueo vigilado por: " + joined(lockSources);
    if (!typingPath.empty()) line += "; escritura: " + typingPath;
    if (!buses.sessionBus) {
        missing.emplace_back("bus de sesión");
    } else if (!buses.screenSaver) {
        missing.emplace_back("org.freedesktop.ScreenSaver");
    }
    if (!buses.systemBus) {
        missing.emplace_back("bus del sistema");
    } else if (!buses.logind) {
        missing.emplace_back("logind");
    } else if (!buses.logindSession) {
        missing.emplace_back("sesión de logind");
    }
    if (missing.empty()) return line + "; todo disponible";
    return line + "; no disponible: " + joined(missing);
}

std::string LinuxDesktopSession::describeTyping(bool waylandSession, bool waylandTyping, bool x11,
                                                bool xtest) {
    if (waylandTyping) {
        return "teclado virtual de Wayland (no XTest: sus teclas llegarían a "
               "Xwayland, no a la pantalla de bloqueo)";
    }
    if (waylandSession) {
        return "ninguna (el compositor no ofrece teclado virtual e inhibición de "
               "entrada; XTest llegaría a Xwayland, no a la pantalla de bloqueo)";
    }
    if (xtest) return "XTest (no teclado virtual de Wayland: sesión X11)";
    if (x11) return "ninguna (el servidor X no ofrece XTest)";
    return "ninguna (sin pantalla X11)";
}

}  // namespace ojovela::linux_platform
