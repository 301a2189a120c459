#pragma once

#include <filesystem>
#include <memory>

#include "platform/linux/session/x11/X11Session.h"
#include "unlock/input/DesktopPort.h"

namespace ojovela::linux_platform {

// The pointer, the stacked client windows (_NET_CLIENT_LIST_STACKING, plus the windows that
// bypass the window manager) with their application names and frames, the screen, and the
// running processes from /proc.
class X11Desktop final : public DesktopPort {
  public:
    // `session` may be null: then only process lookups answer.
    explicit X11Desktop(std::shared_ptr<X11Session> session,
                        std::filesystem::path processes = "/proc")
        : session_(std::move(session)), processes_(std::move(processes)) {}

    std::optional<Point> pointerLocation() noexcept override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() noexcept override;
    std::optional<double> mainScreenArea() noexcept override;
    // The process's command name, and the application id its launcher left in its
    // environment (Flatpak id or desktop-file id) when it can be read.
    std::optional<RunningApplication> runningApplication(std::int32_t pid) noexcept override;

  private:
    std::shared_ptr<X11Session> session_;
    std::filesystem::path processes_;
};

}  // namespace ojovela::linux_platform
