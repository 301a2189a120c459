#include "platform/linux/session/x11/X11LockWatch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/session/WatchedLockSource.h"
#include "platform/linux/session/x11/XlibSupport.h"

namespace ojovela::linux_platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// No window covers the screen with the keyboard held: our own observation, so it counts.
LockReading noLockWindow() {
    return {LockAnswer::unlocked, {"", "ventana X11", true}};
}

}  // namespace

struct X11LockWatch::Impl {
    Impl(MainQueue& main, Options o)
        : options(std::move(o)),
          saver(std::make_shared<WatchedLockSource>(main, "xscreensaver")),
          window(std::make_shared<WatchedLockSource>(main, "ventana X11")) {
        if (options.ownPid < 0) options.ownPid = static_cast<long>(::getpid());
        if (!options.identifier) options.identifier = std::make_shared<LockScreenIdentifier>();
    }
    ~Impl() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(stopFd, &one, sizeof one);
            thread.join();
        }
        if (stopFd >= 0) ::close(stopFd);
    }

    bool start();
    void run();
    void handle(const XEvent& event);
    void readStatus();
    void scanExisting();
    void consider(Window w);
    bool covers(Window w);
    void forget(Window w);
    void runDueChecks();
    std::optional<SteadyClock::time_point> nextCheck() const;
    bool keyboardHeldByOther();
    long windowPid(Window w) { return xlib::windowProcess(display.get(), w, xres); }
    LockScreenInfo identify(Window w, long pid, const char* detectedBy);
    long saverVersionPid();
    void judged();

    struct Candidate {
        SteadyClock::time_point since;
        std::size_t next = 0;
        long pid = 0;
    };

    Options options;
    std::shared_ptr<WatchedLockSource> saver;
    std::shared_ptr<WatchedLockSource> window;
    xlib::DisplayPtr display;
    Window root = 0;
    int rootWidth = 0;
    int rootHeight = 0;
    Atom statusAtom = 0;
    Atom lockAtom = 0;
    Atom pidAtom = 0;
    Atom versionAtom = 0;
    bool xres = false;
    int stopFd = -1;
    std::thread thread;

    std::atomic<unsigned long> overlay{0};

    // Watch thread.
    std::map<Window, Candidate> candidates;
    Window lockWindow = 0;
};

bool X11LockWatch::Impl::start() {
    display = xlib::openDisplay(options.display);
    if (!display) return false;
    Display* d = display.get();
    root = DefaultRootWindow(d);
    rootWidth = DisplayWidth(d, DefaultScreen(d));
    rootHeight = DisplayHeight(d, DefaultScreen(d));
    statusAtom = XInternAtom(d, "_SCREENSAVER_STATUS", False);
    lockAtom = XInternAtom(d, "LOCK", False);
    pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    versionAtom = XInternAtom(d, "_SCREENSAVER_VERSION", False);
    xres = xlib::hasClientIds(d);
    XSelectInput(d, root, SubstructureNotifyMask | StructureNotifyMask | PropertyChangeMask);
    readStatus();
    scanExisting();
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    return stopFd >= 0;
}

void X11LockWatch::Impl::run() {
    Display* d = display.get();
    const int xfd = ConnectionNumber(d);
    for (;;) {
        while (!xlib::lost(d) && XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            handle(event);
        }
        if (xlib::lost(d)) break;
        runDueChecks();
        // Its round trips may have read events into Xlib's queue, where poll cannot see them.
        if (xlib::lost(d)) break;
        if (XEventsQueued(d, QueuedAfterFlush) > 0) continue;
        int timeout = -1;
        if (const auto next = nextCheck()) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(*next - SteadyClock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
        }
        pollfd fds[2] = {{xfd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) return;
        if (fds[0].revents & (POLLERR | POLLHUP)) xlib::serverLost(d);
    }
    // The server went away: nothing is known any more.
    saver->set({});
    window->set({});
}

void X11LockWatch::Impl::handle(const XEvent& event) {
    switch (event.type) {
        case PropertyNotify:
            if (event.xproperty.window == root && event.xproperty.atom == statusAtom) readStatus();
            break;
        case MapNotify:
            if (event.xmap.event == root && event.xmap.override_redirect &&
                xlib::ownedByServer(display.get(), event.xmap.window, xres)) {
                overlay = event.xmap.window;
            }
            if (event.xmap.event == root && event.xmap.override_redirect) {
                consider(event.xmap.window);
                if (!candidates.count(event.xmap.window)) judged();
            }
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == root) {
                rootWidth = event.xconfigure.width;
                rootHeight = event.xconfigure.height;
            } else if (event.xconfigure.event == root) {
                if (event.xconfigure.window == lockWindow && !covers(lockWindow)) {
                    forget(lockWindow);
                } else if (event.xconfigure.override_redirect) {
                    consider(event.xconfigure.window);
                }
            }
            break;
        case UnmapNotify:
            if (event.xunmap.event == root) {
                if (overlay == event.xunmap.window) overlay = 0;
                forget(event.xunmap.window);
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.event == root) {
                if (overlay == event.xdestroywindow.window) overlay = 0;
                forget(event.xdestroywindow.window);
            }
            break;
        default:
            break;
    }
}

void X11LockWatch::Impl::readStatus() {
    const auto status = xlib::longProperty(display.get(), root, statusAtom, XA_INTEGER);
    if (!status || status->empty()) {
        saver->set({});
        return;
    }
    const bool locked = status->front() == lockAtom;
    // Any client may write the property: it counts while xscreensaver's own window is there.
    LockScreenInfo info = identify(0, saverVersionPid(), "xscreensaver");
    info.proven = info.proven && info.name == "xscreensaver";
    saver->set({locked ? LockAnswer::locked : LockAnswer::unlocked, info});
}

// The client of the root's child that carries _SCREENSAVER_VERSION; 0 when none does.
long X11LockWatch::Impl::saverVersionPid() {
    Display* d = display.get();
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    xlib::ErrorTrap trap(d);
    if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return 0;
    long pid = 0;
    for (unsigned int i = 0; i < count && pid == 0; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], versionAtom, 0, 0, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            type != None) {
            pid = windowPid(children[i]);
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return pid;
}

// A lock screen that was up before we started.
void X11LockWatch::Impl::scanExisting() {
    Display* d = display.get();
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    xlib::ErrorTrap trap(d);
    if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) consider(children[i]);
    if (children) XFree(children);
    if (!lockWindow && candidates.empty()) window->set(noLockWindow());
}

// Whether `w` is a viewable override-redirect window that covers the whole screen.
bool X11LockWatch::Impl::covers(Window w) {
    xlib::ErrorTrap trap(display.get());
    XWindowAttributes a;
    if (!XGetWindowAttributes(display.get(), w, &a) || trap.failed()) return false;
    const int border = 2 * a.border_width;
    return a.override_redirect && a.map_state == IsViewable && a.x <= 0 && a.y <= 0 &&
           a.x + a.width + border >= rootWidth && a.y + a.height + border >= rootHeight;
}

void X11LockWatch::Impl::consider(Window w) {
    if (lockWindow || candidates.count(w) || !covers(w)) return;
    const long pid = windowPid(w);
    if (pid == options.ownPid) return;
    candidates[w] = {SteadyClock::now(), 0, pid};
}

void X11LockWatch::Impl::forget(Window w) {
    if (candidates.erase(w) > 0) judged();
    if (w != lockWindow) return;
    lockWindow = 0;
    window->set(noLockWindow());
    scanExisting();  // another locker may still cover the screen
}

std::optional<SteadyClock::time_point> X11LockWatch::Impl::nextCheck() const {
    std::optional<SteadyClock::time_point> next;
    for (const auto& [w, c] : candidates) {
        const auto due = c.since + options.grabChecks[c.next];
        if (!next || due < *next) next = due;
    }
    return next;
}

void X11LockWatch::Impl::runDueChecks() {
    if (candidates.empty()) return;
    const auto now = SteadyClock::now();
    for (auto it = candidates.begin(); it != candidates.end() && !lockWindow;) {
        Candidate& c = it->second;
        if (c.since + options.grabChecks[c.next] > now) {
            ++it;
            continue;
        }
        if (covers(it->first) && keyboardHeldByOther()) {
            lockWindow = it->first;
            // The overlay's windows may have come after it.
            const long pid = c.pid > 0 ? c.pid : windowPid(lockWindow);
            window->set({LockAnswer::locked, identify(lockWindow, pid, "ventana X11")});
            break;
        }
        if (++c.next < options.grabChecks.size() && covers(it->first)) {
            ++it;
        } else {
            it = candidates.erase(it);
        }
    }
    if (lockWindow) candidates.clear();
    if (!candidates.empty()) return;
    if (!lockWindow) window->set(noLockWindow());
    judged();
}

void X11LockWatch::Impl::judged() {
    if (options.judged) options.judged();
}

// Our own grab fails while another client holds the keyboard; when it succeeds it is let go
// at once.
bool X11LockWatch::Impl::keyboardHeldByOther() {
    Display* d = display.get();
    const int result = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) {
        XUngrabKeyboard(d, CurrentTime);
        XFlush(d);
        return false;
    }
    return result == AlreadyGrabbed || result == GrabFrozen;
}

// Named by its program; proven only when that program is a known lock screen. A window whose
// client cannot be found is named by its class and proves nothing.
LockScreenInfo X11LockWatch::Impl::identify(Window w, long pid, const char* detectedBy) {
    if (pid > 0) {
        const auto identity = options.identifier->identify(pid);
        if (identity.lockScreen) return {*identity.lockScreen, detectedBy, true};
        if (!identity.program.empty()) return {identity.program, detectedBy, false};
    }
    std::string name;
    XClassHint hint{nullptr, nullptr};
    xlib::ErrorTrap trap(display.get());
    if (w && XGetClassHint(display.get(), w, &hint)) {
        if (hint.res_name) name = hint.res_name;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return {name, detectedBy, false};
}

std::shared_ptr<X11LockWatch> X11LockWatch::open(MainQueue& main, Options options) {
    auto impl = std::make_unique<Impl>(main, std::move(options));
    if (!impl->start()) return nullptr;
    impl->thread = std::thread([raw = impl.get()] { raw->run(); });
    return std::shared_ptr<X11LockWatch>(new X11LockWatch(std::move(impl)));
}

X11LockWatch::X11LockWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11LockWatch::~X11LockWatch() = default;

std::shared_ptr<LockStateSource> X11LockWatch::xscreensaver() const {
    return impl_->saver;
}
std::shared_ptr<LockStateSource> X11LockWatch::coveringWindow() const {
    return impl_->window;
}
bool X11LockWatch::knowsProcesses() const {
    return impl_->xres;
}
unsigned long X11LockWatch::compositeOverlay() const {
    return impl_->overlay.load();
}

}  // namespace ojovela::linux_platform
