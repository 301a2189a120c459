#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

#include "base/Signal.h"
#include "windows/GuideModel.h"

class QLabel;
class QPushButton;

namespace ojovela::ui {

// The guide's dark window content: a page counter, one page of the model, the page dots and
// the two buttons. Done steps show a check badge in `green`. Polling runs while it is shown.
class GuideView final : public QWidget {
    Q_OBJECT

  public:
    GuideView(GuideModel& model, QColor green, QWidget* parent = nullptr);
    ~GuideView() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    class Picture;
    class Dots;
    void showModel();

    GuideModel& model_;
    QColor green_;
    std::vector<Connection> connections_;

    QLabel* counter_ = nullptr;
    Picture* picture_ = nullptr;
    QLabel* stepLine_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* pageButton_ = nullptr;
    Dots* dots_ = nullptr;
    QPushButton* primary_ = nullptr;
    QPushButton* secondary_ = nullptr;
};

}  // namespace ojovela::ui
