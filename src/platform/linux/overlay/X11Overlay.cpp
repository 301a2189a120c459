#include "platform/linux/overlay/X11Overlay.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <set>

#include "platform/linux/LinuxOverlay.h"

// Xlib's macros (CursorShape, None, Bool...) clash with Qt's names: after every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include "platform/linux/session/x11/XlibSupport.h"

namespace ojovela::linux_platform {

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Waits until the X server has carried out every request Qt sent so far, so that a window Qt
// created exists for our own connections.
void syncQt() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The connection that shapes the panels, opened on first use.
Display* shapingDisplay() {
    static xlib::DisplayPtr display = onX11() ? xlib::openDisplay({}) : nullptr;
    return display.get();
}

// The window's visible area becomes `outline` (in device-independent pixels); nothing at all
// when it is empty.
void shapeWindow(Display* display, unsigned long window, const QPainterPath& outline,
                 double ratio) {
    const QRegion region(outline.toFillPolygon(QTransform::fromScale(ratio, ratio)).toPolygon(),
                         Qt::WindingFill);
    std::vector<XRectangle> rects;
    for (const QRect& r : region) {
        rects.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()),
                         static_cast<unsigned short>(r.width()),
                         static_cast<unsigned short>(r.height())});
    }
    xlib::ErrorTrap trap(display);
    XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
    trap.failed();
}

class X11OverlayPanel final : public OverlayPanel {
  public:
    X11OverlayPanel(Size size, std::unique_ptr<OverlayPanelView> view, double primaryBottom)
        : panel_(std::move(view)),
          view_(&panel_->widget()),
          height_(size.height),
          primaryBottom_(primaryBottom) {
        view_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                              Qt::WindowTransparentForInput);
        view_->setAttribute(Qt::WA_ShowWithoutActivating);
        view_->setWindowTitle(QStringLiteral("Ojovela"));
        view_->setFixedSize(static_cast<int>(std::lround(size.width)),
                            static_cast<int>(std::lround(size.height)));
        if (shapingDisplay()) {
            view_->winId();
            // Until the first paint the panel shows nothing.
            syncQt();
            shapeWindow(shapingDisplay(), view_->winId(), {}, 1);
            panel_->setOutlineListener([this](const QPainterPath& outline) {
                syncQt();
                shapeWindow(shapingDisplay(), view_->winId(), outline, view_->devicePixelRatioF());
            });
        }
    }

    // (x, y) is the bottom-left corner with y growing upwards from the primary screen's bottom.
    void setOrigin(double x, double y) override {
        view_->move(static_cast<int>(std::lround(x)),
                    static_cast<int>(std::lround(primaryBottom_ - (y + height_))));
    }
    void show() override {
        view_->show();
        view_->raise();
    }
    void hide() override { view_->hide(); }
    std::uint32_t windowNumber() const override {
        const auto id = static_cast<std::uint32_t>(view_->winId());
        syncQt();
        return id;
    }

  private:
    std::unique_ptr<OverlayPanelView> panel_;
    QWidget* view_;  // the panel's widget
    double height_;
    double primaryBottom_;
};

// The bottom edge of the primary screen, in Qt's top-down desktop coordinates: the origin of
// the bottom-up frames the core works with.
double primaryBottom() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return 0;
    const QRect g = primary->geometry();
    return g.y() + g.height();
}

}  // namespace

std::vector<ScreenInfo> X11OverlayPlatform::screens() {
    std::vector<ScreenInfo> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    QList<QScreen*> all = QGuiApplication::screens();
    std::stable_partition(all.begin(), all.end(), [&](QScreen* s) { return s == primary; });
    const double bottom = primaryBottom();
    for (const QScreen* screen : all) {
        const QRect g = screen->geometry();
        ScreenInfo info;
        info.frame = {double(g.x()), bottom - (g.y() + g.height()), double(g.width()),
                      double(g.height())};
        result.push_back(info);
    }
    return result;
}

bool X11OverlayPlatform::isApplicationRunning(const std::string&) {
    return false;
}

std::shared_ptr<OverlayPanel> X11OverlayPlatform::makePanel(Size size, HUDModel& model,
                                                            const NotchGeometry& geometry) {
    return std::make_shared<X11OverlayPanel>(size, views_(model, geometry), primaryBottom());
}

// ---------------------------------------------------------------------------------------------

struct X11LockScreenOverlay::State {
    SystemLog& systemLog;
    Log* programLog = nullptr;
    xlib::DisplayPtr display;
    // The Composite extension's overlay window while the panels sit in it: above every
    // ordinary and override-redirect window, so no locker can cover them; cut down to the
    // panels' rectangles (`shapedOverlay`), as nobody else draws in it.
    bool composite = false;
    int shapeEvent = 0;
    Window overlay = 0;
    bool shapedOverlay = false;
    std::set<Window> inOverlay;
    bool lockerInOverlay = false;  // until the release
    bool saidUnavailable = false;
    std::unique_ptr<QSocketNotifier> notifier;
    // From the first attach to the release: the attached panels are kept on top.
    bool lifting = false;
    std::vector<Window> panels;
    std::deque<double> raises;  // when the latest raises happened
    bool gaveUp = false;

    State(SystemLog& log, const std::string& name, std::function<double()> clock)
        : systemLog(log),
          display(onX11() || !name.empty() ? xlib::openDisplay(name) : nullptr),
          now(std::move(clock)) {
        if (!now) {
            now = [] {
                const auto since = std::chrono::steady_clock::now().time_since_epoch();
                return std::chrono::duration<double>(since).count();
            };
        }
        if (!display) return;
        Display* d = display.get();
        int event = 0, error = 0, major = 0, minor = 0;
        composite = XCompositeQueryExtension(d, &event, &error) &&
                    XCompositeQueryVersion(d, &major, &minor) && (major > 0 || minor >= 3);
        int shapeError = 0;
        if (!XShapeQueryExtension(d, &shapeEvent, &shapeError)) composite = false;
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        XFlush(d);
        notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    }

    std::function<double()> now;

    bool alive() const { return display && !xlib::lost(display.get()); }

    std::vector<Window> kept() const { return lifting ? panels : std::vector<Window>{}; }

    // Reads every pending event; a window mapped or restacked by someone else may now cover
    // the panels. Our own requests' replies can bring events into Xlib's queue, where the
    // socket no longer announces them: the loop ends only with that queue empty.
    void drain() {
        Display* d = display.get();
        if (xlib::lost(d)) {
            notifier->setEnabled(false);
            return;
        }
        for (;;) {
            bool restacked = false;
            bool reshaped = false;
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                restacked |= event.type == MapNotify || event.type == ConfigureNotify ||
                             event.type == CirculateNotify;
                reshaped |= event.type == UnmapNotify;
            }
            if (!restacked && !reshaped) return;
            // Both ask the server, whose replies may bring more events into the queue.
            if (reshaped) shapeOverlay();
            if (restacked) keepAbove();
        }
    }

    // Whether a compositing manager owns the screen (it draws the overlay window itself).
    bool compositorRuns() {
        Display* d = display.get();
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
        const Atom selection = XInternAtom(d, name.c_str(), False);
        return XGetSelectionOwner(d, selection) != 0;
    }

    // Children of the overlay window that are not ours: another client draws there.
    bool overlayShared(Window over) {
        Display* d = display.get();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        xlib::ErrorTrap trap(d);
        bool shared = false;
        if (XQueryTree(d, over, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !shared; ++i) {
                shared = !inOverlay.count(children[i]);
            }
        }
        if (children) XFree(children);
        trap.failed();
        return shared;
    }

    // The overlay shows only the shown panels' rectangles; the rest of the screen stays the
    // locker's, and clicks go through it everywhere. Outside a panel's outline its rectangle
    // keeps what the screen showed when the overlay came (the locker), as the overlay window
    // has no background. A shape that followed the outline would hide what the panel draws
    // while it grows, until the panel happened to draw again.
    void shapeOverlay() {
        if (!overlay || !shapedOverlay) return;
        Display* d = display.get();
        xlib::ErrorTrap trap(d);
        std::vector<XRectangle> shown;
        std::vector<Window> drawnAgain;
        for (Window w : inOverlay) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, w, &a) || a.map_state == IsUnmapped) continue;
            shown.push_back({static_cast<short>(a.x), static_cast<short>(a.y),
                             static_cast<unsigned short>(a.width),
                             static_cast<unsigned short>(a.height)});
            drawnAgain.push_back(w);
        }
        XShapeCombineRectangles(d, overlay, ShapeBounding, 0, 0, shown.data(),
                                static_cast<int>(shown.size()), ShapeSet, Unsorted);
        // What a panel drew where the overlay did not show it yet is lost: it draws again.
        for (Window w : drawnAgain) XClearArea(d, w, 0, 0, 0, 0, True);
        XFlush(d);
        trap.failed();
    }

    // Puts the panels in the overlay window, where nothing covers them. Not where a
    // compositing manager draws in that window, nor without the extension.
    bool enterOverlay(const std::vector<Window>& ours) {
        if (!composite || ours.empty() || compositorRuns()) return false;
        Display* d = display.get();
        xlib::ErrorTrap trap(d);
        if (lockerInOverlay) return true;
        if (!overlay) {
            overlay = XCompositeGetOverlayWindow(d, DefaultRootWindow(d));
            if (!overlay) return false;
            // A locker that draws in the overlay window itself (xsecurelock) hides everything
            // below it and keeps its windows on top there too: fighting it would only disturb
            // it while the password is typed.
            if (overlayShared(overlay)) {
                XCompositeReleaseOverlayWindow(d, DefaultRootWindow(d));
                XSync(d, False);
                trap.failed();
                overlay = 0;
                lockerInOverlay = true;
                unavailable();
                return true;
            }
            shapedOverlay = true;
            XSelectInput(d, overlay, SubstructureNotifyMask);
            XShapeCombineRectangles(d, overlay, ShapeBounding, 0, 0, nullptr, 0, ShapeSet,
                                    Unsorted);
            XShapeCombineRectangles(d, overlay, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        }
        for (Window w : ours) {
            if (inOverlay.count(w)) continue;
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, w, &a)) continue;
            XReparentWindow(d, w, overlay, a.x, a.y);
            XRaiseWindow(d, w);
            inOverlay.insert(w);
        }
        XSync(d, False);
        if (trap.failed()) return false;
        shapeOverlay();
        return true;
    }

    // Back under the root window, and the overlay as we found it.
    void leaveOverlay() {
        if (!overlay) return;
        Display* d = display.get();
        xlib::ErrorTrap trap(d);
        for (Window w : inOverlay) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, w, &a)) continue;
            XReparentWindow(d, w, DefaultRootWindow(d), a.x, a.y);
        }
        inOverlay.clear();
        XSelectInput(d, overlay, 0);
        if (shapedOverlay) {
            XShapeCombineMask(d, overlay, ShapeBounding, 0, 0, 0, ShapeSet);
            XShapeCombineMask(d, overlay, ShapeInput, 0, 0, 0, ShapeSet);
        }
        XCompositeReleaseOverlayWindow(d, DefaultRootWindow(d));
        XSync(d, False);
        trap.failed();
        overlay = 0;
        shapedOverlay = false;
    }

    // Says once per lock, in both logs, that the panel cannot be seen.
    void unavailable() {
        if (saidUnavailable) return;
        saidUnavailable = true;
        systemLog.write(lockScreenUnavailableLine);
        if (programLog) {
            programLog->log("panel: no se puede mostrar encima de la pantalla de bloqueo");
        }
    }

    // A compositing manager that draws the lock screen itself leaves no window of the locker
    // to get above: nothing that is not ours covers the screen.
    bool lockDrawnByCompositor(const std::vector<Window>& ours) {
        if (!compositorRuns()) return false;
        Display* d = display.get();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        xlib::ErrorTrap trap(d);
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
        XWindowAttributes rootAttributes;
        XGetWindowAttributes(d, DefaultRootWindow(d), &rootAttributes);
        bool cover = false;
        for (unsigned int i = 0; i < count && !cover; ++i) {
            if (std::find(ours.begin(), ours.end(), children[i]) != ours.end()) continue;
            XWindowAttributes a;
            cover = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                    a.override_redirect && a.width >= rootAttributes.width &&
                    a.height >= rootAttributes.height;
        }
        if (children) XFree(children);
        trap.failed();
        return !cover;
    }

    bool exists(Window w) {
        xlib::ErrorTrap trap(display.get());
        XWindowAttributes attributes;
        return XGetWindowAttributes(display.get(), w, &attributes) && !trap.failed();
    }

    bool viewable(Window w) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display.get(), w, &attributes) &&
               attributes.map_state == IsViewable;
    }

    // Whether a viewable window that is not ours lies above the lowest viewable one of ours
    // among the children of `under`.
    bool covered(const std::vector<Window>& ours, Window under) {
        Display* d = display.get();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        xlib::ErrorTrap trap(d);
        if (!XQueryTree(d, under, &root, &parent, &children, &count)) return false;
        auto isOurs = [&](Window w) {
            return std::find(ours.begin(), ours.end(), w) != ours.end();
        };
        // Children come bottom first.
        unsigned int lowest = count;
        for (unsigned int i = 0; i < count && lowest == count; ++i) {
            if (isOurs(children[i]) && viewable(children[i])) lowest = i;
        }
        bool result = false;
        for (unsigned int i = count; i-- > lowest + 1 && !result;) {
            result = !isOurs(children[i]) && viewable(children[i]);
        }
        if (children) XFree(children);
        trap.failed();
        return result;
    }

    void raise(const std::vector<Window>& ours) {
        Display* d = display.get();
        xlib::ErrorTrap trap(d);
        for (Window w : ours) XRaiseWindow(d, w);
        trap.failed();
    }

    void keepAbove() {
        if (gaveUp) return;
        const std::vector<Window> ours = kept();
        if (ours.empty()) return;
        // Alone in the overlay window nothing can cover the panels.
        if (enterOverlay(ours)) return;
        if (!covered(ours, DefaultRootWindow(display.get()))) return;
        const double t = now();
        while (!raises.empty() && t - raises.front() > raiseWindow) raises.pop_front();
        if (static_cast<int>(raises.size()) >= maxRaises) {
            gaveUp = true;
            unavailable();
            return;
        }
        raises.push_back(t);
        raise(ours);
    }

    // Override-redirect takes effect when a window is mapped: a mapped window is mapped again.
    void makeOverrideRedirect(Window w) {
        Display* d = display.get();
        xlib::ErrorTrap trap(d);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, w, &attributes)) return;
        if (attributes.override_redirect) return;
        XSetWindowAttributes set;
        set.override_redirect = True;
        XChangeWindowAttributes(d, w, CWOverrideRedirect, &set);
        if (attributes.map_state != IsUnmapped) {
            XUnmapWindow(d, w);
            XMapWindow(d, w);
        }
        trap.failed();
    }
};

X11LockScreenOverlay::X11LockScreenOverlay(SystemLog& systemLog, const std::string& display,
                                           std::function<double()> clock)
    : state_(std::make_unique<State>(systemLog, display, std::move(clock))) {}

X11LockScreenOverlay::~X11LockScreenOverlay() {
    if (state_->alive()) state_->leaveOverlay();
}

void X11LockScreenOverlay::attach(OverlayPanel& panel) {
    State& s = *state_;
    if (!s.alive()) {
        s.systemLog.write(lockScreenUnavailableLine);
        return;
    }
    if (!s.lifting) {
        s.lifting = true;
        s.keepAbove();
        s.drain();
    }
    const auto w = static_cast<Window>(panel.windowNumber());
    // Panels closed since the last scan are forgotten.
    std::erase_if(s.panels, [&](Window p) { return p == w || !s.exists(p); });
    s.makeOverrideRedirect(w);
    s.panels.push_back(w);
    std::erase_if(s.inOverlay, [&](Window p) { return !s.exists(p); });
    // A new scan: the locker gets a fresh chance to leave the panel on top.
    s.gaveUp = false;
    s.raises.clear();
    s.raise(s.kept());
    s.keepAbove();
    if (!s.overlay && s.lockDrawnByCompositor(s.kept())) s.unavailable();
    s.drain();
}

void X11LockScreenOverlay::release() {
    State& s = *state_;
    if (!s.lifting) return;
    s.lifting = false;
    if (!s.alive()) return;
    s.leaveOverlay();
    s.panels.clear();
    s.saidUnavailable = false;  // the next lock may say it again
    s.lockerInOverlay = false;
}

void X11LockScreenOverlay::setProgramLog(Log* log) {
    state_->programLog = log;
}

bool X11LockScreenOverlay::lifting() const {
    return state_->lifting;
}

bool X11LockScreenOverlay::inOverlayWindow() const {
    return state_->overlay != 0 && !state_->inOverlay.empty();
}

bool X11LockScreenOverlay::gaveUp() const {
    return state_->gaveUp;
}

}  // namespace ojovela::linux_platform
