#include "platform/linux/session/XlibSupport.h"

#include <X11/Xatom.h>

#include <mutex>
#include <set>

namespace ojovela::linux_platform::xlib {

namespace {

std::mutex registryMutex;
std::set<Display*> ownDisplays;  // guarded by registryMutex
XErrorHandler previousHandler = nullptr;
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

}  // namespace

void DisplayCloser::operator()(Display* display) const {
    if (!display) return;
    XCloseDisplay(display);
    std::lock_guard lock(registryMutex);
    ownDisplays.erase(display);
}

DisplayPtr openDisplay(const std::string& name) {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XErrorHandler previous = XSetErrorHandler(countError);
        std::lock_guard lock(registryMutex);
        previousHandler = previous;
    });
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!display) return nullptr;
    std::lock_guard lock(registryMutex);
    ownDisplays.insert(display);
    return DisplayPtr(display);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), start_(errorCount) {}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return errorCount != start_;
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

}  // namespace ojovela::linux_platform::xlib
