#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "unlock/input/DesktopPort.h"
#include "unlock/input/InputTapPort.h"
#include "unlock/input/TrackpadPort.h"

namespace ojovela::sim {

// Event taps the test feeds by hand. `deliver` calls the tap's handler at once, so call it
// where the main queue would (the test's thread, outside other tasks).
class SimInputTaps final : public InputTapPort {
  public:
    std::unique_ptr<InputTap> createTap(TapLocation location, Handler handler) noexcept override;

    // Taps at `location` cannot be created from now on.
    void refuse(TapLocation location) { refused_.insert(location); }
    // Delivers `event` to every live, enabled tap at `location`; returns how many received it.
    int deliver(TapLocation location, const TapEvent& event);
    // Switches a live tap off, as the system does with a slow tap.
    void disable(TapLocation location);

    bool isEnabled(TapLocation location) const;
    int liveTaps() const;
    int enableCalls() const { return enableCalls_; }

  private:
    class Tap;
    struct Record {
        Handler handler;
        bool enabled = true;
    };
    std::set<TapLocation> refused_;
    std::map<int, std::pair<TapLocation, Record>> taps_;
    int nextId_ = 0;
    int enableCalls_ = 0;
};

// Trackpad frames the test feeds by hand, on whichever thread calls `frame`.
class SimTrackpad final : public TrackpadPort {
  public:
    StartResult start(FrameHandler onFrame) noexcept override;
    void stop() noexcept override;

    void setStartResult(StartResult result) { result_ = result; }
    // Delivers one frame while started and listening; returns whether it was delivered.
    bool frame(std::span<const TouchContact> contacts, double time);
    bool frame(std::initializer_list<TouchContact> contacts, double time) {
        return frame(std::span<const TouchContact>(contacts.begin(), contacts.size()), time);
    }

    int starts() const { return starts_; }
    int stops() const { return stops_; }

  private:
    StartResult result_{StartResult::Status::listening, 1};
    std::mutex mutex_;  // held while a frame is delivered, so `stop` waits for it
    FrameHandler handler_;
    int starts_ = 0;
    int stops_ = 0;
};

// A scripted desktop: pointer, windows front to back, screen area and running applications.
class SimDesktop final : public DesktopPort {
  public:
    std::optional<Point> pointerLocation() noexcept override { return pointer; }
    std::optional<std::vector<WindowInfo>> onScreenWindows() noexcept override {
        ++windowListReads;
        return windows;
    }
    std::optional<double> mainScreenArea() noexcept override { return screenArea; }
    std::optional<RunningApplication> runningApplication(std::int32_t pid) noexcept override {
        const auto found = applications.find(pid);
        if (found == applications.end()) return std::nullopt;
        return found->second;
    }

    std::optional<Point> pointer;
    std::optional<std::vector<WindowInfo>> windows;
    std::optional<double> screenArea;
    std::map<std::int32_t, RunningApplication> applications;
    int windowListReads = 0;
};

}  // namespace ojovela::sim
