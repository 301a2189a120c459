#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace ojovela::ui {

namespace {

QPen linePen(const QRectF& rect, const QColor& color, double weight = 0.07) {
    QPen pen(color, std::max(1.0, rect.width() * weight));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Four corner brackets around two eyes, a nose and a smile.
void drawFace(QPainter& p, const QRectF& r, const QColor& color) {
    p.setPen(linePen(r, color));
    const double s = r.width(), arm = s * 0.28, x0 = r.left(), y0 = r.top();
    const double x1 = r.right(), y1 = r.bottom();
    QPainterPath corners;
    corners.moveTo(x0, y0 + arm), corners.lineTo(x0, y0), corners.lineTo(x0 + arm, y0);
    corners.moveTo(x1 - arm, y0), corners.lineTo(x1, y0), corners.lineTo(x1, y0 + arm);
    corners.moveTo(x1, y1 - arm), corners.lineTo(x1, y1), corners.lineTo(x1 - arm, y1);
    corners.moveTo(x0 + arm, y1), corners.lineTo(x0, y1), corners.lineTo(x0, y1 - arm);
    p.drawPath(corners);
    const QPointF c = r.center();
    p.drawLine(QPointF(c.x() - s * 0.17, c.y() - s * 0.14),
               QPointF(c.x() - s * 0.17, c.y() - s * 0.06));
    p.drawLine(QPointF(c.x() + s * 0.17, c.y() - s * 0.14),
               QPointF(c.x() + s * 0.17, c.y() - s * 0.06));
    QPainterPath nose;
    nose.moveTo(c.x(), c.y() - s * 0.12);
    nose.lineTo(c.x(), c.y() + s * 0.04);
    nose.lineTo(c.x() - s * 0.04, c.y() + s * 0.04);
    p.drawPath(nose);
    QPainterPath smile;
    smile.moveTo(c.x() - s * 0.17, c.y() + s * 0.15);
    smile.quadTo(c.x(), c.y() + s * 0.27, c.x() + s * 0.17, c.y() + s * 0.15);
    p.drawPath(smile);
}

void drawKey(QPainter& p, const QRectF& r, const QColor& color) {
    const double s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath key;
    key.addEllipse(QRectF(r.left() + s * 0.05, r.top() + s * 0.3, s * 0.4, s * 0.4));
    key.addRect(QRectF(r.left() + s * 0.4, r.top() + s * 0.44, s * 0.55, s * 0.12));
    key.addRect(QRectF(r.left() + s * 0.72, r.top() + s * 0.5, s * 0.09, s * 0.2));
    key.addRect(QRectF(r.left() + s * 0.85, r.top() + s * 0.5, s * 0.09, s * 0.16));
    QPainterPath hole;
    hole.addEllipse(QRectF(r.left() + s * 0.14, r.top() + s * 0.43, s * 0.14, s * 0.14));
    p.drawPath(key.subtracted(hole));
}

void drawHand(QPainter& p, const QRectF& r, const QColor& color) {
    const double s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(r.left() + s * 0.22, r.top() + s * 0.45, s * 0.56, s * 0.5),
                        s * 0.18, s * 0.18);
    const double tops[] = {0.18, 0.08, 0.1, 0.2};
    for (int i = 0; i < 4; ++i) {
        hand.addRoundedRect(
            QRectF(r.left() + s * (0.22 + i * 0.145), r.top() + s * tops[i], s * 0.12, s * 0.5),
            s * 0.06, s * 0.06);
    }
    QTransform tilt;
    tilt.translate(r.left() + s * 0.2, r.top() + s * 0.62).rotate(-35);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-s * 0.06, -s * 0.06, s * 0.12, s * 0.34), s * 0.06, s * 0.06);
    p.drawPath(hand.united(tilt.map(thumb)));
}

void drawOpenLock(QPainter& p, const QRectF& r, const QColor& color) {
    const double s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(r.left() + s * 0.1, r.top() + s * 0.45, s * 0.6, s * 0.48), s * 0.08,
                      s * 0.08);
    QPen shackle = linePen(r, color, 0.1);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(r.left() + s * 0.52, r.top() + s * 0.45);
    arc.lineTo(r.left() + s * 0.52, r.top() + s * 0.28);
    arc.arcTo(QRectF(r.left() + s * 0.52, r.top() + s * 0.07, s * 0.36, s * 0.4), 180, -180);
    arc.lineTo(r.left() + s * 0.88, r.top() + s * 0.33);
    p.drawPath(arc);
}

}  // namespace

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (symbol) {
        case Symbol::face:
            drawFace(painter, rect, color);
            break;
        case Symbol::key:
            drawKey(painter, rect, color);
            break;
        case Symbol::hand:
            drawHand(painter, rect, color);
            break;
        case Symbol::openLock:
            drawOpenLock(painter, rect, color);
            break;
    }
    painter.restore();
}

void drawCheckBadge(QPainter& painter, const QRectF& rect, const QColor& disc, const QColor& mark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(rect);
    QPen pen(mark, rect.width() * 0.11);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const double s = rect.width();
    QPainterPath check;
    check.moveTo(rect.left() + s * 0.28, rect.top() + s * 0.52);
    check.lineTo(rect.left() + s * 0.44, rect.top() + s * 0.68);
    check.lineTo(rect.left() + s * 0.73, rect.top() + s * 0.35);
    painter.drawPath(check);
    painter.restore();
}

}  // namespace ojovela::ui
