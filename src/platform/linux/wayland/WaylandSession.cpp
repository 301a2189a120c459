#include "platform/linux/wayland/WaylandSession.h"

#include "platform/linux/wayland/VirtualKeyboardPoster.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandIdle.h"
#include "platform/linux/wayland/WaylandLockWatch.h"

namespace ojovela::linux_platform {

LinuxDesktopSession::WaylandAdapters openWaylandAdapters(
    MainQueue& main, std::shared_ptr<const LockScreenIdentifier> identifier,
    const std::string& display) {
    LinuxDesktopSession::WaylandAdapters adapters;
    const auto connection = WaylandConnection::open(display);
    if (!connection) {
        adapters.missing.emplace_back("compositor Wayland");
        return adapters;
    }
    const bool keyboard = connection->offers("zwp_virtual_keyboard_manager_v1");
    if (!keyboard) adapters.missing.emplace_back("teclado virtual de Wayland");
    std::shared_ptr<WaylandLockWatch> watch =
        WaylandLockWatch::open(main, {.display = display, .identifier = std::move(identifier)});
    if (!watch) adapters.missing.emplace_back("inhibición de entrada de Wayland");
    std::shared_ptr<WaylandIdle> idle = WaylandIdle::open(display);
    if (!idle) adapters.missing.emplace_back("actividad del compositor Wayland");

    // Typing needs both: a keyboard to type with, and a lock screen proven before each key.
    if (watch) {
        adapters.lockSource = watch->source();
        if (keyboard) {
            adapters.keyPoster = std::make_unique<VirtualKeyboardPoster>(
                VirtualKeyboardPoster::Options{.display = display, .lockWatch = watch});
        }
    }
    if (idle) {
        adapters.secondsSinceInput = [idle] { return idle->secondsSinceInput(); };
    }
    struct Running {
        std::shared_ptr<WaylandLockWatch> watch;
        std::shared_ptr<WaylandIdle> idle;
    };
    adapters.keepAlive = std::make_shared<Running>(Running{watch, idle});
    return adapters;
}

}  // namespace ojovela::linux_platform
