#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "windows/AppDelegate.h"

class QSystemTrayIcon;
class QMenu;

namespace ojovela::ui {

// A top-level window of the delegate. Whoever closes it (the user, the delegate, the lock),
// the delegate hears of it once, before it hides.
class HostedWindow : public QWidget {
  public:
    HostedWindow(const WindowSpec& spec, bool dark);
    const WindowActions& actions() const { return actions_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    WindowActions actions_;
};

// The delegate's windows and status item on Qt Widgets. The windows' content views plug in
// through the factories below; until a kind has its view, a plain window stands in for it.
class QtWindowHost final : public WindowHost {
  public:
    // Builds the content of a window around what the delegate passes in.
    struct ContentFactories {
        std::function<QWidget*(HostedWindow&, EnrollmentModel&)> enrollment;
        std::function<QWidget*(HostedWindow&, SettingsModel&)> settings;
        std::function<QWidget*(HostedWindow&, TestModel&)> test;
        std::function<QWidget*(HostedWindow&, GuideModel&)> guide;
    };

    QtWindowHost(QIcon trayIcon, ContentFactories factories);
    ~QtWindowHost() override;

    // The delegate whose menu the status item shows; set before `showStatusItem`.
    void setDelegate(AppDelegate* delegate) { delegate_ = delegate; }
    // Called once when no tray can show the status item.
    std::function<void()> onNoTray = [] {};

    std::unique_ptr<AppWindow> makeEnrollmentWindow(WindowSpec spec,
                                                    EnrollmentModel& model) override;
    std::unique_ptr<AppWindow> makeSettingsWindow(WindowSpec spec, SettingsModel& model) override;
    std::unique_ptr<AppWindow> makeTestWindow(WindowSpec spec, TestModel& model) override;
    std::unique_ptr<AppWindow> makeGuideWindow(WindowSpec spec, GuideModel& model) override;
    void showStatusItem() override;
    void activate() override;
    void alert(const std::string& message, const std::string& informative) override;
    void terminate() override;

    QSystemTrayIcon* trayIcon() { return tray_.get(); }
    QMenu* menu() { return menu_.get(); }
    // Rebuilds the menu from the delegate, as each opening does.
    void rebuildMenu();

  private:
    std::unique_ptr<AppWindow> host(HostedWindow* window, QWidget* content);

    QIcon icon_;
    ContentFactories factories_;
    AppDelegate* delegate_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace ojovela::ui
