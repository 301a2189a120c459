#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>

namespace ojovela::ui::testing {

// An offscreen render at 2 pixels per point, read back in points.
class RenderProbe {
  public:
    static constexpr double scale = 2;

    RenderProbe(QSizeF points, const std::function<void(QPainter&)>& draw)
        : image_(static_cast<int>(points.width() * scale),
                 static_cast<int>(points.height() * scale), QImage::Format_ARGB32_Premultiplied) {
        image_.setDevicePixelRatio(scale);
        image_.fill(Qt::transparent);
        QPainter painter(&image_);
        draw(painter);
    }

    const QImage& image() const { return image_; }

    // The pixel under the point (x, y).
    QRgb at(double x, double y) const {
        const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
        if (px < 0 || py < 0 || px >= image_.width() || py >= image_.height()) return 0;
        return image_.pixel(px, py);
    }
    int alpha(double x, double y) const { return qAlpha(at(x, y)); }
    bool inked(double x, double y) const { return alpha(x, y) > 160; }
    bool clear(double x, double y) const { return alpha(x, y) < 40; }
    bool white(double x, double y) const {
        const QRgb p = at(x, y);
        return qAlpha(p) > 160 && qRed(p) > 200;
    }
    bool fullyTransparent() const {
        for (int y = 0; y < image_.height(); ++y) {
            for (int x = 0; x < image_.width(); ++x) {
                if (qAlpha(image_.pixel(x, y)) != 0) return false;
            }
        }
        return true;
    }

    // The alpha-weighted centre, in points, of the pixels within `area` that `keep` accepts.
    QPointF centroid(QRectF area, const std::function<bool(QRgb)>& keep) const {
        double sx = 0, sy = 0, total = 0;
        for (int y = 0; y < image_.height(); ++y) {
            for (int x = 0; x < image_.width(); ++x) {
                const QPointF p((x + 0.5) / scale, (y + 0.5) / scale);
                const QRgb c = image_.pixel(x, y);
                if (!area.contains(p) || !keep(c)) continue;
                sx += p.x() * qAlpha(c);
                sy += p.y() * qAlpha(c);
                total += qAlpha(c);
            }
        }
        return total > 0 ? QPointF(sx / total, sy / total) : QPointF(-1, -1);
    }

    // The leftmost and rightmost inked columns along the row at `y`, in points.
    std::pair<double, double> inkedSpan(double y) const {
        const int py = static_cast<int>(y * scale);
        int left = -1, right = -1;
        for (int x = 0; x < image_.width(); ++x) {
            if (qAlpha(image_.pixel(x, py)) > 127) {
                if (left < 0) left = x;
                right = x + 1;
            }
        }
        return {left / scale, right / scale};
    }

  private:
    QImage image_;
};

}  // namespace ojovela::ui::testing
