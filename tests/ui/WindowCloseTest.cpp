#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>

#include "ui/AppWindows.h"
#include "ui/EnrollmentView.h"
#include "ui/GuideView.h"
#include "ui/SettingsView.h"
#include "ui/Symbols.h"
#include "ui/TestView.h"
#include "ui/WindowWorld.h"
#include "windows/WindowFakes.h"

namespace ojovela {
namespace {

// The delegate's windows through the real Qt host, with the program's own views: whichever
// way a window closes, its views are gone by the time its model is.
class WindowCloseTest : public ::testing::Test {
  protected:
    WindowCloseTest() {
        ui::QtWindowHost::ContentFactories views;
        views.settings = [](ui::HostedWindow&, SettingsModel& model) -> QWidget* {
            return new ui::SettingsView(model);
        };
        views.guide = [](ui::HostedWindow&, GuideModel& model) -> QWidget* {
            return new ui::GuideView(model, ui::accentGreen());
        };
        views.enrollment = [this](ui::HostedWindow& window, EnrollmentModel& model) -> QWidget* {
            ui::EnrollmentView::Actions actions;
            actions.hasStoredPassword = [] { return false; };
            actions.close = window.actions().close;
            actions.openSettings = window.actions().settings;
            return new ui::EnrollmentView(model, w.dispatcher.main(), std::move(actions));
        };
        views.test = [this](ui::HostedWindow&, TestModel& model) -> QWidget* {
            return new ui::TestView(model, w.dispatcher.main());
        };
        host = std::make_unique<ui::QtWindowHost>(QIcon(), views);
        delegate = std::make_unique<AppDelegate>(
            w.core, *host, AppServices(permissions, agent, "Debian GNU/Linux"));
    }
    ~WindowCloseTest() override {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The visible top-level window with `title`.
    static QWidget* window(const QString& title) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle() == title) return widget;
        }
        return nullptr;
    }
    static void click(QWidget& window, const QString& text) {
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == text) return button->click();
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    test::WindowWorld w;
    test::FakePermissions permissions;
    test::FakeAgent agent;
    std::unique_ptr<ui::QtWindowHost> host;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(WindowCloseTest, EveryCloseTakesTheViewsWithTheModel) {
    struct Case {
        const char* name;
        WindowKind kind;
        QString title;
        std::function<void(AppDelegate&)> open;
        std::function<void(QWidget&)> close;
    };
    const auto titleBar = [](QWidget& window) { window.close(); };
    const auto showGuide = [](AppDelegate& d) { d.showGuide(); };
    const auto showEnrollment = [](AppDelegate& d) {
        d.presentEnrollment(EnrollmentModel::Mode::face);
    };
    const Case cases[] = {
        {"the guide's title bar", WindowKind::guide, "Bienvenida a Ojovela", showGuide, titleBar},
        {"the guide's Ahora no", WindowKind::guide, "Bienvenida a Ojovela", showGuide,
         [](QWidget& window) { click(window, "Ahora no"); }},
        {"the guide's Terminar", WindowKind::guide, "Bienvenida a Ojovela", showGuide,
         [this](QWidget& window) {
             while (delegate->guideModel()->index < GuideModel::pageCount - 1) {
                 delegate->guideModel()->next();
             }
             click(window, "Terminar");
         }},
        {"the enrollment's title bar", WindowKind::enrollment, "Configurar Ojovela", showEnrollment,
         titleBar},
        {"the enrollment's Ahora no", WindowKind::enrollment, "Configurar Ojovela", showEnrollment,
         [](QWidget& window) { click(window, "Ahora no"); }},
        {"the test's title bar", WindowKind::test, "Probar Ojovela",
         [](AppDelegate& d) { d.showTest(); }, titleBar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(*delegate);
        QPointer<QWidget> shown = window(c.title);
        ASSERT_TRUE(shown);
        c.close(*shown);
        w.dispatcher.runUntilIdle();
        EXPECT_FALSE(delegate->isOpen(c.kind));
        // No deferred deletion is left to reach a freed model.
        EXPECT_FALSE(shown);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(WindowCloseTest, QuittingWithEveryWindowOpenTakesTheViewsFirst) {
    delegate->showGuide();
    delegate->presentEnrollment(EnrollmentModel::Mode::face);
    delegate->showSettings();
    QPointer<QWidget> windows[] = {window("Bienvenida a Ojovela"), window("Configurar Ojovela"),
                                   window("Ojovela")};
    delegate.reset();
    for (const auto& shown : windows) EXPECT_FALSE(shown);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace ojovela
