/*
 * Turns bursts of inotify events in one directory into single callbacks. The constructor opens the
 * descriptors and starts the thread only if the watch succeeds; `run` then polls, lets `drain`
 * pick out the events that matter, and calls back once the burst's due time passes. An eventfd
 * written by the destructor ends the loop.
 */
#include "platform/linux/face/DeviceNodeWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace ojovela::linux_platform {

namespace {

// Quiet time that ends a burst, and the longest a steady stream of events can delay the call.
constexpr auto kSettle = std::chrono::milliseconds(250);
constexpr auto kLongestDelay = std::chrono::seconds(2);

}  // namespace

DeviceNodeWatcher::DeviceNodeWatcher(const std::filesystem::path& directory,
                                     std::vector<std::string> prefixes,
                                     std::function<void()> changed)
    : prefixes_(std::move(prefixes)), changed_(std::move(changed)) {
    // Non-blocking, because `drain` reads until the queue is empty and would otherwise hang there.
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ < 0 || wake_ < 0) {
        error_ = std::strerror(errno);
        return;
    }
    constexpr std::uint32_t mask =
        IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR;
    if (inotify_add_watch(inotify_, directory.c_str(), mask) < 0) {
        error_ = directory.string() + ": " + std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { run(); });
}

DeviceNodeWatcher::~DeviceNodeWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // `run` never reads this counter, so the wake-up stays visible even if it is written while
        // `changed_` is running. The join waits for that call, so the watcher must not be
        // destroyed from inside it.
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
}

void DeviceNodeWatcher::run() {
    using Clock = std::chrono::steady_clock;
    // Times of the first and latest relevant events of the pending burst; both are set or both are
    // empty.
    std::optional<Clock::time_point> first, last;
    for (;;) {
        int timeout = -1;
        if (first) {
            // With relevant events every 100 ms from 0, the one at 1900 would move the due time to
            // 2150, but the limit holds it at 2000. A lone event at 0 is due at 250.
            const auto due = std::min(*last + kSettle, *first + kLongestDelay);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
            // Clamped because a negative timeout would make `poll` wait without limit.
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) return;
        // Stopping comes before any pending burst, which is dropped without a call.
        if (fds[1].revents & POLLIN) return;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            if (drain()) {
                last = Clock::now();
                if (!first) first = last;
            }
            // Irrelevant events leave `last` alone, so they do not push the due time back.
            continue;
        }
        if (ready == 0 && first) {
            // Cleared before the call; events arriving during it wait in the inotify queue and
            // start a new burst.
            first.reset();
            last.reset();
            changed_();
        }
    }
}

bool DeviceNodeWatcher::drain() {
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    for (;;) {
        const auto length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0) return relevant;
        for (const char* p = buffer; p < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->mask & IN_Q_OVERFLOW) relevant = true;  // lost events: look anyway
            // Events without a name, such as those on the directory itself, have a length of 0.
            if (event->len > 0) {
                const std::string_view name(event->name);
                relevant = relevant || std::any_of(prefixes_.begin(), prefixes_.end(),
                                                   [&](const std::string& prefix) {
                                                       return name.rfind(prefix, 0) == 0;
                                                   });
            }
            // `len` counts the name's padding as well, so this lands on the next event's header.
            p += sizeof(inotify_event) + event->len;
        }
    }
}

}  // namespace ojovela::linux_platform
