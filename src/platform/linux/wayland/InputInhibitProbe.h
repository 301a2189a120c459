#pragma once

#include <optional>
#include <string>

namespace ojovela::linux_platform {

// Whether another client holds the compositor's input inhibitor (wlroots' input-inhibitor
// protocol: while one client holds it, every key goes to that client and the compositor
// refuses a second one with a protocol error). Asked on a connection of its own, which the
// refusal ends. When nobody holds it, the probe holds it for one round trip and gives it back:
// never asked on a timer while no lock screen runs, so that a lock screen starting at that
// moment is not refused. None when the compositor offers no inhibitor or cannot be reached.
std::optional<bool> inputInhibitedByAnother(const std::string& display);

}  // namespace ojovela::linux_platform
