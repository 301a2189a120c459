#pragma once

#include "overlay/LockScreenSpace.h"

namespace ojovela::linux_platform {

// What the system log says when the overlay cannot be shown above the lock screen.
inline constexpr std::string_view lockScreenUnavailableLine =
    "Ojovela: no se puede mostrar el panel encima de la pantalla de bloqueo";

// No way to show a window above the lock screen (no X11 display): every capability is
// missing, so the overlay says so once per attach and stays an ordinary window.
class NoWindowSpaceServer final : public WindowSpaceServer {
  public:
    bool canCreateSpaces() override { return false; }
    bool canAddWindows() override { return false; }
    bool canHideSpaces() override { return false; }
    bool canDestroySpaces() override { return false; }
    std::uint32_t mainConnection() override { return 0; }
    std::uint64_t createSpace(std::uint32_t) override { return 0; }
    void setAbsoluteLevel(std::uint32_t, std::uint64_t, int) override {}
    void showSpaces(std::uint32_t, const std::vector<std::uint64_t>&) override {}
    void addWindows(std::uint32_t, std::uint64_t, const std::vector<std::uint32_t>&) override {}
    void hideSpaces(std::uint32_t, const std::vector<std::uint64_t>&) override {}
    void destroySpace(std::uint32_t, std::uint64_t) override {}
    std::string_view unavailableLine() override { return lockScreenUnavailableLine; }
};

// syslog(3), under the identity "ojovela".
class SyslogSystemLog final : public SystemLog {
  public:
    void write(std::string_view message) override;
};

}  // namespace ojovela::linux_platform
