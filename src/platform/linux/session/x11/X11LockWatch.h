#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "platform/linux/session/ProcessIdentity.h"
#include "unlock/lockstate/LockStateSource.h"

namespace ojovela::linux_platform {

// Lock screens seen on the X server, on a thread and a connection of their own:
// - xscreensaver, by its root-window property _SCREENSAVER_STATUS (LOCK is locked; BLANK and
//   0 are not);
// - lock screens that publish nothing (i3lock, xsecurelock, slock): another client maps an
//   override-redirect window that covers the screen, and then holds the keyboard.
// Both follow events on the root window. The keyboard is tested only a few times after such a
// window appears, because each test (a grab of our own) sends focus events to the focused
// window. Either counts only for a known lock screen: the property while the window that
// carries _SCREENSAVER_VERSION belongs to an xscreensaver process, the covering window when the
// client that made it (X-Resource) runs a known lock screen's executable. Other programs that
// cover the screen and hold the keyboard (a remote desktop, a game) are reported unproven.
class X11LockWatch {
  public:
    struct Options {
        std::string display;  // empty: $DISPLAY
        // When to test the keyboard after a covering window appears: a locker may grab it a
        // moment after it maps its window.
        std::vector<std::chrono::milliseconds> grabChecks{
            std::chrono::milliseconds(0),    std::chrono::milliseconds(100),
            std::chrono::milliseconds(300),  std::chrono::milliseconds(800),
            std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)};
        // Windows of this process (the overlay panel) never count; -1: this process.
        long ownPid = -1;
        // Called on the watch's thread when an override-redirect window that was mapped has
        // been judged (at once, or after its keyboard tests). For tests.
        std::function<void()> judged;
        // Which programs are lock screens; null: the known ones only.
        std::shared_ptr<const LockScreenIdentifier> identifier = nullptr;
    };

    // nullptr when the display cannot be opened. `main` must outlive the watch.
    static std::shared_ptr<X11LockWatch> open(MainQueue& main, Options options);
    ~X11LockWatch();
    X11LockWatch(const X11LockWatch&) = delete;
    X11LockWatch& operator=(const X11LockWatch&) = delete;

    // Labelled "xscreensaver" and "ventana X11". They stay valid after the watch is gone
    // (their answer is then what was last known).
    std::shared_ptr<LockStateSource> xscreensaver() const;
    std::shared_ptr<LockStateSource> coveringWindow() const;
    // Whether window owners are found by process (X-Resource), not only by WM_CLASS.
    bool knowsProcesses() const;
    // The server's composite overlay window while it is mapped (it stands above every window
    // that a query of the tree lists, and some lock screens draw in it); 0 otherwise. Any
    // thread.
    unsigned long compositeOverlay() const;

  private:
    struct Impl;
    explicit X11LockWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
