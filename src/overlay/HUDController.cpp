#include "overlay/HUDController.h"

namespace ojovela {

HUDController::HUDController(MainQueue& main, OverlayPlatform& platform,
                             LockScreenOverlay& lockScreen)
    : main_(main), platform_(platform), lockScreen_(lockScreen) {}

void HUDController::show(bool onLockScreen) {
    if (panel_) {
        panel_->hide();
        panel_.reset();
    }
    if (platform_.isApplicationRunning(companionBundle)) return;

    const auto measured = NotchGeometry::measure(platform_.screens());
    geometry_ = measured.geometry;
    const Size size = geometry_.panelSize();
    // Reset before the view exists, so that it starts tucked into the notch and grows out.
    model_.state = GlyphState::scanning;
    model_.label = std::string();
    model_.failed = false;
    model_.expanded = false;
    auto panel = platform_.makePanel(size, model_, geometry_);
    if (!panel) return;

    if (measured.screen) {
        const Rect& frame = measured.screen->frame;
        panel->setOrigin(frame.midX() - size.width / 2, frame.maxY() - geometry_.notch.height);
    }
    panel->show();
    if (onLockScreen) lockScreen_.attach(*panel);
    panel_ = std::move(panel);
    main_.post(weakFactory_.bind([](HUDController& hud) { hud.model_.expanded = true; }));
}

void HUDController::hideAfter(double delay) {
    std::shared_ptr<OverlayPanel> captured = panel_;
    main_.after(delay, weakFactory_.bind([captured](HUDController& hud) {
        if (hud.panel_ != captured) return;
        hud.model_.expanded = false;
        hud.main_.after(0.4, hud.weakFactory_.bind([captured](HUDController& later) {
            if (captured) captured->hide();
            if (later.panel_ == captured) later.panel_.reset();
        }));
    }));
}

}  // namespace ojovela
