#include "platform/linux/wayland/WaylandIdle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/idle-client.h>

#include <atomic>
#include <thread>

#include "platform/linux/wayland/WaylandConnection.h"

namespace ojovela::linux_platform {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowTicks() {
    return Clock::now().time_since_epoch().count();
}

}  // namespace

struct WaylandIdle::Impl {
    std::unique_ptr<WaylandConnection> connection;
    wl_seat* seat = nullptr;
    org_kde_kwin_idle* idle = nullptr;
    org_kde_kwin_idle_timeout* timeout = nullptr;
    int stopFd = -1;
    std::thread thread;
    // Clock ticks of the last first input; 0 before any.
    std::atomic<std::int64_t> lastInput{0};

    ~Impl() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            (void)::write(stopFd, &one, sizeof one);
            thread.join();
        }
        if (timeout) org_kde_kwin_idle_timeout_release(timeout);
        if (idle) org_kde_kwin_idle_destroy(idle);
        if (seat) wl_seat_destroy(seat);
        if (stopFd >= 0) ::close(stopFd);
    }

    static void onIdle(void*, org_kde_kwin_idle_timeout*) {}
    static void onResumed(void* data, org_kde_kwin_idle_timeout*) {
        static_cast<Impl*>(data)->lastInput.store(nowTicks());
    }

    void run() {
        wl_display* display = connection->display();
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
            wl_display_flush(display);
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
                wl_display_cancel_read(display);
                return;
            }
            if (fds[0].revents & POLLIN) {
                if (wl_display_read_events(display) < 0) return;
            } else {
                wl_display_cancel_read(display);
                if (fds[0].revents & (POLLERR | POLLHUP)) return;
            }
            if (wl_display_dispatch_pending(display) < 0) return;
        }
    }
};

std::unique_ptr<WaylandIdle> WaylandIdle::open(const std::string& display,
                                               std::chrono::milliseconds quiet) {
    auto impl = std::make_unique<Impl>();
    impl->connection = WaylandConnection::open(display);
    if (!impl->connection) return nullptr;
    impl->seat = static_cast<wl_seat*>(impl->connection->bind(wl_seat_interface, 1));
    impl->idle =
        static_cast<org_kde_kwin_idle*>(impl->connection->bind(org_kde_kwin_idle_interface, 1));
    if (!impl->seat || !impl->idle) return nullptr;
    impl->timeout = org_kde_kwin_idle_get_idle_timeout(impl->idle, impl->seat,
                                                       static_cast<std::uint32_t>(quiet.count()));
    static const org_kde_kwin_idle_timeout_listener listener = {.idle = &Impl::onIdle,
                                                                .resumed = &Impl::onResumed};
    org_kde_kwin_idle_timeout_add_listener(impl->timeout, &listener, impl.get());
    if (!impl->connection->roundtrip()) return nullptr;
    impl->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl->stopFd < 0) return nullptr;
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<WaylandIdle>(new WaylandIdle(std::move(impl)));
}

WaylandIdle::WaylandIdle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandIdle::~WaylandIdle() = default;

std::optional<double> WaylandIdle::secondsSinceInput() const {
    const std::int64_t last = impl_->lastInput.load();
    if (last == 0) return std::nullopt;
    return std::chrono::duration<double>(Clock::duration(nowTicks() - last)).count();
}

}  // namespace ojovela::linux_platform
