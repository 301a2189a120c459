#include "unlock/input/InputMonitor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace ojovela {

namespace {

constexpr std::string_view companionNames[] = {"lumbrel", "tesmo", "tesme"};

// Input that counts as the user touching the machine.
constexpr InputEventType ordinaryInput[] = {
    InputEventType::keyDown,          InputEventType::flagsChanged,   InputEventType::leftMouseDown,
    InputEventType::rightMouseDown,   InputEventType::otherMouseDown, InputEventType::mouseMoved,
    InputEventType::leftMouseDragged, InputEventType::scrollWheel,
};

std::string lowerCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool isMouseDown(InputEventType type) {
    return type == InputEventType::leftMouseDown || type == InputEventType::rightMouseDown ||
           type == InputEventType::otherMouseDown;
}

}  // namespace

bool InputMonitor::isMediaKey(int code) {
    switch (code) {
        case 0:   // sound up
        case 1:   // sound down
        case 2:   // brightness up
        case 3:   // brightness down
        case 7:   // mute
        case 16:  // play
        case 17:  // next
        case 18:  // previous
        case 19:  // fast
        case 20:  // rewind
            return true;
        default:
            return false;
    }
}

bool InputMonitor::isCompanionName(std::string_view lowerCaseName) {
    return std::find(std::begin(companionNames), std::end(companionNames), lowerCaseName) !=
           std::end(companionNames);
}

InputMonitor::InputMonitor(Dispatcher& dispatcher, Log& log, SystemProbes& probes,
                           InputTapPort& taps, TrackpadPort& trackpad, DesktopPort& desktop)
    : dispatcher_(dispatcher),
      log_(log),
      probes_(probes),
      tapPort_(taps),
      trackpad_(trackpad),
      desktop_(desktop) {
    points_.reserve(16);
}

InputMonitor::~InputMonitor() {
    taps_.clear();
    if (trackpadStarted_) trackpad_.stop();
}

void InputMonitor::startEventTaps() {
    const auto create = [&](TapLocation location, const char* name) {
        auto tap = tapPort_.createTap(
            location, [this, location](const TapEvent& event) { handleTapEvent(location, event); });
        if (tap) {
            taps_.push_back(std::move(tap));
        } else {
            log_.log(std::string("entradas: no se pudo escuchar (") + name + ")");
        }
    };
    create(TapLocation::hardware, "sistema");
    create(TapLocation::routing, "sesión");
    log_.log("entradas: " + std::to_string(taps_.size()) + " de 2 escuchas activas");
}

void InputMonitor::handleTapEvent(TapLocation location, const TapEvent& event) {
    if (event.kind != TapEvent::Kind::event) {
        // The system switches off taps it finds slow; every tap goes back on at once.
        for (auto& tap : taps_) tap->setEnabled(true);
        return;
    }
    if (location == TapLocation::hardware) {
        handleHardwareEvent(event);
    } else {
        handleRoutingEvent(event);
    }
}

void InputMonitor::handleHardwareEvent(const TapEvent& event) {
    if (isMouseDown(event.type)) {
        lastClick_ = dispatcher_.now();
        return;
    }
    if (event.type == InputEventType::keyDown) {
        lastKeyDown_ = dispatcher_.now();
        return;
    }
    if (event.type != InputEventType::systemDefined ||
        event.subtype != specialkeys::auxControlButtons) {
        return;
    }
    const std::uint64_t data1 = static_cast<std::uint64_t>(event.data1);
    const int code = static_cast<int>((data1 >> 16) & 0xFFFF);
    const std::uint64_t low = data1 & 0xFFFF;
    if (low < 0x0A00 || low > 0x0AFF) return;  // key up or repeat state other than down
    if (isMediaKey(code)) {
        lastMediaKey_ = dispatcher_.now();
    } else if (loggedSpecialKeys_.insert(code).second) {
        log_.log("tecla especial no incluida: código " + std::to_string(code));
    }
}

void InputMonitor::handleRoutingEvent(const TapEvent& event) {
    if (!isMouseDown(event.type)) return;
    lastClickTarget_ = ClickTarget{dispatcher_.now(), event.targetPid};
}

void InputMonitor::startTrackpad() {
    if (trackpadStarted_) return;
    trackpadStarted_ = true;
    hooks_ = std::make_shared<const Hooks>(Hooks{onTap, onThreeFingerSwipeUp});
    const TrackpadPort::StartResult result =
        trackpad_.start([this](std::span<const TouchContact> contacts, double time) {
            handleFrame(contacts, time);
        });
    switch (result.status) {
        case TrackpadPort::StartResult::Status::unavailable:
            log_.log("trackpad: no disponible");
            break;
        case TrackpadPort::StartResult::Status::noDeviceList:
            break;
        case TrackpadPort::StartResult::Status::listening:
            log_.log("trackpad: " + std::to_string(result.devices) + " dispositivo(s) escuchados");
            break;
    }
}

void InputMonitor::handleFrame(std::span<const TouchContact> contacts, double time) {
    points_.clear();
    for (const TouchContact& contact : contacts) {
        if (contact.state == 3 || contact.state == 4) points_.push_back({contact.x, contact.y});
    }
    if (!points_.empty()) {
        lastTouch_.store(dispatcher_.now().secondsSinceEpoch(), std::memory_order_relaxed);
    }
    const bool tapped = tapRecognizer_.frame(points_, time);
    const bool swiped = swipeRecognizer_.frame(points_, time);
    if (tapped && hooks_->onTap) {
        dispatcher_.main().post([hooks = hooks_] { hooks->onTap(); });
    }
    if (swiped && hooks_->onThreeFingerSwipeUp) {
        dispatcher_.main().post([hooks = hooks_] { hooks->onThreeFingerSwipeUp(); });
    }
}

double InputMonitor::secondsSinceLastInput() const {
    double smallest = std::numeric_limits<double>::infinity();
    for (InputEventType type : ordinaryInput) {
        smallest =
            std::min({smallest, probes_.secondsSinceLastEvent(EventSourceState::hidSystem, type),
                      probes_.secondsSinceLastEvent(EventSourceState::combinedSession, type)});
    }
    return smallest;
}

bool InputMonitor::lastActivityWasMediaKey(double idleSeconds) const {
    if (!lastMediaKey_) return false;
    const Date mark = dispatcher_.now() - idleSeconds;
    if (lastClick_ && std::fabs(mark - *lastClick_) < 0.5) return false;
    if (std::fabs(mark - *lastMediaKey_) < 0.35) {
        return secondsSinceLastInput() > idleSeconds + 0.35;
    }
    return false;
}

bool InputMonitor::clickHitsLumbrelWindow() {
    const std::optional<Point> pointer = desktop_.pointerLocation();
    if (!pointer) return false;
    const std::optional<std::vector<WindowInfo>> windows = desktop_.onScreenWindows();
    if (!windows) return false;
    const double screenArea =
        desktop_.mainScreenArea().value_or(std::numeric_limits<double>::infinity());
    for (const WindowInfo& window : *windows) {
        if (isCompanionName(lowerCased(window.ownerName)) &&
            window.bounds.area() < 0.6 * screenArea && window.bounds.contains(*pointer)) {
            return true;
        }
    }
    return false;
}

bool InputMonitor::clickTargetIsLumbrel(Date time) {
    if (!lastClickTarget_ || std::fabs(lastClickTarget_->time - time) >= 0.5) return false;
    const std::optional<RunningApplication> app =
        desktop_.runningApplication(lastClickTarget_->pid);
    if (!app) return false;
    const std::string bundle = lowerCased(app->bundleIdentifier);
    if (bundle.find("lumbrel") != std::string::npos || bundle.find("tesmo") != std::string::npos) {
        return true;
    }
    return isCompanionName(lowerCased(app->localizedName));
}

std::optional<Point> InputMonitor::pointerLocation() {
    return desktop_.pointerLocation();
}

}  // namespace ojovela
