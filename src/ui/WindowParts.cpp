#include "ui/WindowParts.h"

#include <QPainter>
#include <QPainterPath>

#include "windows/TickRing.h"

namespace ojovela::ui {

namespace {
constexpr double pressDuration = 0.12;
}  // namespace

QLabel* textLabel(const QString& text, int points, QFont::Weight weight, double opacity) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(points);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    QColor white(Qt::white);
    white.setAlphaF(static_cast<float>(opacity));
    palette.setColor(QPalette::WindowText, white);
    label->setPalette(palette);
    return label;
}

PrimaryButton::PrimaryButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setFixedHeight(50);
    setDefault(true);
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    frames_.setInterval(frameMilliseconds);
    connect(&frames_, &QTimer::timeout, this, [this] {
        update();
        if (!pressed_.animating(clock_())) frames_.stop();
    });
    connect(this, &QPushButton::pressed, this, [this] { press(true); });
    connect(this, &QPushButton::released, this, [this] { press(false); });
}

void PrimaryButton::press(bool down) {
    pressed_.set(down ? 1 : 0, Animation::easeOut(pressDuration), clock_());
    frames_.start();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, isEnabled() ? colours::buttonBlue : colours::buttonBlue.darker(180));
    const double amount = pressedAmount();
    const double scale = 1 - 0.03 * amount;
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setOpacity(1 - 0.15 * amount);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

QPushButton* secondaryButton(const QString& title) {
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    button->setStyleSheet(QString("QPushButton { color: %1; background: transparent; border: none; "
                                  "padding: 4px; } QPushButton:pressed { color: %2; }")
                              .arg(colours::linkBlue.name(), colours::linkBlue.darker(130).name()));
    return button;
}

void paintTicks(QPainter& painter, QPointF centre, std::span<const bool> ticks, double radius,
                std::optional<double> focus) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const TickLook& look : tickLooks(ticks, focus)) {
        painter.save();
        painter.translate(centre);
        painter.rotate(look.degrees);
        const QRectF capsule(-TickLook::width / 2, -look.distance(radius) - look.length / 2,
                             TickLook::width, look.length);
        QColor colour = look.lit ? colours::tickGreen : QColor(Qt::white);
        if (!look.lit) colour.setAlphaF(static_cast<float>(look.opacity));
        painter.setBrush(colour);
        painter.drawRoundedRect(capsule, TickLook::width / 2, TickLook::width / 2);
        painter.restore();
    }
    painter.restore();
}

void paintEyeglasses(QPainter& painter, QPointF centre, double width, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = width / 30;
    QPen pen(colour, 2.4 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double lens = 5.6 * unit;   // radius
    const double apart = 7.4 * unit;  // lens centres from the middle
    const QPointF left = centre + QPointF(-apart, 1.5 * unit);
    const QPointF right = centre + QPointF(apart, 1.5 * unit);
    painter.drawEllipse(left, lens, lens * 0.9);
    painter.drawEllipse(right, lens, lens * 0.9);
    // The bridge, a shallow arch between the lenses.
    QPainterPath bridge;
    bridge.moveTo(left + QPointF(lens * 0.75, -lens * 0.45));
    bridge.quadTo(centre + QPointF(0, -2.2 * unit), right + QPointF(-lens * 0.75, -lens * 0.45));
    painter.drawPath(bridge);
    // The temples, going back from the outer edges.
    painter.drawLine(left + QPointF(-lens, -0.5 * unit),
                     left + QPointF(-lens - 2.4 * unit, -4 * unit));
    painter.drawLine(right + QPointF(lens, -0.5 * unit),
                     right + QPointF(lens + 2.4 * unit, -4 * unit));
    painter.restore();
}

}  // namespace ojovela::ui
