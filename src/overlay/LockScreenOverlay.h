#pragma once

#include "overlay/OverlayPlatform.h"

namespace ojovela {

// Lifts the overlay panel above the lock screen, where ordinary windows are hidden. Where it
// cannot, the adapter says so in the system's own log and the panel stays an ordinary window.
// Main thread only.
class LockScreenOverlay {
  public:
    virtual ~LockScreenOverlay() = default;
    // Lifts each panel shown while locked, with those lifted before, until the release.
    virtual void attach(OverlayPanel& panel) = 0;
    // Asked once the session is unlocked: nothing is lifted any more until the next attach.
    virtual void release() = 0;
};

}  // namespace ojovela
