#include "platform/linux/session/LinuxSessionEvents.h"

namespace ojovela::linux_platform {

LinuxSessionEvents::LinuxSessionEvents(std::shared_ptr<X11Session> x11,
                                       std::shared_ptr<DBusSession> bus,
                                       std::shared_ptr<LockStateCombiner> lock)
    : x11_(std::move(x11)), bus_(std::move(bus)), lock_(std::move(lock)) {
    const auto lockChanged = [this](bool locked) {
        events_.emit(locked ? SessionEvent::screenLocked : SessionEvent::screenUnlocked);
    };
    if (lock_) sources_.push_back(lock_->observe(lockChanged));
    if (bus_) {
        sleeping_ = bus_->systemSleeping();
        if (!lock_) sources_.push_back(bus_->observeLock(lockChanged));
        sources_.push_back(bus_->observeSleep([this](bool sleeping) {
            const bool before = blanked_ || sleeping_;
            sleeping_ = sleeping;
            if (before != (blanked_ || sleeping_)) displayChanged();
        }));
    }
    if (x11_) {
        blanked_ = x11_->displayAsleep();
        sources_.push_back(x11_->observeDisplay([this](bool asleep) {
            const bool before = blanked_ || sleeping_;
            blanked_ = asleep;
            if (before != (blanked_ || sleeping_)) displayChanged();
        }));
    }
}

void LinuxSessionEvents::displayChanged() {
    events_.emit(blanked_ || sleeping_ ? SessionEvent::displayDidSleep
                                       : SessionEvent::displayDidWake);
}

Connection LinuxSessionEvents::observe(std::function<void(SessionEvent)> handler) {
    return events_.connect(std::move(handler));
}

}  // namespace ojovela::linux_platform
