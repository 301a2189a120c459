#pragma once

#include "platform/linux/session/LinuxDesktopSession.h"

namespace ojovela::linux_platform {

// The Wayland adapters of a wlroots compositor (sway): the lock watch, the virtual keyboard
// and the idle protocol, over the compositor at `display` ($WAYLAND_DISPLAY when empty). What
// the compositor lacks is named in `missing`.
LinuxDesktopSession::WaylandAdapters openWaylandAdapters(
    MainQueue& main, std::shared_ptr<const LockScreenIdentifier> identifier,
    const std::string& display = {});

}  // namespace ojovela::linux_platform
