#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "base/Dispatch.h"
#include "base/WeakPtr.h"
#include "face/Camera.h"
#include "ui/PreviewFeed.h"

class QPainter;

namespace ojovela::ui {

// A camera's live picture, mirrored like a mirror, filling a circle and cropped to it. Frames
// are converted off the main thread and only the newest is shown. When the camera has given no
// frame after `firstFrameWait` seconds, the preview stops waiting and shows an empty circle;
// a frame that comes later is still shown.
class CameraPreview : public QWidget {
    Q_OBJECT

  public:
    static constexpr double firstFrameWait = 4;
    enum class State { waiting, live, noPicture };

    CameraPreview(Camera& camera, MainQueue& main, QWidget* parent = nullptr);
    // Frames come only through `sink`: pictures of the windows, tests.
    explicit CameraPreview(MainQueue& main, QWidget* parent = nullptr);
    ~CameraPreview() override;

    // For a camera queue; safe to call after the preview is gone.
    FrameSink sink() const { return feed_->sink(); }

    // 1 shows the colours as they are, 0 in grey.
    void setSaturation(double saturation);
    void setPictureOpacity(double opacity);
    // The circle's size relative to the widget, about its centre.
    void setCircleScale(double scale);
    double saturation() const { return saturation_; }
    double pictureOpacity() const { return opacity_; }
    double circleScale() const { return scale_; }

    State state() const { return state_; }
    // What the circle shows, at the widget's pixel size; null before the first frame.
    const QImage& picture() const { return picture_.colour; }
    std::uint64_t shownSequence() const { return picture_.sequence; }

    // Main thread: shows the newest converted picture, if any. The hand-over calls it.
    void showNewest();
    // Main thread: shows `picture` as if the camera had just given it.
    void showPicture(PreviewFeed::Picture picture);
    // Draws the circle into `circle`, as the widget does.
    void paintCircle(QPainter& painter, const QRectF& circle) const;

  Q_SIGNALS:
    void pictureShown();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void giveUpWaiting();

    MainQueue& main_;
    std::shared_ptr<PreviewFeed> feed_;
    PreviewFeed::Picture picture_;
    State state_ = State::waiting;
    double saturation_ = 1;
    double opacity_ = 1;
    double scale_ = 1;
    WeakPtrFactory<CameraPreview> weakFactory_{this};
};

}  // namespace ojovela::ui
