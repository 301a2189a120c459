#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "unlock/input/DesktopPort.h"
#include "unlock/input/Gestures.h"
#include "unlock/input/InputTapPort.h"
#include "unlock/input/TrackpadPort.h"
#include "unlock/lockstate/SystemProbes.h"

namespace ojovela {

// Watches keys, clicks, media keys and trackpad touches at the lowest level available, without
// consuming anything, and keeps the time of each kind. Time stamps are read on the main thread;
// `lastTouch` may be read from any thread.
class InputMonitor {
  public:
    struct ClickTarget {
        Date time;
        std::int32_t pid = 0;
    };

    // Special-key codes of the volume, brightness, mute and music keys.
    static bool isMediaKey(int code);
    // Lower-case names of the companion app and its former names.
    static bool isCompanionName(std::string_view lowerCaseName);

    InputMonitor(Dispatcher& dispatcher, Log& log, SystemProbes& probes, InputTapPort& taps,
                 TrackpadPort& trackpad, DesktopPort& desktop);
    ~InputMonitor();
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    // Creates the hardware and routing taps. Main thread, once.
    void startEventTaps();
    // Listens to every trackpad. Main thread, once, after the gesture hooks are set.
    void startTrackpad();

    // Gesture hooks, called on the main queue. Set before `startTrackpad`; they must hold
    // their owner weakly.
    std::function<void()> onTap;
    std::function<void()> onThreeFingerSwipeUp;

    std::optional<Date> lastKeyDown() const { return lastKeyDown_; }
    std::optional<Date> lastClick() const { return lastClick_; }
    std::optional<Date> lastMediaKey() const { return lastMediaKey_; }
    std::optional<ClickTarget> lastClickTarget() const { return lastClickTarget_; }
    // The distant past until a finger first touches a trackpad.
    Date lastTouch() const { return Date(lastTouch_.load(std::memory_order_relaxed)); }

    // Seconds since the last key, modifier, button, movement, drag or scroll event in either
    // event-source state; +infinity when none is known.
    double secondsSinceLastInput() const;
    // Whether the input the hardware last saw (`idleSeconds` ago) was a media key.
    bool lastActivityWasMediaKey(double idleSeconds) const;
    // Whether the pointer is over a small window of the companion app.
    bool clickHitsLumbrelWindow();
    // Whether the click routed last, near `time`, went to the companion app.
    bool clickTargetIsLumbrel(Date time);
    // The pointer position, for callers that follow the cursor.
    std::optional<Point> pointerLocation();

  private:
    void handleTapEvent(TapLocation location, const TapEvent& event);
    void handleHardwareEvent(const TapEvent& event);
    void handleRoutingEvent(const TapEvent& event);
    void handleFrame(std::span<const TouchContact> contacts, double time);

    Dispatcher& dispatcher_;
    Log& log_;
    SystemProbes& probes_;
    InputTapPort& tapPort_;
    TrackpadPort& trackpad_;
    DesktopPort& desktop_;

    // Main thread.
    std::optional<Date> lastKeyDown_;
    std::optional<Date> lastClick_;
    std::optional<Date> lastMediaKey_;
    std::optional<ClickTarget> lastClickTarget_;
    std::set<int> loggedSpecialKeys_;

    // Written on the trackpad thread, read anywhere.
    std::atomic<double> lastTouch_{Date::distantPast().secondsSinceEpoch()};

    // Trackpad thread only.
    TapRecognizer tapRecognizer_;
    SwipeRecognizer swipeRecognizer_;
    std::vector<TouchPoint> points_;

    struct Hooks {
        std::function<void()> onTap;
        std::function<void()> onThreeFingerSwipeUp;
    };
    std::shared_ptr<const Hooks> hooks_;  // fixed when the trackpad starts
    bool trackpadStarted_ = false;

    // Last, so that they stop delivering before the state above goes away.
    std::vector<std::unique_ptr<InputTap>> taps_;
};

}  // namespace ojovela
