#include "unlock/SystemProbes.h"

#include <cmath>
#include <limits>

namespace ojovela {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// A port that throws answers like one that cannot tell.
template <class F, class T>
auto ask(F question, T fallback) noexcept {
    try {
        return question();
    } catch (...) {
        return decltype(question())(fallback);
    }
}

// Seconds from the platform; anything that is not a number counts as unknown.
double secondsOr(std::optional<double> value, double fallback) {
    if (!value || std::isnan(*value)) return fallback;
    return *value;
}

}  // namespace

SystemProbes::SystemProbes(SystemStatePort& port, const Clock& clock)
    : port_(port), clock_(clock) {}

bool SystemProbes::isScreenLocked() const {
    return ask([&] { return port_.screenLocked(); }, std::nullopt).value_or(false);
}

double SystemProbes::hidIdleSeconds() const {
    return secondsOr(ask([&] { return port_.hidIdleSeconds(); }, std::nullopt), infinity);
}

bool SystemProbes::isLidClosed() const {
    return ask([&] { return port_.lidClosed(); }, std::nullopt).value_or(false);
}

bool SystemProbes::isDisplayAsleep() const {
    return ask([&] { return port_.displayAsleep(); }, false);
}

void SystemProbes::declareUserActivity() {
    if (!ask([&] { return port_.declareUserActivity(); }, false)) return;
    const Date now = clock_.now();
    std::lock_guard lock(activityMutex_);
    lastUserActivityDeclared_ = now;
}

Date SystemProbes::lastUserActivityDeclared() const {
    std::lock_guard lock(activityMutex_);
    return lastUserActivityDeclared_;
}

void SystemProbes::lockScreenNow() {
    ask(
        [&] {
            port_.lockScreenNow();
            return true;
        },
        false);
}

double SystemProbes::secondsSinceLastEvent(EventSourceState state, InputEventType type) const {
    return secondsOr(ask([&] { return port_.secondsSinceLastEvent(state, type); }, std::nullopt),
                     infinity);
}

double SystemProbes::secondsSinceAnyInput(EventSourceState state) const {
    return secondsOr(ask([&] { return port_.secondsSinceAnyInput(state); }, std::nullopt),
                     infinity);
}

std::uint32_t SystemProbes::sessionKeyDownCounter() const {
    return ask([&] { return port_.sessionKeyDownCounter(); }, std::uint32_t{0});
}

}  // namespace ojovela
