#pragma once

#include <string_view>

#include "base/SystemLog.h"
#include "overlay/LockScreenOverlay.h"

namespace ojovela::linux_platform {

// What the system log says when the overlay cannot be shown above the lock screen.
inline constexpr std::string_view lockScreenUnavailableLine =
    "Ojovela: no se puede mostrar el panel encima de la pantalla de bloqueo";

// No way to show a window above the lock screen (no X11 display): the overlay says so in the
// system log once per attach and stays an ordinary window.
class NoLockScreenOverlay final : public LockScreenOverlay {
  public:
    explicit NoLockScreenOverlay(SystemLog& systemLog) : systemLog_(systemLog) {}
    void attach(OverlayPanel&) override { systemLog_.write(lockScreenUnavailableLine); }
    void release() override {}

  private:
    SystemLog& systemLog_;
};

// syslog(3), under the identity "ojovela".
class SyslogSystemLog final : public SystemLog {
  public:
    void write(std::string_view message) override;
};

}  // namespace ojovela::linux_platform
