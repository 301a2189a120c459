#pragma once

#include <memory>
#include <vector>

#include "platform/linux/session/dbus/DBusSession.h"
#include "platform/linux/session/x11/X11Session.h"
#include "unlock/lockstate/LockStateCombiner.h"
#include "unlock/lockstate/SessionEventsPort.h"

namespace ojovela::linux_platform {

// Lock and unlock from every lock source of the session combined (else from the bus); the display
// going to sleep and waking from the X server (screen saver, DPMS) and from logind (system sleep
// and resume), merged so that each change of "the display sleeps" is reported once. Main thread
// only.
class LinuxSessionEvents final : public SessionEventsPort {
  public:
    // Any of them may be null.
    LinuxSessionEvents(std::shared_ptr<X11Session> x11, std::shared_ptr<DBusSession> bus,
                       std::shared_ptr<LockStateCombiner> lock = nullptr);

    Connection observe(std::function<void(SessionEvent)> handler) override;

  private:
    void displayChanged();

    std::shared_ptr<X11Session> x11_;
    std::shared_ptr<DBusSession> bus_;
    std::shared_ptr<LockStateCombiner> lock_;
    Signal<SessionEvent> events_;
    bool blanked_ = false;
    bool sleeping_ = false;
    std::vector<Connection> sources_;
};

}  // namespace ojovela::linux_platform
