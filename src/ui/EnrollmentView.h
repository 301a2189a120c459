#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "base/Dispatch.h"
#include "base/Signal.h"
#include "base/Tween.h"
#include "enrollment/EnrollmentModel.h"
#include "ui/CameraPreview.h"
#include "ui/ViewClock.h"
#include "ui/WindowParts.h"

namespace ojovela::ui {

// The enrollment window's content: one screen per step of the model, the live mirrored
// picture inside the tick ring while scanning, and the buttons that drive the model. Screens
// slide and fade into each other; the ring follows `faceInFrame` with the model's spring.
class EnrollmentView final : public QWidget {
  public:
    struct Actions {
        std::function<bool()> hasStoredPassword = [] { return false; };
        std::function<void()> close = [] {};
        std::function<void()> openSettings = [] {};
    };

    static constexpr int width = 420;
    static constexpr int height = 600;
    static constexpr double slide = 30;
    // The instruction line's cross-fade when its text changes.
    static constexpr double instructionFade = 0.25;

    EnrollmentView(EnrollmentModel& model, MainQueue& main, Actions actions,
                   QWidget* parent = nullptr);
    ~EnrollmentView() override;

    // Renders and tests draw at a time they set; `refresh` then moves the animations there.
    void setClock(ViewClock clock);
    void refresh();

    // The screen shown (or coming in), its primary button and its secondary one, if any.
    QWidget* screen() const { return current_; }
    PrimaryButton* primaryButton() const { return primary_; }
    QPushButton* secondaryButton() const { return secondary_; }
    CameraPreview* preview() const { return preview_; }
    // The ring's look now: scale, and the picture's saturation and opacity.
    double ringScale() const;
    double pictureSaturation() const;
    double pictureOpacity() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class ScanRing;
    class DoneRing;
    class FadingLine;

    void showStep(const Animation& animation);
    QWidget* buildScreen();
    QWidget* buildScanning();
    QWidget* buildCommon(QWidget* picture, const QString& title, const QString& body,
                         const QString& primary, std::function<void()> primaryAction,
                         const QString& secondary, std::function<void()> secondaryAction);
    QWidget* glyph(double size, const QColor& colour, bool success, bool badge);
    void updateScanTexts();
    void faceInFrameChanged(const Animation& animation);

    EnrollmentModel& model_;
    MainQueue& main_;
    Actions actions_;
    ViewClock clock_ = steadyViewClock();
    std::vector<Connection> connections_;

    QPointer<QWidget> current_;
    QPointer<QWidget> leaving_;
    Tween transition_{1};
    QPointer<PrimaryButton> primary_;
    QPointer<QPushButton> secondary_;
    QPointer<QLabel> header_;
    QPointer<FadingLine> instruction_;
    QPointer<ScanRing> ring_;
    QPointer<CameraPreview> preview_;
    Tween inFrame_;
    QTimer frames_;
};

}  // namespace ojovela::ui
