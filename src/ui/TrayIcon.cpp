#include "ui/TrayIcon.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include "overlay/Shapes.h"
#include "ui/PainterPath.h"

namespace ojovela::ui {

namespace {
constexpr double framePoints = 16;
constexpr double padding = 1;
constexpr double lineWidth = 1.28;
}  // namespace

QImage trayIconImage(double scale) {
    const int side = static_cast<int>(framePoints * scale + 0.5);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const Rect frame{padding, padding, framePoints - 2 * padding, framePoints - 2 * padding};
    painter.drawPath(toPainterPath(shapes::logoMark(frame)));
    return image;
}

QIcon trayIcon() {
    QIcon icon;
    for (double scale : {1.0, 2.0}) {
        const QImage image = trayIconImage(scale);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    icon.setIsMask(true);
    return icon;
}

}  // namespace ojovela::ui
