#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/SystemLog.h"
#include "overlay/LockScreenOverlay.h"

namespace ojovela::macos {

// The window server's private spaces, the only way to show a window above the lock screen.
// A system without them answers false to the capability questions.
class WindowSpaceServer {
  public:
    virtual ~WindowSpaceServer() = default;
    // The connection, create, absolute-level and show calls all exist.
    virtual bool canCreateSpaces() = 0;
    virtual bool canAddWindows() = 0;
    virtual bool canHideSpaces() = 0;
    virtual bool canDestroySpaces() = 0;

    virtual std::uint32_t mainConnection() = 0;
    // 0 when no space could be created.
    virtual std::uint64_t createSpace(std::uint32_t connection) = 0;
    virtual void setAbsoluteLevel(std::uint32_t connection, std::uint64_t space, int level) = 0;
    virtual void showSpaces(std::uint32_t connection, const std::vector<std::uint64_t>& spaces) = 0;
    // Moves the windows into `space`, out of every other.
    virtual void addWindows(std::uint32_t connection, std::uint64_t space,
                            const std::vector<std::uint32_t>& windows) = 0;
    virtual void hideSpaces(std::uint32_t connection, const std::vector<std::uint64_t>& spaces) = 0;
    virtual void destroySpace(std::uint32_t connection, std::uint64_t space) = 0;
};

// The application's own windows, found by their window number.
class AppWindows {
  public:
    virtual ~AppWindows() = default;
    // Lets the window be shown on the lock screen, where ordinary windows are hidden.
    virtual void setCanBecomeVisibleWithoutLogin(std::uint32_t windowNumber, bool value) = 0;
};

// Puts the overlay panel on a space above the lock screen, created on first use and destroyed
// at the release. Main thread only.
class LockScreenSpace final : public LockScreenOverlay {
  public:
    static constexpr int absoluteLevel = 400;
    // The system-log line for a panel that cannot be shown above the lock screen.
    static constexpr std::string_view unavailableLine = "Ojovela: SkyLight no disponible";

    LockScreenSpace(WindowSpaceServer& server, AppWindows& windows, SystemLog& systemLog);

    void attach(OverlayPanel& panel) override;
    void release() override;

    bool hasSpace() const { return space_.has_value(); }

  private:
    bool ensureSpace();

    WindowSpaceServer& server_;
    AppWindows& windows_;
    SystemLog& systemLog_;
    std::uint32_t connection_ = 0;
    std::optional<std::uint64_t> space_;
};

}  // namespace ojovela::macos
