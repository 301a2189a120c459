#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace ojovela::ui {

// The small pictures of the settings window and the guide, drawn as line art in `rect` with
// `color`, so that they scale and take any tint.
enum class Symbol { face, key, hand, openLock };

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& color);
// A filled disc with a check mark cut out in `mark`'s colour.
void drawCheckBadge(QPainter& painter, const QRectF& rect, const QColor& disc, const QColor& mark);

// The accent of done steps and of the enrolled face.
inline QColor accentGreen() {
    return QColor::fromRgbF(0.19f, 0.82f, 0.35f);
}

}  // namespace ojovela::ui
