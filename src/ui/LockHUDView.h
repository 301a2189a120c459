#pragma once

#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "base/Signal.h"
#include "base/Tween.h"
#include "overlay/HUDModel.h"
#include "overlay/NotchGeometry.h"
#include "ui/ViewClock.h"

namespace ojovela::ui {

// The overlay's drawing: a black outline growing out of the camera notch with a white padlock
// in its left wing that opens on success and shakes on failure. Fills a panel of the
// geometry's panel size, aligned to its top centre.
class LockHUDView : public QWidget {
  public:
    LockHUDView(HUDModel& model, const NotchGeometry& geometry, QWidget* parent = nullptr);

    // Takes the clock to draw at from now on; the view jumps to its targets.
    void setClock(ViewClock clock);
    bool animating() const;
    bool animatingAt(double now) const;
    // Whether another frame is due: the last paint was drawn mid-animation.
    bool drawsAnotherFrame() const { return frames_.isActive(); }
    // Draws the view as at the clock's time, into a painter over the view's rectangle.
    void paint(QPainter& painter);

    // The black outline as last drawn, in the view's coordinates; empty while nothing shows.
    // Everything the view draws lies inside it.
    QPainterPath outline() const;
    // Called after a paint that changed the outline (a window shaped to it follows it).
    void setOutlineListener(std::function<void(const QPainterPath&)> listener);

    // The animations of the view's own changes.
    static Animation expandAnimation(bool expanding);
    static Animation padlockFadeAnimation(bool expanding);
    static constexpr Animation symbolAnimation = Animation::spring(0.3, 0.7);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void onExpanded(bool expanded);
    void onState(GlyphState state);
    void buildSymbols();
    const QPainterPath& notchPath(double width) const;
    void drawSymbol(QPainter& painter, QPointF centre, bool open, double weight);

    HUDModel& model_;
    NotchGeometry geometry_;
    ViewClock clock_ = steadyViewClock();
    Tween expansion_;
    Tween padlockOpacity_;
    Tween success_;
    Tween shakes_;
    Connection expandedChanged_;
    Connection stateChanged_;
    Connection shakesChanged_;
    QTimer frames_;

    std::function<void(const QPainterPath&)> outlineListener_;
    double drawnWidth_ = -1;  // the outline's width as last drawn; -1 when invisible
    double drawnAt_ = 0;      // the clock's time of the last paint
    double drawnX_ = 0;
    double reportedWidth_ = -2;
    mutable double notchWidth_ = -1;  // the outline is built once per width
    mutable QPainterPath notch_;
    QPainterPath symbolBody_[2];
    QPainterPath symbolShackle_[2];
    double shackleWidth_ = 0;
};

}  // namespace ojovela::ui
