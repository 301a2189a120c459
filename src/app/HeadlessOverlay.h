#pragma once

#include <memory>
#include <string>
#include <vector>

#include "overlay/OverlayPlatform.h"

namespace ojovela::app {

// An overlay with nowhere to show: the scan goes on without it.
class HeadlessOverlay final : public OverlayPlatform {
  public:
    std::vector<ScreenInfo> screens() override { return {}; }
    bool isApplicationRunning(const std::string&) override { return false; }
    std::shared_ptr<OverlayPanel> makePanel(Size, HUDModel&, const NotchGeometry&) override {
        return nullptr;
    }
};

}  // namespace ojovela::app
