#pragma once

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "base/Signal.h"
#include "base/Tween.h"
#include "ui/ViewClock.h"
#include "windows/GuideModel.h"

class QLabel;
class QPushButton;

namespace ojovela::ui {

class PrimaryButton;

// The guide's dark window content: a page counter, one page of the model, the page dots and
// the two buttons. A new page slides in from 30 points to the right while fading in, the old
// one leaves 30 points to the left fading out; done steps show a check badge in `green` that
// scales and fades in. Return presses the primary button. Polling runs while it is shown.
class GuideView final : public QWidget {
    Q_OBJECT

  public:
    static constexpr double slide = 30;

    GuideView(GuideModel& model, QColor green, QWidget* parent = nullptr);
    ~GuideView() override;

    // Renders and tests draw at a time they set; `refresh` then moves the animations there.
    void setClock(ViewClock clock);
    void refresh();

    // The page shown (or coming in), the one leaving while the change runs, and the buttons.
    QWidget* page() const;
    QWidget* leavingPage() const;
    PrimaryButton* primaryButton() const { return primary_; }
    // The step's check badge now: 0 absent, 1 full size and opaque.
    double badgeAmount() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class Picture;
    class Dots;
    class Page;
    class PageArea;

    void showPage(const Animation& animation);
    void stepChanged(const Animation& animation);
    void showChrome();

    GuideModel& model_;
    QColor green_;
    ViewClock clock_ = steadyViewClock();
    std::vector<Connection> connections_;

    QLabel* counter_ = nullptr;
    PageArea* area_ = nullptr;
    QPointer<Page> page_;
    QPointer<Page> leaving_;
    Tween transition_{1};
    Dots* dots_ = nullptr;
    PrimaryButton* primary_ = nullptr;
    QPushButton* secondary_ = nullptr;
    QTimer frames_;
};

}  // namespace ojovela::ui
