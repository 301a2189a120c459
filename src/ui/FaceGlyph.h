#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QTimer>
#include <QWidget>

#include "base/Tween.h"
#include "overlay/GlyphState.h"
#include "ui/ViewClock.h"

namespace ojovela::ui {

// The face padlock inside viewfinder brackets, stroked in one colour: it wobbles while
// scanning, opens on success and shakes when its counter rises.
class FaceGlyph : public QWidget {
  public:
    explicit FaceGlyph(double size = 120, QWidget* parent = nullptr);

    void setState(GlyphState state);
    GlyphState state() const { return state_; }
    void setColor(const QColor& color);
    // The side of the square glyph, centred in the widget (which should leave room for half a
    // line width around it, and for the shake at the sides: see sizeHint).
    void setGlyphSize(double size);
    // One shake per unit the counter rises, played over `animation`.
    void setShakes(double shakes, const Animation& animation = Animation::linear(0.55));

    void setClock(ViewClock clock);
    bool animating() const;
    void paint(QPainter& painter);

    QSize sizeHint() const override;

    static double lineWidth(double size);
    static Animation openAnimation(bool opening);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void buildPaths(double open);
    QPen pen() const;

    GlyphState state_ = GlyphState::idle;
    double size_;
    QColor color_;
    ViewClock clock_ = steadyViewClock();
    Tween open_;
    Tween shakes_;
    QTimer frames_;

    double pathSize_ = -1;
    double pathOpen_ = -1;
    QPainterPath corners_;
    QPainterPath lock_;
};

}  // namespace ojovela::ui
