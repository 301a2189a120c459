#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "base/Dispatch.h"
#include "base/Signal.h"
#include "base/Tween.h"
#include "ui/CameraPreview.h"
#include "ui/ViewClock.h"
#include "ui/WindowParts.h"
#include "windows/TestModel.h"

namespace ojovela::ui {

// The live test window's content: the circular preview inside an outline that turns green on a
// match, the verdict, the four readings, and the button that plays the unlock sequence once.
class TestView final : public QWidget {
  public:
    static constexpr int width = 420;
    static constexpr int height = 600;

    TestView(TestModel& model, MainQueue& main, QWidget* parent = nullptr);
    ~TestView() override;

    void setClock(ViewClock clock);
    // Moves the outline's colour to the clock's time; the view's own timer calls it.
    void refresh();

    QLabel* verdict() const { return verdict_; }
    // The values of the rows "Diferencia", "Umbral", "Atención" and "Parpadeo".
    QLabel* value(int row) const { return values_.at(static_cast<std::size_t>(row)); }
    PrimaryButton* primaryButton() const { return primary_; }
    CameraPreview* preview() const { return preview_; }
    // The outline's colour now.
    QColor outlineColour() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class Outline;
    void showReading(const TestModel::Reading& reading);

    TestModel& model_;
    ViewClock clock_ = steadyViewClock();
    QPointer<QLabel> verdict_;
    std::vector<QLabel*> values_;
    QPointer<PrimaryButton> primary_;
    QPointer<CameraPreview> preview_;
    QPointer<Outline> outline_;
    Tween match_;
    QTimer frames_;
    Connection connection_;
};

}  // namespace ojovela::ui
