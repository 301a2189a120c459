#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "overlay/NotchGeometry.h"

namespace ojovela {

class HUDModel;

// The overlay's window: borderless, non-activating, transparent, shadowless, click-through,
// above ordinary windows and on every space, drawing the overlay view of its model.
class OverlayPanel {
  public:
    virtual ~OverlayPanel() = default;
    virtual void setOrigin(double x, double y) = 0;
    // Shows the panel in front even though the application is not active.
    virtual void show() = 0;
    virtual void hide() = 0;
    // The window system's number for the panel's window.
    virtual std::uint32_t windowNumber() const = 0;
};

class OverlayPlatform {
  public:
    virtual ~OverlayPlatform() = default;
    // Screens in the system's order.
    virtual std::vector<ScreenInfo> screens() = 0;
    virtual bool isApplicationRunning(const std::string& bundleIdentifier) = 0;
    virtual std::shared_ptr<OverlayPanel> makePanel(Size size, HUDModel& model,
                                                    const NotchGeometry& geometry) = 0;
};

}  // namespace ojovela
