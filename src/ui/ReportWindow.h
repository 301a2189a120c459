#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "report/ReportModel.h"

namespace ojovela::ui {

class ReportView;

// The problem-report window: made once and kept for the life of the process. Opening it while
// hidden starts an empty form on a new model; opening it while on screen keeps the form.
// Closing only hides it.
class ReportWindow {
  public:
    using ModelFactory = std::function<std::unique_ptr<ReportModel>()>;

    explicit ReportWindow(ModelFactory makeModel);
    ~ReportWindow();
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;

    // Shows the window, centred the first time, in front and focused.
    void open();
    void close();

    // Present once `open` has run.
    QWidget* window() const { return window_.get(); }
    ReportModel* model() const { return model_.get(); }
    ReportView* view() const { return view_; }

  private:
    ModelFactory makeModel_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<ReportModel> model_;
    ReportView* view_ = nullptr;
};

}  // namespace ojovela::ui
