/*
 * Draws a black shape at the top centre of a widget that widens with one animated value, plus a
 * padlock that cross-fades between closed and open. Model signals merely retarget tweens and ask
 * for a repaint; the values are sampled in paint. After each paint, paintEvent reports a changed
 * outline and runs or stops the frame timer, so the loop of timer, update and paint ends once the
 * tweens have settled. paint also stores the width, x and time that outline and paintEvent read
 * afterwards, so it has to come first.
 */
#include "ui/LockHUDView.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "overlay/Shapes.h"
#include "ui/PainterPath.h"

namespace ojovela::ui {

namespace {

constexpr double topRadius = 6;
constexpr double bottomRadius = 12;
// The padlock as a 13-point semibold symbol: it fills a 16-point box.
constexpr double symbolBox = 16;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

}  // namespace

// The tweens start at the model's current values, so a view built while the model is already
// expanded appears open at once and does not animate in.
LockHUDView::LockHUDView(HUDModel& model, const NotchGeometry& geometry, QWidget* parent)
    : QWidget(parent),
      model_(model),
      geometry_(geometry),
      expansion_(model.expanded.get() ? 1 : 0),
      padlockOpacity_(model.expanded.get() ? 1 : 0),
      success_(model.state.get() == GlyphState::success ? 1 : 0),
      shakes_(model.shakes.get()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const Size panel = geometry_.panelSize();
    resize(static_cast<int>(panel.width), static_cast<int>(panel.height));
    buildSymbols();

    frames_.setInterval(16);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, [this] { update(); });

    expandedChanged_ = model_.expanded.changed.connect(
        [this](bool expanded, const Animation&) { onExpanded(expanded); });
    stateChanged_ = model_.state.changed.connect(
        [this](GlyphState state, const Animation&) { onState(state); });
    // Shakes run on the animation the model passes along; the two handlers above ignore theirs and
    // choose their own.
    shakesChanged_ = model_.shakes.changed.connect([this](double shakes, const Animation& a) {
        shakes_.set(shakes, a, clock_());
        update();
    });
}

Animation LockHUDView::expandAnimation(bool expanding) {
    return Animation::spring(0.4, expanding ? 0.75 : 0.95);
}

// Opening, the fade begins 0.1 after the change and ends at 0.3, when the shape has had time to
// widen; closing, it starts at once and is over by 0.12.
Animation LockHUDView::padlockFadeAnimation(bool expanding) {
    return expanding ? Animation::easeOut(0.2).delayed(0.1) : Animation::easeIn(0.12);
}

void LockHUDView::setClock(ViewClock clock) {
    clock_ = std::move(clock);
    // Start times taken from the old clock mean nothing on the new one, so each tween is put on
    // its target and any running animation is dropped.
    expansion_.reset(expansion_.target());
    padlockOpacity_.reset(padlockOpacity_.target());
    success_.reset(success_.target());
    shakes_.reset(shakes_.target());
    update();
}

bool LockHUDView::animating() const {
    return animatingAt(clock_());
}

bool LockHUDView::animatingAt(double now) const {
    return expansion_.animating(now) || padlockOpacity_.animating(now) || success_.animating(now) ||
           shakes_.animating(now);
}

void LockHUDView::onExpanded(bool expanded) {
    const double now = clock_();
    const double target = expanded ? 1 : 0;
    // A repeated signal must not restart a running animation. Both tweens share their targets from
    // the constructor on, so testing one is enough.
    if (expansion_.target() != target) {
        expansion_.set(target, expandAnimation(expanded), now);
        padlockOpacity_.set(target, padlockFadeAnimation(expanded), now);
    }
    update();
}

void LockHUDView::onState(GlyphState state) {
    // Success is the one state with target 1, so a change between two other states leaves the
    // symbol as it is.
    const double target = state == GlyphState::success ? 1 : 0;
    if (success_.target() != target) success_.set(target, symbolAnimation, clock_());
    update();
}

void LockHUDView::buildSymbols() {
    // The box is centred on the origin, so that drawSymbol can translate to the centre and scale
    // about the padlock's middle.
    const Rect box{-symbolBox / 2, -symbolBox / 2, symbolBox, symbolBox};
    for (int open = 0; open < 2; ++open) {
        const shapes::PadlockSymbol symbol = shapes::padlockSymbol(box, open == 1);
        symbolBody_[open] = toPainterPath(symbol.body);
        symbolShackle_[open] = toPainterPath(symbol.shackle);
        shackleWidth_ = symbol.shackleWidth;
    }
}

// The path starts at x = 0 and callers place it. The result refers to the cache, which the next
// call with another width overwrites. The height comes from the geometry and needs no check.
const QPainterPath& LockHUDView::notchPath(double width) const {
    if (width != notchWidth_) {
        notch_ = toPainterPath(
            shapes::notchShape({0, 0, width, geometry_.notch.height}, topRadius, bottomRadius));
        notchWidth_ = width;
    }
    return notch_;
}

QPainterPath LockHUDView::outline() const {
    if (drawnWidth_ < 0) return {};
    return notchPath(drawnWidth_).translated(drawnX_, 0);
}

void LockHUDView::setOutlineListener(std::function<void(const QPainterPath&)> listener) {
    outlineListener_ = std::move(listener);
    // -2 equals neither a real width nor the -1 of an invisible view, so the next paint always
    // reports to the new listener.
    reportedWidth_ = -2;
}

void LockHUDView::paintEvent(QPaintEvent*) {
    {
        // The inner scope ends the painter before the listener runs, so the listener never meets
        // an active painter on this widget.
        QPainter painter(this);
        paint(painter);
    }
    if (outlineListener_ && drawnWidth_ != reportedWidth_) {
        reportedWidth_ = drawnWidth_;
        outlineListener_(outline());
    }
    // Judged at the painted time: on a busy machine the animation may have ended since, and a
    // frame drawn mid-way would otherwise stay on screen, the outline half grown.
    if (animatingAt(drawnAt_)) {
        // Starting an active timer would begin its 16 ms wait anew.
        if (!frames_.isActive()) frames_.start();
    } else {
        frames_.stop();
    }
}

void LockHUDView::paint(QPainter& painter) {
    // One reading of the clock serves all tweens, so the shape and the padlock belong to the same
    // instant.
    const double now = clock_();
    drawnAt_ = now;
    const double h = geometry_.notch.height;
    const double e = expansion_.value(now);
    // Without a notch there is nothing to grow out of: collapsed, the overlay is invisible.
    const double opacity = geometry_.hasNotch ? 1 : clamp01(e);
    // Set before the early return, so that outline is empty and paintEvent reports the
    // disappearance.
    drawnWidth_ = -1;
    if (opacity <= 0) return;

    // For a notch 200 wide and 32 high, the width is 212 collapsed and 212 + 2 * 44 = 300
    // expanded. `e` is not clamped here, so an overshoot shows as extra width.
    const double width = geometry_.notch.width + 12 + e * 2 * (12 + h);
    const double x = (this->width() - width) / 2;
    drawnWidth_ = width;
    drawnX_ = x;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.translate(x, 0);
    painter.fillPath(notchPath(width), Qt::black);

    const double padlockAlpha = clamp01(padlockOpacity_.value(now));
    if (padlockAlpha > 0) {
        painter.setOpacity(opacity * padlockAlpha);
        const double shake = shapes::shakeOffset(shakes_.value(now));
        // With h = 32 the centre is at x = 6 + 22 = 28, y = 16, measured from the outline's left
        // edge because of the translate above.
        const QPointF centre(6 + (h + 12) / 2 + shake, h / 2);
        const double s = success_.value(now);
        // The weights add up to 1. If the spring overshoots to s = 1.05, the closed padlock gets
        // -0.05 and is skipped, while the open one is drawn at scale 1.025 with its opacity
        // clamped.
        drawSymbol(painter, centre, false, 1 - s);
        drawSymbol(painter, centre, true, s);
    }
    painter.restore();
}

// The symbol swap: the leaving padlock shrinks and fades as the coming one grows in.
void LockHUDView::drawSymbol(QPainter& painter, QPointF centre, bool open, double weight) {
    if (weight <= 0.001) return;
    const double scale = 0.5 + 0.5 * weight;
    painter.save();
    // setOpacity replaces the current value, so it is multiplied in here to keep the fade that
    // paint has set.
    painter.setOpacity(painter.opacity() * clamp01(weight));
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.fillPath(symbolBody_[open], Qt::white);
    painter.strokePath(symbolShackle_[open],
                       QPen(Qt::white, shackleWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.restore();
}

}  // namespace ojovela::ui
