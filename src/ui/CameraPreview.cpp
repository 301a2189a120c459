#include "ui/CameraPreview.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace ojovela::ui {

CameraPreview::CameraPreview(Camera& camera, MainQueue& main, QWidget* parent)
    : CameraPreview(main, parent) {
    camera.setPreviewSink(feed_->sink());
}

CameraPreview::CameraPreview(MainQueue& main, QWidget* parent) : QWidget(parent), main_(main) {
    // The converter thread only posts; the weak pointer is made here, on the main thread.
    feed_ = PreviewFeed::make([&main, weak = weakFactory_.weakPtr()] {
        main.post(bindWeak(weak, [](CameraPreview& self) { self.showNewest(); }));
    });
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    main_.after(firstFrameWait,
                weakFactory_.bind([](CameraPreview& self) { self.giveUpWaiting(); }));
}

CameraPreview::~CameraPreview() {
    // After this no hand-over is announced; one already posted finds the preview gone.
    feed_->close();
}

void CameraPreview::setSaturation(double saturation) {
    saturation = std::clamp(saturation, 0.0, 1.0);
    if (saturation == saturation_) return;
    saturation_ = saturation;
    feed_->setWantsGrey(saturation_ < 1);
    update();
}

void CameraPreview::setPictureOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void CameraPreview::setCircleScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    update();
}

void CameraPreview::showNewest() {
    if (auto picture = feed_->take()) showPicture(std::move(*picture));
}

void CameraPreview::showPicture(PreviewFeed::Picture picture) {
    if (picture.colour.isNull()) return;
    picture_ = std::move(picture);
    state_ = State::live;
    update();
    Q_EMIT pictureShown();
}

void CameraPreview::giveUpWaiting() {
    if (state_ != State::waiting) return;
    state_ = State::noPicture;
    update();
}

void CameraPreview::paintCircle(QPainter& painter, const QRectF& circle) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    painter.setOpacity(opacity_);
    if (picture_.colour.isNull()) {
        painter.fillRect(circle, QColor(255, 255, 255, 20));
    } else {
        painter.drawImage(circle, picture_.colour);
        // Less saturation is a blend towards the picture's own grey.
        if (saturation_ < 1 && !picture_.grey.isNull()) {
            painter.setOpacity(opacity_ * (1 - saturation_));
            painter.drawImage(circle, picture_.grey);
        }
    }
    painter.restore();
}

void CameraPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double side = std::min(width(), height()) * scale_;
    const QRectF circle(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2),
                        QSizeF(side, side));
    paintCircle(painter, circle);
}

void CameraPreview::resizeEvent(QResizeEvent*) {
    const double side = std::min(width(), height()) * devicePixelRatioF();
    feed_->setSide(static_cast<int>(std::lround(side)));
}

}  // namespace ojovela::ui
