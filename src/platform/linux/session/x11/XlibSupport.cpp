#include "platform/linux/session/x11/XlibSupport.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

#include <X11/Xatom.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace ojovela::linux_platform::xlib {

namespace {

std::mutex registryMutex;
// Never destroyed: the adapters' threads may still use them while the process exits (Qt ends it
// with exit() when its own connection breaks). Each connection's server name is kept, so that
// no thread reads a Display that another one is closing.
std::map<Display*, std::string>& ownDisplays =
    *new std::map<Display*, std::string>;                    // guarded by registryMutex
std::set<Display*>& lostDisplays = *new std::set<Display*>;  // guarded by registryMutex
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIoHandler = nullptr;
thread_local unsigned long errorCount = 0;

int countError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(registryMutex);
        if (ownDisplays.count(display) == 0 && previousHandler) {
            return previousHandler(display, event);
        }
    }
    ++errorCount;
    return 0;
}

// The default handler ends the process; for our connections the exit handler set on each
// of them takes over instead.
int connectionLost(Display* display) {
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard lock(registryMutex);
        if (ownDisplays.count(display) != 0) return 0;
        previous = previousIoHandler;
    }
    return previous ? previous(display) : 0;
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
    if (!display) return;
    // Closing a lost connection could block for ever; what it holds is left behind.
    if (!lost(display)) XCloseDisplay(display);
    std::lock_guard lock(registryMutex);
    ownDisplays.erase(display);
    lostDisplays.erase(display);
}

DisplayPtr openDisplay(const std::string& name) {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XErrorHandler previous = XSetErrorHandler(countError);
        XIOErrorHandler previousIo = XSetIOErrorHandler(connectionLost);
        std::lock_guard lock(registryMutex);
        previousHandler = previous;
        previousIoHandler = previousIo;
    });
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!display) return nullptr;
    // Losing the server (the session ends) leaves this connection dead instead of ending the
    // process; later requests on it do nothing.
    XSetIOErrorExitHandler(
        display,
        [](Display* lost, void*) {
            std::lock_guard lock(registryMutex);
            lostDisplays.insert(lost);
        },
        nullptr);
    std::lock_guard lock(registryMutex);
    ownDisplays.emplace(display, DisplayString(display));
    return DisplayPtr(display);
}

bool lost(Display* display) {
    std::lock_guard lock(registryMutex);
    return lostDisplays.count(display) != 0;
}

void serverLost(Display* display) {
    const std::string server = DisplayString(display);
    std::lock_guard lock(registryMutex);
    for (const auto& [own, name] : ownDisplays) {
        if (server == name) lostDisplays.insert(own);
    }
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), start_(errorCount) {}

bool ErrorTrap::failed() {
    if (lost(display_)) return true;
    XSync(display_, False);
    return errorCount != start_ || lost(display_);
}

std::optional<std::vector<unsigned long>> longProperty(Display* display, Window window,
                                                       Atom property, Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // A request with a reply reports its error in place of the reply.
    const int status = XGetWindowProperty(display, window, property, 0, 1 << 16, False, type,
                                          &actualType, &actualFormat, &count, &remaining, &data);
    if (status != Success || actualType != type || actualFormat != 32) {
        if (data) XFree(data);
        return std::nullopt;
    }
    // Format 32 items arrive as longs, whatever the size of long.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    std::vector<unsigned long> result(items, items + count);
    XFree(data);
    return result;
}

namespace {

constexpr long serverOwned = -2;

long clientProcess(Display* display, Window window, bool xres) {
    if (xres) {
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        ErrorTrap trap(display);
        if (XResQueryClientIds(display, 1, &spec, &count, &ids) == Success) {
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
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto pid = longProperty(display, window, pidAtom, XA_CARDINAL);
    return pid && !pid->empty() ? static_cast<long>(pid->front()) : 0;
}

}  // namespace

bool hasClientIds(Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XResQueryExtension(display, &eventBase, &errorBase) &&
           XResQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 2));
}

bool ownedByServer(Display* display, Window window, bool xres) {
    return clientProcess(display, window, xres) == serverOwned;
}

long windowProcess(Display* display, Window window, bool xres) {
    const long pid = clientProcess(display, window, xres);
    if (pid != serverOwned) return pid;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ErrorTrap trap(display);
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return 0;
    long found = 0;
    for (unsigned int i = 0; i < count && found <= 0; ++i) {
        found = clientProcess(display, children[i], xres);
    }
    if (children) XFree(children);
    return found > 0 ? found : 0;
}

}  // namespace ojovela::linux_platform::xlib
