#include "unlock/lockstate/SystemProbes.h"

#include <cmath>
#include <limits>

namespace ojovela {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Seconds from the platform; anything that is not a number counts as unknown.
double secondsOr(std::optional<double> value, double fallback) {
    if (!value || std::isnan(*value)) return fallback;
    return *value;
}

}  // namespace

SystemProbes::SystemProbes(SystemStatePort& port, const Clock& clock)
    : port_(port), clock_(clock) {}

bool SystemProbes::isScreenLocked() const {
    return port_.screenLocked().value_or(false);
}

std::optional<bool> SystemProbes::screenLockedState() const {
    return port_.screenLocked();
}

std::optional<LockScreenInfo> SystemProbes::lockScreen() const {
    return port_.lockScreen();
}

std::optional<LockScreenInfo> SystemProbes::untrustedLockScreen() const {
    return port_.untrustedLockScreen();
}

double SystemProbes::hidIdleSeconds() const {
    return secondsOr(port_.hidIdleSeconds(), infinity);
}

bool SystemProbes::isLidClosed() const {
    return port_.lidClosed().value_or(false);
}

bool SystemProbes::isDisplayAsleep() const {
    return port_.displayAsleep();
}

void SystemProbes::declareUserActivity() {
    if (!port_.declareUserActivity()) return;
    const Date now = clock_.now();
    std::lock_guard lock(activityMutex_);
    lastUserActivityDeclared_ = now;
}

Date SystemProbes::lastUserActivityDeclared() const {
    std::lock_guard lock(activityMutex_);
    return lastUserActivityDeclared_;
}

void SystemProbes::lockScreenNow() {
    port_.lockScreenNow();
}

double SystemProbes::secondsSinceLastEvent(EventSourceState state, InputEventType type) const {
    return secondsOr(port_.secondsSinceLastEvent(state, type), infinity);
}

double SystemProbes::secondsSinceAnyInput(EventSourceState state) const {
    return secondsOr(port_.secondsSinceAnyInput(state), infinity);
}

std::uint32_t SystemProbes::sessionKeyDownCounter() const {
    return port_.sessionKeyDownCounter();
}

}  // namespace ojovela
