/*
 * Simulates the overlay side of the desktop with panels, a lock-screen overlay and a log that keep
 * what they were told. A panel's window number links the parts: the platform assigns it, `attach`
 * stores it and `lifts` looks it up. Nothing here takes a lock, so calls from several threads need
 * ordering by the caller.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/SystemLog.h"
#include "overlay/HUDModel.h"
#include "overlay/LockScreenOverlay.h"
#include "overlay/OverlayPlatform.h"

namespace ojovela::sim {

// A panel that records what was done to it.
class SimPanel final : public OverlayPanel {
  public:
    SimPanel(std::uint32_t number, Size size, bool expandedAtCreation = false)
        : number_(number), size_(size), expandedAtCreation_(expandedAtCreation) {}

    // Only the corner comes from the caller; the size stays as constructed. Before the first call
    // `frame` is a default `Rect`, without the panel's size.
    void setOrigin(double x, double y) override { origin_ = {x, y, size_.width, size_.height}; }
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    std::uint32_t windowNumber() const override { return number_; }

    Size size() const { return size_; }
    const Rect& frame() const { return origin_; }
    bool visible() const { return visible_; }
    // What the view made with the panel first saw.
    bool expandedAtCreation() const { return expandedAtCreation_; }

  private:
    std::uint32_t number_;
    Size size_;
    bool expandedAtCreation_;
    Rect origin_;
    bool visible_ = false;
};

class SimOverlayPlatform final : public OverlayPlatform {
  public:
    std::vector<ScreenInfo> screens() override { return screens_; }
    bool isApplicationRunning(const std::string& bundleIdentifier) override {
        return running_.contains(bundleIdentifier);
    }
    std::shared_ptr<OverlayPanel> makePanel(Size size, HUDModel& model,
                                            const NotchGeometry&) override {
        // `expanded` is read once, so later changes to the model do not alter what the panel
        // reports. Numbers start at 1 and are not reused.
        auto panel = std::make_shared<SimPanel>(++lastNumber_, size, model.expanded.get());
        // The list shares ownership, so a test can still inspect a panel after the core has
        // dropped it.
        panels_.push_back(panel);
        return panel;
    }

    void setScreens(std::vector<ScreenInfo> screens) { screens_ = std::move(screens); }
    void setRunning(const std::string& bundleIdentifier, bool running) {
        if (running) {
            running_.insert(bundleIdentifier);
        } else {
            running_.erase(bundleIdentifier);
        }
    }
    // Every panel made, oldest first.
    const std::vector<std::shared_ptr<SimPanel>>& panels() const { return panels_; }

  private:
    std::vector<ScreenInfo> screens_;
    std::set<std::string> running_;
    std::vector<std::shared_ptr<SimPanel>> panels_;
    std::uint32_t lastNumber_ = 0;
};

// Records what the core asks of the lock-screen overlay.
class SimLockScreenOverlay final : public LockScreenOverlay {
  public:
    // "attach <window number>" and "release", in order.
    std::vector<std::string> calls;

    void attach(OverlayPanel& panel) override {
        calls.push_back("attach " + std::to_string(panel.windowNumber()));
        // Attaching the same panel twice adds two calls but one entry here, and a single `release`
        // drops every lifted panel.
        lifted_.insert(panel.windowNumber());
    }
    void release() override {
        calls.push_back("release");
        lifted_.clear();
    }

    // Whether the panel numbered `window` is lifted above the lock screen now.
    bool lifts(std::uint32_t window) const { return lifted_.contains(window); }
    bool liftsAny() const { return !lifted_.empty(); }

  private:
    // Numbers instead of pointers, so an entry stays valid when its panel is destroyed.
    std::set<std::uint32_t> lifted_;
};

class RecordingSystemLog final : public SystemLog {
  public:
    std::vector<std::string> lines;
    void write(std::string_view message) override { lines.emplace_back(message); }
};

}  // namespace ojovela::sim
