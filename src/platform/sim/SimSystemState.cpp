/*
 * Answers questions about the session, input and display from values that the setters store, all
 * under one mutex. An input age is kept either as fixed seconds or as a date, and a date becomes
 * seconds only when a query compares it with the followed clock. Such queries read the time before
 * they lock, because `now` takes the same non-recursive mutex. Some calls are also counted, so a
 * test can check how often they were made.
 */
#include "platform/sim/SimSystemState.h"

namespace ojovela::sim {

std::optional<bool> SimSystemState::screenLocked() noexcept {
    std::function<void(int)> hook;
    int queries;
    {
        std::lock_guard lock(mutex_);
        hook = lockedQueryHook_;
        // The hook gets the count before this query, so the first one passes 0 while
        // `screenLockedQueries` already gives 1.
        queries = screenLockedQueries_++;
    }
    // Outside the lock: the hook usually changes the answer.
    if (hook) hook(queries);
    // Read only after the hook has run: if the hook calls `setScreenLocked(false)` when passed 2,
    // that third query itself already answers false.
    std::lock_guard lock(mutex_);
    return screenLocked_;
}

std::optional<LockScreenInfo> SimSystemState::lockScreen() noexcept {
    std::lock_guard lock(mutex_);
    return lockScreen_;
}

std::optional<LockScreenInfo> SimSystemState::untrustedLockScreen() noexcept {
    std::lock_guard lock(mutex_);
    return untrusted_;
}

void SimSystemState::setUntrustedLockScreen(std::optional<LockScreenInfo> info) {
    std::lock_guard lock(mutex_);
    untrusted_ = std::move(info);
}

std::vector<std::string> SimSystemState::userAddedLockScreens() {
    std::lock_guard lock(mutex_);
    return userAdded_;
}

void SimSystemState::setUserAddedLockScreens(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    userAdded_ = std::move(paths);
}

void SimSystemState::setLockScreen(std::optional<LockScreenInfo> info) {
    std::lock_guard lock(mutex_);
    lockScreen_ = std::move(info);
}

Date SimSystemState::now() const {
    const Clock* clock;
    {
        std::lock_guard lock(mutex_);
        // Only the pointer is copied under the mutex, so no clock code runs while it is held.
        // Without a followed clock, dated ages are measured against a default `Date`.
        clock = clock_;
    }
    return clock ? clock->now() : Date();
}

std::optional<double> SimSystemState::hidIdleSeconds() noexcept {
    const Date current = now();
    std::lock_guard lock(mutex_);
    if (!hidIdle_) return std::nullopt;
    // Input dated 100 and read at 130 gives 30, while a fixed age of 5 stays 5 however far the
    // clock moves.
    return hidIdle_->at(current);
}

std::optional<bool> SimSystemState::lidClosed() noexcept {
    std::lock_guard lock(mutex_);
    return lidClosed_;
}

bool SimSystemState::displayAsleep() noexcept {
    std::lock_guard lock(mutex_);
    return displayAsleep_;
}

bool SimSystemState::declareUserActivity() noexcept {
    std::lock_guard lock(mutex_);
    // Refused declarations are counted too.
    ++declarations_;
    return declarationAccepted_;
}

void SimSystemState::lockScreenNow() noexcept {
    std::lock_guard lock(mutex_);
    ++lockRequests_;
    // Takes effect at once, even if the state was unknown before. The lock screen reported by
    // `lockScreen` is left as it is.
    screenLocked_ = true;
}

std::optional<double> SimSystemState::secondsSinceLastEvent(EventSourceState state,
                                                            InputEventType type) noexcept {
    const Date current = now();
    std::lock_guard lock(mutex_);
    // Each pair of source and type has its own age; nullopt means none was set, which differs from
    // an age of 0.
    const auto found = sinceEvent_.find({state, type});
    if (found == sinceEvent_.end()) return std::nullopt;
    return found->second.at(current);
}

std::optional<double> SimSystemState::secondsSinceAnyInput(EventSourceState state) noexcept {
    const Date current = now();
    std::lock_guard lock(mutex_);
    // Not derived from the ages per event type: after `setLastEventAt` alone, this still answers
    // nullopt, so a test sets both where both matter.
    const auto found = sinceAnyInput_.find(state);
    if (found == sinceAnyInput_.end()) return std::nullopt;
    return found->second.at(current);
}

std::uint32_t SimSystemState::sessionKeyDownCounter() noexcept {
    std::lock_guard lock(mutex_);
    // Moves only through its setter; dating a key event does not advance it.
    return keyDownCounter_;
}

void SimSystemState::setScreenLocked(std::optional<bool> locked) {
    std::lock_guard lock(mutex_);
    screenLocked_ = locked;
}

void SimSystemState::setHidIdleSeconds(std::optional<double> seconds) {
    std::lock_guard lock(mutex_);
    if (seconds) {
        // The empty date marks the age as fixed, and assigning the whole `Age` discards a date set
        // earlier.
        hidIdle_ = Age{*seconds, std::nullopt};
    } else {
        hidIdle_.reset();
    }
}

void SimSystemState::setLidClosed(std::optional<bool> closed) {
    std::lock_guard lock(mutex_);
    lidClosed_ = closed;
}

void SimSystemState::setDisplayAsleep(bool asleep) {
    std::lock_guard lock(mutex_);
    displayAsleep_ = asleep;
}

void SimSystemState::setDeclarationAccepted(bool accepted) {
    std::lock_guard lock(mutex_);
    declarationAccepted_ = accepted;
}

void SimSystemState::setSecondsSinceLastEvent(EventSourceState state, InputEventType type,
                                              std::optional<double> seconds) {
    std::lock_guard lock(mutex_);
    if (seconds) {
        sinceEvent_[{state, type}] = Age{*seconds, std::nullopt};
    } else {
        // Erasing brings back the nullopt answer, and does nothing if the pair was not set.
        sinceEvent_.erase({state, type});
    }
}

void SimSystemState::setSecondsSinceAnyInput(EventSourceState state,
                                             std::optional<double> seconds) {
    std::lock_guard lock(mutex_);
    if (seconds) {
        sinceAnyInput_[state] = Age{*seconds, std::nullopt};
    } else {
        sinceAnyInput_.erase(state);
    }
}

void SimSystemState::setSessionKeyDownCounter(std::uint32_t value) {
    std::lock_guard lock(mutex_);
    keyDownCounter_ = value;
}

void SimSystemState::followClock(const Clock& clock) {
    std::lock_guard lock(mutex_);
    // Only the address is kept, so the clock must outlive the queries that read it. Stored dates
    // stay unchanged when another clock is followed, but their ages are then counted on the new
    // one.
    clock_ = &clock;
}

void SimSystemState::setLastEventAt(EventSourceState state, InputEventType type, Date when) {
    std::lock_guard lock(mutex_);
    // The 0 is not read while a date is present, since `Age::at` prefers the date.
    sinceEvent_[{state, type}] = Age{0, when};
}

void SimSystemState::setLastInputAt(EventSourceState state, Date when) {
    std::lock_guard lock(mutex_);
    sinceAnyInput_[state] = Age{0, when};
}

void SimSystemState::setHidLastInputAt(Date when) {
    std::lock_guard lock(mutex_);
    hidIdle_ = Age{0, when};
}

void SimSystemState::onScreenLockedQuery(std::function<void(int)> hook) {
    std::lock_guard lock(mutex_);
    // An empty function turns the hook off. `screenLocked` calls a copy, so a running hook may
    // replace or clear itself here.
    lockedQueryHook_ = std::move(hook);
}

int SimSystemState::declarations() const {
    std::lock_guard lock(mutex_);
    return declarations_;
}

int SimSystemState::lockRequests() const {
    std::lock_guard lock(mutex_);
    return lockRequests_;
}

int SimSystemState::screenLockedQueries() const {
    std::lock_guard lock(mutex_);
    return screenLockedQueries_;
}

}  // namespace ojovela::sim
