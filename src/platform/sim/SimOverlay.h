#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "overlay/HUDModel.h"
#include "overlay/LockScreenSpace.h"
#include "overlay/OverlayPlatform.h"

namespace ojovela::sim {

// A panel that records what was done to it.
class SimPanel final : public OverlayPanel {
  public:
    SimPanel(std::uint32_t number, Size size, bool expandedAtCreation = false)
        : number_(number), size_(size), expandedAtCreation_(expandedAtCreation) {}

    void setOrigin(double x, double y) override { origin_ = {x, y, size_.width, size_.height}; }
    void orderFrontRegardless() override { visible_ = true; }
    void orderOut() override { visible_ = false; }
    void setCanBecomeVisibleWithoutLogin(bool value) override { visibleWithoutLogin_ = value; }
    std::uint32_t windowNumber() const override { return number_; }

    Size size() const { return size_; }
    const Rect& frame() const { return origin_; }
    bool visible() const { return visible_; }
    bool visibleWithoutLogin() const { return visibleWithoutLogin_; }
    // What the view made with the panel first saw.
    bool expandedAtCreation() const { return expandedAtCreation_; }

  private:
    std::uint32_t number_;
    Size size_;
    bool expandedAtCreation_;
    Rect origin_;
    bool visible_ = false;
    bool visibleWithoutLogin_ = false;
};

class SimOverlayPlatform final : public OverlayPlatform {
  public:
    std::vector<ScreenInfo> screens() override { return screens_; }
    bool isApplicationRunning(const std::string& bundleIdentifier) override {
        return running_.contains(bundleIdentifier);
    }
    std::shared_ptr<OverlayPanel> makePanel(Size size, HUDModel& model,
                                            const NotchGeometry&) override {
        auto panel = std::make_shared<SimPanel>(++lastNumber_, size, model.expanded.get());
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

// A window server whose space calls can each be present or missing; it records every call.
class SimWindowSpaceServer final : public WindowSpaceServer {
  public:
    bool create = true, add = true, hide = true, destroy = true;
    std::uint64_t nextSpace = 7;
    std::vector<std::string> calls;

    bool canCreateSpaces() override { return create; }
    bool canAddWindows() override { return add; }
    bool canHideSpaces() override { return hide; }
    bool canDestroySpaces() override { return destroy; }
    std::uint32_t mainConnection() override { return 42; }
    std::uint64_t createSpace(std::uint32_t connection) override {
        calls.push_back("create " + std::to_string(connection));
        return nextSpace;
    }
    void setAbsoluteLevel(std::uint32_t, std::uint64_t space, int level) override {
        calls.push_back("level " + std::to_string(space) + " " + std::to_string(level));
    }
    void showSpaces(std::uint32_t, const std::vector<std::uint64_t>& spaces) override {
        calls.push_back("show " + std::to_string(spaces.at(0)));
    }
    void addWindows(std::uint32_t, std::uint64_t space,
                    const std::vector<std::uint32_t>& windows) override {
        calls.push_back("add " + std::to_string(windows.at(0)) + " to " + std::to_string(space));
    }
    void hideSpaces(std::uint32_t, const std::vector<std::uint64_t>& spaces) override {
        calls.push_back("hide " + std::to_string(spaces.at(0)));
    }
    void destroySpace(std::uint32_t, std::uint64_t space) override {
        calls.push_back("destroy " + std::to_string(space));
    }
};

class RecordingSystemLog final : public SystemLog {
  public:
    std::vector<std::string> lines;
    void write(std::string_view message) override { lines.emplace_back(message); }
};

}  // namespace ojovela::sim
