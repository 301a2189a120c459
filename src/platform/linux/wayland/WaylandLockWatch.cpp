#include "platform/linux/wayland/WaylandLockWatch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/session/WatchedLockSource.h"
#include "platform/linux/wayland/InputInhibitProbe.h"
#include "platform/linux/wayland/WaylandConnection.h"

namespace ojovela::linux_platform {

using Clock = std::chrono::steady_clock;

struct WaylandLockWatch::Impl {
    Options options;
    WaylandClients clients;
    std::shared_ptr<WatchedLockSource> source;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;                      // guarded by mutex
    std::optional<LockScreenClient> confirmed;  // guarded by mutex
    std::thread thread;

    // The watcher thread's own.
    std::optional<LockScreenClient> pending;
    Clock::time_point pendingSince;
    Clock::time_point lastProbe;

    Impl(MainQueue& main, Options o, long compositor)
        : options(std::move(o)),
          clients(compositor, options.identifier),
          source(std::make_shared<WatchedLockSource>(main, label)) {}

    std::optional<LockScreenClient> holder() const {
        std::lock_guard lock(mutex);
        return confirmed;
    }
    void setHolder(std::optional<LockScreenClient> client) {
        std::lock_guard lock(mutex);
        confirmed = std::move(client);
    }

    void tick() {
        if (const auto held = holder()) {
            if (clients.stillConnected(*held)) return;
            setHolder(std::nullopt);
        }
        const auto candidate = clients.lockScreen();
        if (!candidate) {
            pending.reset();
            source->set({LockAnswer::unlocked, {"", label, true}});
            return;
        }
        const auto now = Clock::now();
        if (pending != candidate) {
            pending = candidate;
            pendingSince = now;
            lastProbe = {};
        }
        if (now - pendingSince < options.settle || now - lastProbe < options.retry) return;
        lastProbe = now;
        if (inputInhibitedByAnother(options.display) != true) return;
        setHolder(candidate);
        source->set({LockAnswer::locked, {candidate->name, label, true}});
    }

    void run() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            lock.unlock();
            tick();
            lock.lock();
            wake.wait_for(lock, options.interval, [this] { return stopping; });
        }
    }
};

std::shared_ptr<WaylandLockWatch> WaylandLockWatch::open(MainQueue& main, Options options) {
    const auto connection = WaylandConnection::open(options.display);
    if (!connection || !connection->offers("zwlr_input_inhibit_manager_v1")) return nullptr;
    if (!options.identifier) options.identifier = std::make_shared<LockScreenIdentifier>();
    auto impl = std::make_unique<Impl>(main, std::move(options), connection->compositorPid());
    Impl* raw = impl.get();
    raw->thread = std::thread([raw] { raw->run(); });
    return std::shared_ptr<WaylandLockWatch>(new WaylandLockWatch(std::move(impl)));
}

WaylandLockWatch::WaylandLockWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandLockWatch::~WaylandLockWatch() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->thread.join();
}

std::shared_ptr<LockStateSource> WaylandLockWatch::source() const {
    return impl_->source;
}

bool WaylandLockWatch::stillHolds(const std::string& name) const {
    const auto held = impl_->holder();
    if (!held || held->name != name || !impl_->clients.stillConnected(*held)) return false;
    return inputHeld() == true;
}

std::optional<bool> WaylandLockWatch::inputHeld() const {
    return inputInhibitedByAnother(impl_->options.display);
}

}  // namespace ojovela::linux_platform
