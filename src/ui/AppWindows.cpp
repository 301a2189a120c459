#include "ui/AppWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace ojovela::ui {

namespace {

// Owns a hosted window. The widget and its views go with this object, not later: the delegate
// drops the model right after, and a view's destructor still reaches its model. The delegate
// never drops a window from inside the window's own code (it defers that to the main queue).
class QtAppWindow final : public AppWindow {
  public:
    explicit QtAppWindow(HostedWindow* window) : window_(window) {}
    ~QtAppWindow() override { delete window_.data(); }
    void bringToFront() override {
        if (!window_) return;
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    void close() override {
        if (window_) window_->close();
    }

  private:
    QPointer<HostedWindow> window_;
};

void centre(QWidget& window) {
    window.adjustSize();
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QWidget* placeholder(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMinimumSize(360, 200);
    return label;
}

}  // namespace

HostedWindow::HostedWindow(const WindowSpec& spec, bool dark) : actions_(spec.actions) {
    setWindowTitle(QString::fromStdString(spec.title));
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (dark) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::ButtonText, Qt::white);
        palette.setColor(QPalette::Button, QColor(40, 40, 40));
        setPalette(palette);
        setAutoFillBackground(true);
    }
}

void HostedWindow::closeEvent(QCloseEvent* event) {
    if (isVisible() && actions_.closed) actions_.closed();
    event->accept();
}

QtWindowHost::QtWindowHost(QIcon trayIcon, ContentFactories factories)
    : icon_(std::move(trayIcon)), factories_(std::move(factories)) {}

QtWindowHost::~QtWindowHost() = default;

std::unique_ptr<AppWindow> QtWindowHost::host(HostedWindow* window, QWidget* content) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->setFixedSize(window->sizeHint());
    centre(*window);
    return std::make_unique<QtAppWindow>(window);
}

std::unique_ptr<AppWindow> QtWindowHost::makeEnrollmentWindow(WindowSpec spec,
                                                              EnrollmentModel& model) {
    auto* window = new HostedWindow(spec, true);
    QWidget* content = factories_.enrollment ? factories_.enrollment(*window, model)
                                             : placeholder(window->windowTitle());
    return host(window, content);
}

std::unique_ptr<AppWindow> QtWindowHost::makeSettingsWindow(WindowSpec spec, SettingsModel& model) {
    auto* window = new HostedWindow(spec, false);
    QWidget* content = factories_.settings ? factories_.settings(*window, model)
                                           : placeholder(window->windowTitle());
    return host(window, content);
}

std::unique_ptr<AppWindow> QtWindowHost::makeTestWindow(WindowSpec spec, TestModel& model) {
    auto* window = new HostedWindow(spec, true);
    QWidget* content =
        factories_.test ? factories_.test(*window, model) : placeholder(window->windowTitle());
    return host(window, content);
}

std::unique_ptr<AppWindow> QtWindowHost::makeGuideWindow(WindowSpec spec, GuideModel& model) {
    auto* window = new HostedWindow(spec, true);
    QWidget* content =
        factories_.guide ? factories_.guide(*window, model) : placeholder(window->windowTitle());
    return host(window, content);
}

void QtWindowHost::showStatusItem() {
    menu_ = std::make_unique<QMenu>();
    QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] { rebuildMenu(); });
    rebuildMenu();
    tray_ = std::make_unique<QSystemTrayIcon>(icon_);
    tray_->setToolTip("Ojovela");
    tray_->setContextMenu(menu_.get());
    // A left click opens the same menu where the tray does not do it by itself.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
                     });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) onNoTray();
    tray_->show();
}

void QtWindowHost::rebuildMenu() {
    if (!menu_ || !delegate_) return;
    menu_->clear();
    for (const MenuItem& item : delegate_->menuItems()) {
        if (item.separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(*item.checked);
        }
        // Qt names letter keys by their upper-case character: Ctrl+t would match no key.
        if (item.key) {
            const auto key = static_cast<Qt::Key>(QChar(item.key).toUpper().unicode());
            action->setShortcut(QKeySequence(Qt::CTRL | key));
        }
        const MenuAction what = item.action;
        QObject::connect(action, &QAction::triggered, [this, what] {
            // The quit item goes to the application, the others to the delegate.
            if (what == MenuAction::quit) {
                terminate();
            } else if (delegate_) {
                delegate_->perform(what);
            }
        });
    }
}

void QtWindowHost::activate() {
    // X11 has no application activation; the window brought to front takes the focus.
}

void QtWindowHost::alert(const std::string& message, const std::string& informative) {
    QMessageBox box;
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void QtWindowHost::terminate() {
    QCoreApplication::quit();
}

}  // namespace ojovela::ui
