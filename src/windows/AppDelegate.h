#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Signal.h"
#include "base/WeakPtr.h"
#include "enrollment/EnrollmentModel.h"
#include "face/FaceAuthenticator.h"
#include "shell/AppCore.h"
#include "windows/GuideModel.h"
#include "windows/Permissions.h"
#include "windows/SettingsModel.h"
#include "windows/StatusMenu.h"
#include "windows/TestModel.h"
#include "windows/WindowPorts.h"

namespace ojovela {

enum class WindowKind { enrollment, settings, test, guide };

// One window the delegate owns, as the toolkit made it.
class AppWindow {
  public:
    virtual ~AppWindow() = default;
    // Activates the application and makes the window key and front.
    virtual void bringToFront() = 0;
    // Closes the window as the user would; the toolkit then reports it through the window's
    // `closed` action, which drops it.
    virtual void close() = 0;
};

// What a window and its view may ask of the delegate. Each action holds the delegate weakly.
struct WindowActions {
    std::function<void(EnrollmentModel::Mode)> enroll;
    std::function<void()> settings;
    std::function<void()> test;
    std::function<void()> close;
    // The toolkit calls it when the window is about to close, whoever closed it.
    std::function<void()> closed;
};

struct WindowSpec {
    WindowKind kind;
    std::string title;
    WindowActions actions;
};

// The toolkit side of the delegate: it makes the windows around their models and views.
class WindowHost {
  public:
    virtual ~WindowHost() = default;
    virtual std::unique_ptr<AppWindow> makeEnrollmentWindow(WindowSpec spec,
                                                            EnrollmentModel& model) = 0;
    virtual std::unique_ptr<AppWindow> makeSettingsWindow(WindowSpec spec,
                                                          SettingsModel& model) = 0;
    virtual std::unique_ptr<AppWindow> makeTestWindow(WindowSpec spec, TestModel& model) = 0;
    virtual std::unique_ptr<AppWindow> makeGuideWindow(WindowSpec spec, GuideModel& model) = 0;
    // Shows the status item with its icon; the menu is asked for each time it opens.
    virtual void showStatusItem() = 0;
    // Brings the application in front of the others.
    virtual void activate() = 0;
    // A modal message with one default button; returns when the user dismissed it.
    virtual void alert(const std::string& message, const std::string& informative) = 0;
    // Ends the application; its termination then reaches `applicationWillTerminate`.
    virtual void terminate() = 0;
};

// What the delegate asks of the rest of the system around the windows.
struct AppServices {
    AppServices(SystemPermissions& systemPermissions, AgentStatus& agentStatus,
                std::string systemName)
        : permissions(systemPermissions), agent(agentStatus), distribution(std::move(systemName)) {}

    // What the settings window and the guide show of the system.
    SystemPermissions& permissions;
    AgentStatus& agent;
    // The system's name, where a text names it.
    std::string distribution;
    // The keep-alive agent: installed or refreshed at launch, unloaded at termination.
    std::function<void()> installAgent = [] {};
    std::function<void()> bootoutAgent = [] {};
    // True when the program runs from a location the system randomised (never on Linux).
    bool translocated = false;
    std::function<void()> openReportWindow = [] {};
    // Waits until every line logged so far is in the file.
    std::function<void()> flushLog = [] {};
};

// The application's delegate: the status menu's actions, the windows' presenters and their
// reuse rules, the launch sequence, the control notifications and the termination. Main
// thread; the core and the host outlive it.
class AppDelegate final : private WindowOpener {
  public:
    static constexpr const char* didGuideKey = "didGuide";
    static constexpr const char* guideNotification = "brasquel.ojovela.guide";
    static constexpr const char* simulateNotification = "brasquel.ojovela.simulate";
    static constexpr const char* demoNotification = "brasquel.ojovela.demo";
    // clang-format off
    static constexpr const char* translocationMessage = "Mueve Ojovela a la carpeta Aplicaciones";
    static constexpr const char* translocationInformative = "Arrástrala a Aplicaciones y ábrela desde allí. Si no, no se abrirá sola al iniciar sesión.";
    // clang-format on

    AppDelegate(AppCore& core, WindowHost& host, AppServices services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // --- Launch and termination -------------------------------------------------------------
    void applicationDidFinishLaunching();
    void startServices();
    void beginFirstRun();
    // The program was opened again while it runs.
    void applicationShouldHandleReopen();
    void applicationWillTerminate();

    // --- Status menu ------------------------------------------------------------------------
    std::vector<MenuItem> menuItems() const;
    void perform(MenuAction action);
    void toggleUnlock();
    void lockNow();

    // --- Window presenters ------------------------------------------------------------------
    void presentEnrollment(EnrollmentModel::Mode mode);
    void showSettings();
    void showTest();
    void showGuide();
    void showReport();
    void windowWillClose(WindowKind kind);

    bool isOpen(WindowKind kind) const;
    EnrollmentModel* enrollmentModel() { return enrollModel_.get(); }
    SettingsModel& settingsModel() { return settingsModel_; }
    GuideModel* guideModel() { return guideModel_.get(); }
    TestModel* testModel() { return testModel_.get(); }

    static std::string title(WindowKind kind, EnrollmentModel::Mode mode);

  private:
    // What the settings window and the guide open.
    void openEnrollment(EnrollmentModel::Mode mode) override { presentEnrollment(mode); }
    void openSettings() override { showSettings(); }
    void openTest() override { showTest(); }
    void openReport() override { showReport(); }

    WindowActions actionsFor(WindowKind kind);
    void closeWindow(WindowKind kind);
    void present(AppWindow& window);
    void observeControlNotifications();
    void presentAndStartEnrollment();

    AppCore& core_;
    WindowHost& host_;
    AppServices services_;
    bool servicesStarted_ = false;
    bool terminated_ = false;

    std::unique_ptr<AppWindow> enrollWindow_;
    std::unique_ptr<EnrollmentModel> enrollModel_;
    SettingsModel settingsModel_;
    std::unique_ptr<AppWindow> settingsWindow_;
    std::unique_ptr<AppWindow> testWindow_;
    std::unique_ptr<TestModel> testModel_;
    std::unique_ptr<AppWindow> guideWindow_;
    std::unique_ptr<GuideModel> guideModel_;
    std::vector<Connection> observers_;

    WeakPtrFactory<AppDelegate> weakFactory_{this};
};

}  // namespace ojovela
