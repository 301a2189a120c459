#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <span>

#include "base/Tween.h"
#include "ui/ViewClock.h"

class QPainter;

namespace ojovela::ui {

// The dark windows' colours.
namespace colours {
inline const QColor buttonBlue = QColor::fromRgbF(0, 0.48f, 1.0f);
inline const QColor linkBlue = QColor::fromRgbF(0.25f, 0.6f, 1.0f);
inline const QColor glyphGreen = QColor::fromRgbF(0.2f, 0.84f, 0.4f);
inline const QColor tickGreen = QColor::fromRgbF(0.19f, 0.82f, 0.35f);
inline const QColor glyphRed = QColor::fromRgbF(1.0f, 0.27f, 0.23f);
}  // namespace colours

// The views' animation frames: about sixty a second.
inline constexpr int frameMilliseconds = 16;

// A label in the system font at `points`, white at `opacity`, centred and wrapping.
QLabel* textLabel(const QString& text, int points, QFont::Weight weight, double opacity = 1);

// The large blue button of the windows: full width, 50 points high, 14-point corners. While
// pressed its label shrinks to 0.97 and fades to 85 %, easing back over 0.12 s. The view that
// shows it makes Return press it.
class PrimaryButton final : public QPushButton {
  public:
    explicit PrimaryButton(const QString& title, QWidget* parent = nullptr);
    void setClock(ViewClock clock) { clock_ = std::move(clock); }
    // 0 released, 1 fully pressed.
    double pressedAmount() const { return pressed_.value(clock_()); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void press(bool down);

    ViewClock clock_ = steadyViewClock();
    Tween pressed_;
    QTimer frames_;
};

// A plain text button in link blue, 15 points medium.
QPushButton* secondaryButton(const QString& title);

// The enrollment ring's ticks round `centre`, `radius` points out; lit ones in tick green.
void paintTicks(QPainter& painter, QPointF centre, std::span<const bool> ticks, double radius,
                std::optional<double> focus);

// A pair of eyeglasses, our own drawing, `width` points wide, centred on `centre`.
void paintEyeglasses(QPainter& painter, QPointF centre, double width, const QColor& colour);

}  // namespace ojovela::ui
