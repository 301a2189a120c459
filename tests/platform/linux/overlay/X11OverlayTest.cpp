#include "platform/linux/overlay/X11Overlay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <functional>

#include "X11OverlayFixture.h"
#include "fixtures/PrivateXServer.h"
#include "fixtures/Processes.h"
#include "overlay/HUDController.h"
#include "platform/linux/LinuxOverlay.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimOverlay.h"
#include "platform/sim/VirtualDispatcher.h"
#include "ui/LockHUDView.h"

// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

namespace ojovela::linux_platform {
namespace {

using sim::RecordingSystemLog;
using sim::VirtualDispatcher;

// Runs Qt's event loop until `condition` holds or the fixtures' patience runs out.
bool waitUntil(const std::function<bool()>& condition) {
    QTimer tick;
    tick.start(10);
    const auto deadline = std::chrono::steady_clock::now() + test::patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// The X server's own view of the windows, through a connection of the test's.
class XProbe {
  public:
    XProbe() : display_(XOpenDisplay(test::overlayXServer->display().c_str())) {}
    ~XProbe() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    Geometry geometry(Window w) const {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, w, &a)) return {};
        Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }
    bool overrideRedirect(Window w) const {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, w, &a) && a.override_redirect;
    }
    bool viewable(Window w) const {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
    }
    // The shape of `kind`, as its rectangles' count and bounds.
    std::pair<int, Geometry> shape(Window w, int kind) const {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display_, w, kind, &count, &ordering);
        Geometry bounds;
        if (count > 0) {
            int left = rects[0].x, top = rects[0].y, right = left, bottom = top;
            for (int i = 0; i < count; ++i) {
                left = std::min<int>(left, rects[i].x);
                top = std::min<int>(top, rects[i].y);
                right = std::max<int>(right, rects[i].x + rects[i].width);
                bottom = std::max<int>(bottom, rects[i].y + rects[i].height);
            }
            bounds = {left, top, right - left, bottom - top};
        }
        if (rects) XFree(rects);
        return {count, bounds};
    }
    bool shapeContains(Window w, int x, int y) const {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display_, w, ShapeBounding, &count, &ordering);
        bool inside = false;
        for (int i = 0; i < count; ++i) {
            inside |= x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y &&
                      y < rects[i].y + rects[i].height;
        }
        if (rects) XFree(rects);
        return inside;
    }
    // Whether `upper` is stacked above `lower` among the root's children.
    bool above(Window upper, Window lower) const {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        int upperAt = -1, lowerAt = -1;
        for (unsigned int i = 0; i < count; ++i) {
            if (children[i] == upper) upperAt = static_cast<int>(i);
            if (children[i] == lower) lowerAt = static_cast<int>(i);
        }
        if (children) XFree(children);
        return upperAt > lowerAt && lowerAt >= 0;
    }

    Window parent(Window w) const {
        Window root, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, w, &root, &parent, &children, &count);
        if (children) XFree(children);
        return parent;
    }
    // Takes the compositing manager's selection, as one would that draws the screen.
    void pretendCompositor() {
        const Window owner = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0,
                                           InputOnly, CopyFromParent, 0, nullptr);
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
        XSetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False), owner,
                           CurrentTime);
        XSync(display_, False);
    }

    // A stand-in lock screen: a plain override-redirect window over the whole screen.
    Window mapCover(unsigned long pixel = 0) {
        XSetWindowAttributes set;
        set.override_redirect = True;
        set.background_pixel = pixel;
        const Window w =
            XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1280, 800, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
        XMapRaised(display_, w);
        XSync(display_, False);
        return w;
    }
    void raise(Window w) {
        XRaiseWindow(display_, w);
        XSync(display_, False);
    }

  private:
    Display* display_;
};

class X11OverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << test::PrivateXServer::missing();
        }
        probe_ = std::make_unique<XProbe>();
        server_ = std::make_unique<X11LockScreenOverlay>(log_, test::overlayXServer->display(),
                                                         [] { return 0.0; });
        hud_ = std::make_unique<HUDController>(dispatcher_.main(), platform_, *server_);
    }
    Window panelWindow() const { return hud_->panel()->windowNumber(); }

    VirtualDispatcher dispatcher_;
    RecordingSystemLog log_;
    X11OverlayPlatform platform_{overlayViews<ui::LockHUDView>()};
    std::unique_ptr<XProbe> probe_;
    std::unique_ptr<X11LockScreenOverlay> server_;
    std::unique_ptr<HUDController> hud_;
};

TEST_F(X11OverlayTest, PanelSitsAtTheTopCentreOfThePrimaryScreenUnframedAndUnfocusable) {
    const auto screens = platform_.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1280, 800}));
    hud_->show(false);
    EXPECT_EQ(hud_->geometry(), (NotchGeometry{NotchGeometry::fallback, false}));
    const Window w = panelWindow();
    ASSERT_TRUE(waitUntil([&] { return probe_->viewable(w); }));
    // 2 × (12 + 32) + 180 + 40 = 308 wide, centred on 1280, touching the top.
    EXPECT_EQ(probe_->geometry(w), (Geometry{486, 0, 308, 32}));
    EXPECT_TRUE(probe_->overrideRedirect(w));
    XWMHints* hints = XGetWMHints(probe_->display(), w);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_FALSE(hints->input) << "never takes the keyboard focus";
    XFree(hints);
    EXPECT_EQ(probe_->shape(w, ShapeInput).first, 0) << "clicks pass through";
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(X11OverlayTest, ShapeFollowsTheOutlineFromNothingToTheExpandedNotch) {
    hud_->show(false);
    const Window w = panelWindow();
    ASSERT_TRUE(waitUntil([&] { return probe_->viewable(w); }));
    // Collapsed without a notch the overlay is invisible: an empty shape.
    EXPECT_EQ(probe_->shape(w, ShapeBounding).first, 0);

    dispatcher_.runUntilIdle();  // the controller expands the overlay
    ASSERT_TRUE(hud_->model().expanded.get());
    // 180 + 12 + 2 × 44 = 280 wide from x = 14, centred in the 308-point panel; pixels count
    // when their centre is inside, and at y = 0.5 the top flare has curved in to x = 16.96.
    const Geometry expanded{17, 0, 274, 32};
    ASSERT_TRUE(waitUntil([&] { return probe_->shape(w, ShapeBounding).second == expanded; }))
        << probe_->shape(w, ShapeBounding).second;
    EXPECT_TRUE(probe_->shapeContains(w, 154, 16));
    EXPECT_TRUE(probe_->shapeContains(w, 20, 2)) << "inside the wing";
    EXPECT_FALSE(probe_->shapeContains(w, 21, 31)) << "rounded bottom corner";
    EXPECT_FALSE(probe_->shapeContains(w, 15, 4)) << "outside the top flare";
}

// Where a compositing manager runs (it draws in the overlay window), the panel is raised above
// whatever covers it.
TEST_F(X11OverlayTest, AttachedPanelStaysAboveACoverMappedOverIt) {
    probe_->pretendCompositor();
    const Window cover = probe_->mapCover();
    hud_->show(true);
    const Window w = panelWindow();
    ASSERT_TRUE(waitUntil([&] { return probe_->viewable(w); }));
    EXPECT_TRUE(server_->lifting());
    EXPECT_FALSE(server_->inOverlayWindow());
    ASSERT_TRUE(waitUntil([&] { return probe_->above(w, cover); }));
    probe_->raise(cover);
    ASSERT_TRUE(waitUntil([&] { return probe_->above(w, cover); })) << "raised again";
    EXPECT_TRUE(log_.lines.empty());
    EXPECT_FALSE(server_->gaveUp());

    // Unlocked and released: the panel no longer fights for the top.
    server_->release();
    EXPECT_FALSE(server_->lifting());
    probe_->raise(cover);
    const Window other = probe_->mapCover();
    ASSERT_TRUE(waitUntil([&] { return probe_->above(other, cover); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(probe_->above(cover, w));
    XDestroyWindow(probe_->display(), other);
    XDestroyWindow(probe_->display(), cover);
    XSync(probe_->display(), False);
}

TEST_F(X11OverlayTest, WithACompositorGivesUpOnceAgainstACoverThatKeepsRaisingItself) {
    probe_->pretendCompositor();
    const Window cover = probe_->mapCover();
    hud_->show(true);
    const Window w = panelWindow();
    ASSERT_TRUE(waitUntil([&] { return probe_->viewable(w); }));
    int rounds = 0;
    // The cover answers every raise of the panel, as some lock screens do.
    ASSERT_TRUE(waitUntil([&] {
        if (probe_->above(w, cover)) {
            ++rounds;
            probe_->raise(cover);
        }
        return server_->gaveUp();
    }));
    EXPECT_EQ(rounds, X11LockScreenOverlay::maxRaises + 1)
        << "the scan's first raise, then the rest";
    EXPECT_EQ(log_.lines, (std::vector<std::string>{std::string(lockScreenUnavailableLine)}));
    probe_->raise(cover);
    QCoreApplication::processEvents();
    EXPECT_TRUE(probe_->above(cover, w));

    // The next scan tries again.
    hud_->show(true);
    const Window next = panelWindow();
    ASSERT_TRUE(waitUntil([&] { return probe_->above(next, cover); }));
    EXPECT_FALSE(server_->gaveUp());
    XDestroyWindow(probe_->display(), cover);
    XSync(probe_->display(), False);
}

QImage screenShot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// With no compositing manager, the panel moves into the Composite overlay window: a locker
// that raises itself over and over never covers it, clicks still reach the locker, and after
// the unlock the panel and the overlay window are as they were.
TEST_F(X11OverlayTest, WithoutACompositorThePanelSitsInTheOverlayWindowAboveEveryCover) {
    const QRgb colour = qRgb(0x20, 0x30, 0x40);
    const Window cover = probe_->mapCover(0x203040);
    hud_->show(true);
    dispatcher_.runUntilIdle();  // expands
    const Window w = panelWindow();
    ASSERT_TRUE(waitUntil([&] { return server_->inOverlayWindow() && probe_->viewable(w); }));
    const Window root = DefaultRootWindow(probe_->display());
    const Window overlay = probe_->parent(w);
    ASSERT_NE(overlay, root);
    EXPECT_EQ(probe_->shape(overlay, ShapeInput).first, 0) << "clicks reach the locker";

    for (int i = 0; i < 2 * X11LockScreenOverlay::maxRaises; ++i) probe_->raise(cover);
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        shot = screenShot();
        return shot.pixel(640, 16) == qRgb(0, 0, 0) && shot.pixel(640 - 135, 16) == qRgb(0, 0, 0) &&
               shot.pixel(640 - 150, 16) == colour && shot.pixel(640, 400) == colour;
    })) << "the expanded overlay over the locker's colour; seen "
        << std::hex << shot.pixel(640, 16) << " " << shot.pixel(640 - 135, 16) << " "
        << shot.pixel(640 - 150, 16) << " " << shot.pixel(640, 400) << ", outline "
        << probe_->shape(w, ShapeBounding).second << ", overlay "
        << probe_->shape(overlay, ShapeBounding).second;
    EXPECT_TRUE(probe_->shapeContains(overlay, 640, 16));
    EXPECT_FALSE(probe_->shapeContains(overlay, 640, 400)) << "the rest is the locker's";
    EXPECT_FALSE(server_->gaveUp());
    EXPECT_TRUE(log_.lines.empty());

    server_->release();
    EXPECT_FALSE(server_->inOverlayWindow());
    EXPECT_EQ(probe_->parent(w), root);
    // The next client of the overlay window (a compositor, a locker) finds it unshaped.
    Display* d = probe_->display();
    const Window next = XCompositeGetOverlayWindow(d, root);
    EXPECT_EQ(probe_->shape(next, ShapeBounding).second, (Geometry{0, 0, 1280, 800}));
    EXPECT_EQ(probe_->shape(next, ShapeInput).second, (Geometry{0, 0, 1280, 800}));
    XCompositeReleaseOverlayWindow(d, root);
    XSync(d, False);
    XDestroyWindow(probe_->display(), cover);
    XSync(probe_->display(), False);
}

// A compositing manager that draws the lock screen itself leaves no locker window to get
// above: the panel is not reported as shown, and both logs say so once per lock.
TEST_F(X11OverlayTest, ALockTheCompositorDrawsIsSaidOnceInBothLogs) {
    probe_->pretendCompositor();
    sim::RecordingLog programLog;
    server_->setProgramLog(&programLog);
    hud_->show(true);
    hud_->show(true);
    const std::vector<std::string> said{std::string(lockScreenUnavailableLine)};
    EXPECT_EQ(log_.lines, said);
    EXPECT_EQ(programLog.lines(),
              (std::vector<std::string>{"panel: no se puede mostrar encima de la pantalla de "
                                        "bloqueo"}));
    server_->release();
    hud_->show(true);
    EXPECT_EQ(log_.lines.size(), 2u) << "the next lock says it again";
}

// The topmost viewable window that covers the whole screen, or 0.
Window topCover(const XProbe& probe) {
    Display* d = probe.display();
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    Window found = 0;
    for (unsigned int i = count; i-- > 0 && !found;) {
        const Geometry g = probe.geometry(children[i]);
        if (probe.viewable(children[i]) && g.width >= 1280 && g.height >= 800) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// A real lock screen, started as `command` (which must print its process id first), covering
// the screen in `colour`. The scan's overlay either shows above it, as a picture of the whole
// screen proves, or, against a locker that raises itself whenever something covers it, the
// server gives up and says so once.
struct LockerOutcome {
    bool shown = false;
    bool gaveUp = false;
};

class RealLockScreenTest : public X11OverlayTest {
  protected:
    LockerOutcome scanOver(const std::string& program, const std::string& command, QRgb colour) {
        if (!test::onPath(program)) return {};
        test::ServerProcess locker({"sh", "-c", "echo $$ >&{fd}; exec " + command});
        EXPECT_FALSE(locker.line().empty());
        Window cover = 0;
        auto screen = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
        EXPECT_TRUE(waitUntil([&] {
            cover = topCover(*probe_);
            return cover != 0 && screen().pixel(640, 400) == colour;
        }));
        hud_->show(true);
        dispatcher_.runUntilIdle();
        const Window w = panelWindow();
        LockerOutcome outcome;
        EXPECT_TRUE(waitUntil([&] {
            const QImage shot = screen();
            // The expanded overlay is 280 wide, centred.
            outcome.shown = (server_->inOverlayWindow() || probe_->above(w, cover)) &&
                            shot.pixel(640, 16) == qRgb(0, 0, 0) &&
                            shot.pixel(640 - 135, 16) == qRgb(0, 0, 0) &&
                            shot.pixel(640 - 150, 16) == colour;
            outcome.gaveUp = server_->gaveUp();
            return outcome.shown || outcome.gaveUp;
        }));
        if (outcome.gaveUp) {
            EXPECT_EQ(log_.lines,
                      (std::vector<std::string>{std::string(lockScreenUnavailableLine)}));
        } else {
            EXPECT_TRUE(log_.lines.empty());
        }
        // The scan goes on either way.
        hud_->model().fail();
        hud_->hideAfter(1);
        dispatcher_.advance(2);
        return outcome;
    }
};

// i3lock raises its window again whenever another one covers part of it; from the overlay
// window the panel shows above it all the same.
TEST_F(RealLockScreenTest, I3lockShowsThePanelFromTheOverlayWindow) {
    if (!test::onPath("i3lock")) GTEST_SKIP() << "i3lock is not installed";
    const LockerOutcome outcome = scanOver("i3lock", "i3lock -n -c 203040", qRgb(0x20, 0x30, 0x40));
    EXPECT_TRUE(outcome.shown);
    EXPECT_FALSE(outcome.gaveUp);
}

// Without an X11 display, and where none is used at all, each attach says so in the system
// log and nothing is lifted.
TEST(X11LockScreenOverlayTest, WithoutADisplayEachAttachWritesTheLine) {
    RecordingSystemLog log;
    X11LockScreenOverlay noDisplay(log, ":987654");
    NoLockScreenOverlay none(log);
    LockScreenOverlay* const overlays[] = {&noDisplay, &none};
    sim::SimPanel panel(1, {308, 32});
    for (LockScreenOverlay* overlay : overlays) {
        log.lines.clear();
        overlay->attach(panel);
        overlay->attach(panel);
        overlay->release();
        const std::string line =
            "Ojovela: no se puede mostrar el panel encima de la pantalla de bloqueo";
        EXPECT_EQ(log.lines, (std::vector<std::string>{line, line}));
    }
    EXPECT_FALSE(noDisplay.lifting());
}

}  // namespace
}  // namespace ojovela::linux_platform
