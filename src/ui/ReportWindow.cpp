#include "ui/ReportWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/ReportView.h"

namespace ojovela::ui {

ReportWindow::ReportWindow(ModelFactory makeModel) : makeModel_(std::move(makeModel)) {}

ReportWindow::~ReportWindow() {
    // The view observes the model: it goes first.
    window_.reset();
    model_.reset();
}

void ReportWindow::open() {
    if (!window_) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint |
                                                         Qt::WindowCloseButtonHint |
                                                         Qt::WindowMinimizeButtonHint);
        window_->setWindowTitle("Reportar un problema");
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window_->setFixedSize(ReportView::width, ReportView::height);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
    if (!window_->isVisible()) {
        delete view_;
        view_ = nullptr;
        model_ = makeModel_();
        view_ = new ReportView(*model_, window_.get());
        window_->layout()->addWidget(view_);
        QObject::connect(view_, &ReportView::closeRequested, window_.get(), &QWidget::hide);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ReportWindow::close() {
    if (window_) window_->hide();
}

}  // namespace ojovela::ui
