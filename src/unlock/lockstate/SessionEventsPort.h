#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/Signal.h"

namespace ojovela {

// What happens to the login session as a whole.
enum class SessionEvent {
    screenLocked,
    screenUnlocked,
    displayDidSleep,
    displayDidWake,
};

// The session's lock and display notifications. An adapter that learns of a change only by
// asking still delivers each change once, in the order it happened.
class SessionEventsPort {
  public:
    virtual ~SessionEventsPort() = default;
    // Calls `handler` on the main queue for every event until the connection is destroyed.
    [[nodiscard]] virtual Connection observe(std::function<void(SessionEvent)> handler) = 0;
};

// Inbound control notifications sent by other programs of the user ("brasquel.ojovela.guide",
// "brasquel.ojovela.simulate", "brasquel.ojovela.demo"), each with an optional text.
class ControlNotificationPort {
  public:
    virtual ~ControlNotificationPort() = default;
    // Calls `handler` on the main queue each time the notification `name` arrives, until the
    // connection is destroyed.
    [[nodiscard]] virtual Connection observe(
        std::string name, std::function<void(const std::optional<std::string>& text)> handler) = 0;
};

}  // namespace ojovela
