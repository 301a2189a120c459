#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "overlay/OverlayPlatform.h"

namespace ojovela {

// The window server's private spaces, the only way to show a window above the lock screen.
// A platform without them answers false to the capability questions.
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

    // The system-log line for a panel that cannot be shown above the lock screen.
    virtual std::string_view unavailableLine() { return "Ojovela: SkyLight no disponible"; }
};

// The operating system's own log, for the one line that must not go to the diagnostics file.
class SystemLog {
  public:
    virtual ~SystemLog() = default;
    virtual void write(std::string_view message) = 0;
};

// Puts the overlay panel on a space above the lock screen, created on first use and destroyed
// after the unlock. Main thread only.
class LockScreenSpace {
  public:
    static constexpr int absoluteLevel = 400;

    LockScreenSpace(WindowSpaceServer& server, SystemLog& systemLog,
                    std::function<bool()> isLocked);

    void attach(OverlayPanel& panel);
    // Does nothing while the lock controller still considers the session locked.
    void release();

    bool hasSpace() const { return space_.has_value(); }

  private:
    bool ensureSpace();

    WindowSpaceServer& server_;
    SystemLog& systemLog_;
    std::function<bool()> isLocked_;
    std::uint32_t connection_ = 0;
    std::optional<std::uint64_t> space_;
};

}  // namespace ojovela
