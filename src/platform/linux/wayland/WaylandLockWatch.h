#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/Dispatch.h"
#include "platform/linux/session/ProcessIdentity.h"
#include "platform/linux/wayland/WaylandClients.h"
#include "unlock/lockstate/LockStateSource.h"

namespace ojovela::linux_platform {

// The lock state of a wlroots session, with positive evidence: a known lock screen (by its
// executable) is a client of the compositor, and another client holds the input inhibitor,
// which only one client can hold and a lock screen takes before it shows. Watched on a thread
// of its own; the inhibitor is asked only once a known lock screen has been connected for a
// moment (asking takes the inhibitor when it is free, which would make a lock screen that is
// just starting give up).
class WaylandLockWatch {
  public:
    struct Options {
        std::string display;  // the compositor's socket name; empty: $WAYLAND_DISPLAY
        std::shared_ptr<const LockScreenIdentifier> identifier;
        std::chrono::milliseconds interval{200};
        // How long a lock screen is connected before the inhibitor is asked.
        std::chrono::milliseconds settle{300};
        // The least time between two questions while a connected lock screen does not hold it.
        std::chrono::milliseconds retry{2000};
    };

    inline static const std::string label = "inhibición de entrada (Wayland)";

    // Null when no compositor answers or it offers no input inhibitor.
    static std::shared_ptr<WaylandLockWatch> open(MainQueue& main, Options options);
    ~WaylandLockWatch();
    WaylandLockWatch(const WaylandLockWatch&) = delete;
    WaylandLockWatch& operator=(const WaylandLockWatch&) = delete;

    std::shared_ptr<LockStateSource> source() const;
    // Asked before every key: the proven lock screen called `name` is still connected and
    // another client (only it can be) still holds the inhibitor. Any thread.
    bool stillHolds(const std::string& name) const;
    // Another client holds the inhibitor now (none: cannot be told). Any thread.
    std::optional<bool> inputHeld() const;

    struct Impl;

  private:
    explicit WaylandLockWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
