#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/session/ProcessIdentity.h"

namespace ojovela::linux_platform {

// A client of the compositor that is a known lock screen.
struct LockScreenClient {
    long pid = 0;
    std::string name;  // the known lock screen's name ("swaylock")

    friend bool operator==(const LockScreenClient&, const LockScreenClient&) = default;
};

// Which processes are connected to the compositor `compositorPid`: a client's socket is the
// peer of one the compositor holds (the kernel's socket diagnostics say which). Only this
// user's processes can be seen, as only they can be typed into.
class WaylandClients {
  public:
    WaylandClients(long compositorPid, std::shared_ptr<const LockScreenIdentifier> identifier);

    // The first known lock screen among the compositor's clients; none when there is none or
    // the compositor cannot be inspected.
    std::optional<LockScreenClient> lockScreen() const;
    // Whether `client` still runs the same known lock screen and is still connected.
    bool stillConnected(const LockScreenClient& client) const;

  private:
    long compositor_;
    std::shared_ptr<const LockScreenIdentifier> identifier_;
};

}  // namespace ojovela::linux_platform
