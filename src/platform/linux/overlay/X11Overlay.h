#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/SystemLog.h"
#include "overlay/LockScreenOverlay.h"
#include "overlay/OverlayPlatform.h"

class QPainterPath;
class QWidget;

namespace ojovela::linux_platform {

// The toolkit's view of one panel, made by the program: the widget the panel's window shows,
// and the outline it drew last, to shape the window to.
class OverlayPanelView {
  public:
    virtual ~OverlayPanelView() = default;
    virtual QWidget& widget() = 0;
    virtual void setOutlineListener(std::function<void(const QPainterPath&)> listener) = 0;
};
using OverlayViewFactory = std::function<std::unique_ptr<OverlayPanelView>(
    HUDModel& model, const NotchGeometry& geometry)>;

// The factory for a widget class `View` that is built from the model and the geometry and tells
// its outline (the overlay's view).
template <class View>
OverlayViewFactory overlayViews() {
    class Adapter final : public OverlayPanelView {
      public:
        Adapter(HUDModel& model, const NotchGeometry& geometry) : view_(model, geometry) {}
        QWidget& widget() override { return view_; }
        void setOutlineListener(std::function<void(const QPainterPath&)> listener) override {
            view_.setOutlineListener(std::move(listener));
        }

      private:
        View view_;
    };
    return [](HUDModel& model, const NotchGeometry& geometry) -> std::unique_ptr<OverlayPanelView> {
        return std::make_unique<Adapter>(model, geometry);
    };
}

// The overlay's windows on a Qt desktop: frameless, never focused, input-transparent panels
// that draw the overlay view, at the top centre of the primary screen. On X11 they are
// override-redirect windows shaped to the overlay's outline, so that no window manager frames
// them and no black corners show without a compositor. Needs a running QApplication; main
// thread only.
class X11OverlayPlatform final : public OverlayPlatform {
  public:
    explicit X11OverlayPlatform(OverlayViewFactory views) : views_(std::move(views)) {}

    // The primary screen first; frames in points with the origin at the bottom left of the
    // primary screen. No screen has a notch.
    std::vector<ScreenInfo> screens() override;
    // No companion lock-screen application exists on Linux.
    bool isApplicationRunning(const std::string& bundleIdentifier) override;
    std::shared_ptr<OverlayPanel> makePanel(Size size, HUDModel& model,
                                            const NotchGeometry& geometry) override;

  private:
    OverlayViewFactory views_;
};

// Keeps the attached panels above the lock screen until the release. Where no compositing manager
// runs and no locker draws in it, the panels move into the Composite extension's overlay
// window, which stays above every ordinary and override-redirect window (cut down to the
// panels' rectangles, with no input). Otherwise the panel is an override-redirect window like the
// locker and is raised above it each time another window is mapped or restacked over it; a locker
// that keeps raising itself wins: after `maxRaises` raises within `raiseWindow` seconds the server
// gives up. Where it gives up, where a locker draws in the overlay window (xsecurelock), or
// where the compositor draws the lock screen itself, it says so once per lock in the system
// log and the program's log. Main thread only.
class X11LockScreenOverlay final : public LockScreenOverlay {
  public:
    static constexpr int maxRaises = 20;
    static constexpr double raiseWindow = 2.0;

    // `display` empty: the one in $DISPLAY, if Qt runs on X11. Without an X11 display every
    // attach only writes the system-log line. `clock` (seconds) times the raises; a monotonic
    // one by default.
    explicit X11LockScreenOverlay(SystemLog& systemLog, const std::string& display = {},
                                  std::function<double()> clock = {});
    ~X11LockScreenOverlay() override;

    void attach(OverlayPanel& panel) override;
    void release() override;

    // Whether panels are kept above the lock screen now (from the first attach to the release).
    bool lifting() const;

    // Whether the server stopped fighting a locker for the top of the stack.
    bool gaveUp() const;
    // Whether the panels sit in the Composite overlay window now.
    bool inOverlayWindow() const;
    // Where the "cannot be shown" line also goes; none by default.
    void setProgramLog(Log* log);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ojovela::linux_platform
