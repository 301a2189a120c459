#pragma once

#include <memory>

#include "base/Dispatch.h"
#include "base/WeakPtr.h"
#include "overlay/HUDModel.h"
#include "overlay/LockScreenOverlay.h"
#include "overlay/OverlayPlatform.h"

namespace ojovela {

// Creates, places, shows and hides the overlay panel that grows out of the camera notch.
// Main thread only.
class HUDController {
  public:
    // The companion lock-screen app; no overlay is shown while it runs.
    static constexpr const char* companionBundle = "brasquel.lumbrel";

    HUDController(MainQueue& main, OverlayPlatform& platform, LockScreenOverlay& lockScreen);

    HUDModel& model() { return model_; }
    const std::shared_ptr<OverlayPanel>& panel() const { return panel_; }
    const NotchGeometry& geometry() const { return geometry_; }

    // Replaces any shown panel with a fresh one and resets the model; the overlay expands on
    // the next turn of the main queue.
    void show(bool onLockScreen);
    // Closes the panel shown now after `delay` seconds, unless a newer `show` replaced it.
    void hideAfter(double delay);

  private:
    MainQueue& main_;
    OverlayPlatform& platform_;
    LockScreenOverlay& lockScreen_;
    HUDModel model_;
    NotchGeometry geometry_{NotchGeometry::fallback, false};
    std::shared_ptr<OverlayPanel> panel_;
    WeakPtrFactory<HUDController> weakFactory_{this};
};

}  // namespace ojovela
