#pragma once

// Xlib helpers shared by the X11 adapters. Only their .cpp files include this header, so the
// Xlib macros stay out of every public header.

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ojovela::linux_platform::xlib {

struct DisplayCloser {
    void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens a connection whose protocol errors are counted instead of ending the process (a
// window may vanish between two requests), and whose loss does not end it either. nullptr
// when the display cannot be opened.
DisplayPtr openDisplay(const std::string& name);

// Whether the connection was lost. Xlib may block forever in any later call on it, so every
// request on a connection that may outlive its server is guarded by this.
bool lost(Display* display);
// Marks every connection to the server `display` talks to as lost, so that other threads stop
// using theirs before Xlib finds out on its own.
void serverLost(Display* display);

// Counts the protocol errors of the calling thread's requests while it lives.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    // Waits for the server to answer every request sent so far; true when one failed.
    bool failed();

  private:
    Display* display_;
    unsigned long start_;
};

// A 32-bit property of `window` as a list; nullopt when it is missing or of another type.
std::optional<std::vector<unsigned long>> longProperty(Display* display, Window window,
                                                       Atom property, Atom type);

// Whether the server offers X-Resource 1.2, which tells the process behind a client.
bool hasClientIds(Display* display);

// The process of the client that created `window`: from the server (X-Resource, when `xres`),
// else from the window's own word (_NET_WM_PID). A window of the server itself (the composite
// overlay, which some lock screens draw in) belongs to whoever put windows in it. 0 when
// unknown.
long windowProcess(Display* display, Window window, bool xres);
// Whether `window` belongs to the server itself (X-Resource names no client for it).
bool ownedByServer(Display* display, Window window, bool xres);

}  // namespace ojovela::linux_platform::xlib
