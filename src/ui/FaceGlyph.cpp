#include "ui/FaceGlyph.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "overlay/Shapes.h"
#include "ui/PainterPath.h"

namespace ojovela::ui {

namespace {
constexpr double lockFraction = 0.64;
constexpr double perspective = 0.6;
constexpr double maxShake = 12;
}  // namespace

FaceGlyph::FaceGlyph(double size, QWidget* parent)
    : QWidget(parent), size_(size), color_(palette().color(QPalette::WindowText)) {
    setAttribute(Qt::WA_TranslucentBackground);
    frames_.setInterval(16);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, [this] { update(); });
}

double FaceGlyph::lineWidth(double size) {
    return std::max(2.0, 0.06 * size);
}

Animation FaceGlyph::openAnimation(bool opening) {
    return opening ? Animation::spring(0.42, 0.58).delayed(0.1) : Animation::easeOut(0.15);
}

void FaceGlyph::setState(GlyphState state) {
    const bool opening = state == GlyphState::success;
    if (opening != (state_ == GlyphState::success)) {
        open_.set(opening ? 1 : 0, openAnimation(opening), clock_());
    }
    state_ = state;
    update();
}

void FaceGlyph::setColor(const QColor& color) {
    color_ = color;
    update();
}

void FaceGlyph::setGlyphSize(double size) {
    size_ = size;
    updateGeometry();
    update();
}

void FaceGlyph::setShakes(double shakes, const Animation& animation) {
    shakes_.set(shakes, animation, clock_());
    update();
}

void FaceGlyph::setClock(ViewClock clock) {
    clock_ = std::move(clock);
    open_.reset(open_.target());
    shakes_.reset(shakes_.target());
    update();
}

bool FaceGlyph::animating() const {
    const double now = clock_();
    return state_ == GlyphState::scanning || open_.animating(now) || shakes_.animating(now);
}

// The brackets lie on the glyph's edges: half their stroke falls outside it. A shake moves it
// up to 12 points either way.
QSize FaceGlyph::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ + lineWidth(size_)));
    return {side + 2 * static_cast<int>(maxShake), side};
}

QPen FaceGlyph::pen() const {
    QPen pen(color_, lineWidth(size_), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Paths depend on the size and the padlock's opening only; the wobble moves them whole. They
// are kept as flattened stroke outlines, which a frame only fills.
void FaceGlyph::buildPaths(double open) {
    constexpr double detail = 4;
    if (size_ != pathSize_) {
        corners_ =
            flatStroke(toPainterPath(shapes::glyphCorners({0, 0, size_, size_}, 0)), pen(), detail);
        pathSize_ = size_;
        pathOpen_ = -1;
    }
    if (open != pathOpen_) {
        const double side = size_ * lockFraction;
        lock_ =
            flatStroke(toPainterPath(shapes::lockFace({-side / 2, -side / 2, side, side}, open)),
                       pen(), detail);
        pathOpen_ = open;
    }
}

void FaceGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
    if (animating()) {
        if (!frames_.isActive()) frames_.start();
    } else {
        frames_.stop();
    }
}

void FaceGlyph::paint(QPainter& painter) {
    const double now = clock_();
    buildPaths(open_.value(now));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((width() - size_) / 2 + shapes::shakeOffset(shakes_.value(now)),
                      (height() - size_) / 2);
    painter.fillPath(corners_, color_);

    painter.translate(size_ / 2, size_ / 2);
    if (state_ == GlyphState::scanning) {
        const shapes::Wobble w = shapes::scanningWobble(now, size_);
        painter.translate(w.dx, w.dy);
        const double distance = size_ * lockFraction / perspective;
        painter.setTransform(perspectiveTurn(w.aroundVertical, w.aroundHorizontal, distance), true);
    }
    painter.fillPath(lock_, color_);
    painter.restore();
}

}  // namespace ojovela::ui
