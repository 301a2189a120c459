#include "platform/linux/session/X11LockWatch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/session/WatchedLockSource.h"
#include "platform/linux/session/XlibSupport.h"

namespace ojovela::linux_platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long serverOwned = -2;

// The program's name: the kernel cuts the command name to 15 bytes ("mate-screensave"), so
// the first argument's file name is taken when it agrees with it (a program may rewrite its
// arguments).
std::string commandName(long pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream comm(folder + "/comm");
    std::string name;
    std::getline(comm, name);
    std::ifstream cmdline(folder + "/cmdline");
    std::string first;
    std::getline(cmdline, first, '\0');
    const std::string full = first.substr(first.find_last_of('/') + 1);
    return !name.empty() && full.starts_with(name) ? full : name;
}

}  // namespace

struct X11LockWatch::Impl {
    Impl(MainQueue& main, Options o)
        : options(std::move(o)),
          saver(std::make_shared<WatchedLockSource>(main, "xscreensaver")),
          window(std::make_shared<WatchedLockSource>(main, "ventana X11")) {
        if (options.ownPid < 0) options.ownPid = static_cast<long>(::getpid());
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
    long clientPid(Window w);
    long childrenPid(Window w);
    std::string programName(Window w, long pid);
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
    bool xres = false;
    int stopFd = -1;
    std::thread thread;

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
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    xres = XResQueryExtension(d, &eventBase, &errorBase) && XResQueryVersion(d, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 2));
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
            if (event.xunmap.event == root) forget(event.xunmap.window);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.event == root) forget(event.xdestroywindow.window);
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
    saver->set(
        {locked ? LockAnswer::locked : LockAnswer::unlocked, {"xscreensaver", "xscreensaver"}});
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
    if (!lockWindow && candidates.empty()) window->set({LockAnswer::unlocked, {}});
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
    long pid = clientPid(w);
    if (pid == serverOwned) pid = childrenPid(w);
    if (pid == options.ownPid) return;
    candidates[w] = {SteadyClock::now(), 0, pid};
}

void X11LockWatch::Impl::forget(Window w) {
    if (candidates.erase(w) > 0) judged();
    if (w != lockWindow) return;
    lockWindow = 0;
    window->set({LockAnswer::unlocked, {}});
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
            const long pid = c.pid > 0 ? c.pid : childrenPid(lockWindow);
            window->set({LockAnswer::locked, {programName(lockWindow, pid), "ventana X11"}});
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
    if (!lockWindow) window->set({LockAnswer::unlocked, {}});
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

// The process of the client that created `w`: from the server (X-Resource), else from the
// window's own word (_NET_WM_PID); 0 when unknown; `serverOwned` for the server's own windows.
long X11LockWatch::Impl::clientPid(Window w) {
    Display* d = display.get();
    if (xres) {
        XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        xlib::ErrorTrap trap(d);
        if (XResQueryClientIds(d, 1, &spec, &count, &ids) == Success) {
            long pid = -1;
            bool server = count > 0;
            for (long i = 0; i < count; ++i) {
                server = server && ids[i].spec.client == 0;
                if (pid < 0) pid = XResGetClientPid(&ids[i]);
            }
            XResClientIdsDestroy(count, ids);
            if (server) return serverOwned;
            if (pid > 0) return pid;
        }
    }
    const auto pid = xlib::longProperty(d, w, pidAtom, XA_CARDINAL);
    return pid && !pid->empty() ? static_cast<long>(pid->front()) : 0;
}

// xscreensaver draws and asks for the password through helpers of its own (xscreensaver-gfx,
// xscreensaver-auth; their command names cut to 15 bytes): they are xscreensaver, so that its
// own word on the lock state can overrule their windows.
static std::string packageName(std::string name) {
    if (name.starts_with("xscreensaver-")) return "xscreensaver";
    return name;
}

// A window of the server itself (the composite overlay, which xsecurelock covers the screen
// with) belongs to whoever put windows in it.
long X11LockWatch::Impl::childrenPid(Window w) {
    Display* d = display.get();
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    xlib::ErrorTrap trap(d);
    if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count)) return 0;
    long pid = 0;
    for (unsigned int i = 0; i < count && pid <= 0; ++i) pid = clientPid(children[i]);
    if (children) XFree(children);
    return std::max(pid, 0L);
}

std::string X11LockWatch::Impl::programName(Window w, long pid) {
    if (pid > 0) {
        if (std::string name = commandName(pid); !name.empty()) return packageName(name);
    }
    XClassHint hint{nullptr, nullptr};
    xlib::ErrorTrap trap(display.get());
    std::string name;
    if (XGetClassHint(display.get(), w, &hint)) {
        if (hint.res_name) name = hint.res_name;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return packageName(name);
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

}  // namespace ojovela::linux_platform
