#include "ui/SettingsView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <iostream>

#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/SimSession.h"
#include "platform/sim/SimSystemState.h"
#include "ui/FaceGlyph.h"
#include "ui/ViewWorld.h"

namespace ojovela {
namespace {

using test::only;
using test::shown;

class SettingsViewTest : public ::testing::Test, protected test::ViewWorld {
  protected:
    SettingsModel& model() {
        if (!model_) {
            model_.emplace(SettingsModel::Services{dispatcher, log, vault, faces, prefs,
                                                   permissions, agent, opener, "Debian GNU/Linux"});
        }
        return *model_;
    }
    ui::SettingsView& view() {
        if (!view_) {
            view_ = std::make_unique<ui::SettingsView>(model());
            view_->show();
        }
        return *view_;
    }
    QLineEdit* field() { return view().findChild<QLineEdit*>(); }

    void typeAndSave(const char* password) {
        QTest::keyClicks(field(), password);
        QTest::keyClick(field(), Qt::Key_Return);
        dispatcher.runUntilIdle();
    }

    void TearDown() override {
        // No password in any text the window shows, nor in the log, once the field is cleared.
        if (view_) {
            for (QLabel* label : view_->findChildren<QLabel*>()) {
                EXPECT_FALSE(label->text().contains(test::viewAccountPassword));
                EXPECT_FALSE(label->text().contains(test::viewOtherPassword));
            }
        }
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.find(test::viewAccountPassword), std::string::npos);
        }
    }

    test::Renders renders;
    std::optional<SettingsModel> model_;
    std::unique_ptr<ui::SettingsView> view_;
};

TEST_F(SettingsViewTest, NothingStoredOffersEverySetUpStep) {
    ui::SettingsView& v = view();
    renders.save(v, "settings-nothing-stored.png");

    EXPECT_EQ(v.size(), QSize(520, 700));
    EXPECT_TRUE(only<QLabel>(v, "Ojovela no está configurado"));
    EXPECT_TRUE(only<QLabel>(v, "Registra tu cara para empezar."));
    EXPECT_TRUE(only<QPushButton>(v, "Configurar"));
    EXPECT_TRUE(shown<QLabel>(v, "Gafas").isEmpty());
    EXPECT_TRUE(shown<QPushButton>(v, "Probar Ojovela…").isEmpty());
    EXPECT_TRUE(shown<QPushButton>(v, "Restablecer Ojovela").isEmpty());
    EXPECT_EQ(shown<QPushButton>(v, "Permitir…").size(), 2);
    EXPECT_TRUE(only<QPushButton>(v, "Activar"));
    EXPECT_TRUE(only<QPushButton>(v, "Ajustes…"));
    EXPECT_EQ(test::countOf<ui::FaceGlyph>(v), 1) << "the status row's padlock face";
    EXPECT_TRUE(only<QLabel>(v, QString::fromStdString(SettingsModel::hintText)));

    QLineEdit* password = field();
    ASSERT_TRUE(password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->placeholderText(), "Contraseña del ordenador");
    QPushButton* save = only<QPushButton>(v, "Guardar");
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled()) << "nothing to save in an empty field";
    QTest::keyClicks(password, "x");
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(SettingsViewTest, TheLockScreenRowShowsOnlyWithASession) {
    EXPECT_TRUE(shown<QLabel>(view(), "Pantalla de bloqueo").isEmpty());

    sim::SimSystemState state;
    state.setLockScreen(LockScreenInfo{"i3lock", "ventana X11"});
    SettingsModel withSession(SettingsModel::Services{dispatcher, log, vault, faces, prefs,
                                                      permissions, agent, opener,
                                                      "Debian GNU/Linux", &state});
    ui::SettingsView v(withSession);
    v.show();
    EXPECT_TRUE(only<QLabel>(v, "Pantalla de bloqueo"));
    EXPECT_TRUE(only<QLabel>(v, "i3lock (vista por ventana X11)"));
    EXPECT_TRUE(only<QLabel>(v, QString::fromStdString(withSession.lockScreenDetail())));
    renders.save(v, "settings-lock-screen.png");
}

// Every state of the window fits its fixed 520 × 700: each visible control gets at least the
// height it asks for (no crushed field or button, no clipped line of a wrapped text).
TEST_F(SettingsViewTest, EveryStateFitsTheWindow) {
    struct Case {
        const char* name;
        int glasses;  // -1: not enrolled
        bool saved;
        const char* typedWrong;  // a password typed and refused
        bool stale;
        bool granted;
        std::optional<bool> locked;
        std::optional<LockScreenInfo> seen;
    };
    const LockScreenInfo i3lock{"i3lock", "ventana X11"};
    const Case cases[] = {
        {"nothing-stored", -1, false, nullptr, false, false, false, std::nullopt},
        {"first-enrollment", 0, false, nullptr, false, false, std::nullopt, std::nullopt},
        {"wrong-password", 1, false, test::viewOtherPassword, false, false, true, i3lock},
        {"stale-password", 2, false, nullptr, true, false, false, i3lock},
        {"all-set", 4, true, nullptr, false, true, false, i3lock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ViewWorld world;
        if (c.glasses >= 0) world.enroll(c.glasses);
        world.permissions.camera = c.granted;
        world.permissions.posting = c.granted ? KeyPosting::allowed : KeyPosting::noXTest;
        world.agent.loaded = c.granted;
        if (c.saved) {
            world.secrets.put({PasswordVault::service, "usuario"}, PasswordVault::itemLabel,
                              test::viewAccountPassword);
        }
        if (c.stale) {
            world.secrets.put({PasswordVault::service, "usuario"}, PasswordVault::itemLabel,
                              test::viewOtherPassword);
        }
        world.vault.ensureLoaded();
        world.dispatcher.runUntilIdle();
        sim::SimSystemState state;
        state.setScreenLocked(c.locked);
        state.setLockScreen(c.seen);
        sim::ScriptedCaptureSystem capture(world.dispatcher);
        capture.devices(
            {sim::ScriptedCaptureSystem::builtIn("Integrated Camera: Integrated C"),
             {"v4l:ir", CaptureDeviceType::infrared, "Integrated Camera: Integrated I"}});
        SettingsModel model(SettingsModel::Services{
            world.dispatcher, world.log, world.vault, world.faces, world.prefs, world.permissions,
            world.agent, world.opener, "Debian GNU/Linux", &state, nullptr, &capture});
        world.dispatcher.runUntilIdle();
        ui::SettingsView v(model);
        v.show();
        if (c.typedWrong) {
            QTest::keyClicks(v.findChild<QLineEdit*>(), c.typedWrong);
            QTest::keyClick(v.findChild<QLineEdit*>(), Qt::Key_Return);
            world.dispatcher.runUntilIdle();
        }
        QApplication::processEvents();
        renders.save(v, std::string("settings-state-") + c.name + ".png");

        const int needed = v.layout()->totalHeightForWidth(v.width());
        std::cout << "settings " << c.name << ": needs " << needed << " of 700\n";
        EXPECT_LE(needed, 700);
        EXPECT_EQ(v.size(), QSize(520, 700));
        for (QWidget* w : v.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&v)) continue;
            const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
            if (!control) continue;
            const int wanted =
                w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
            EXPECT_GE(w->height(), wanted) << w->metaObject()->className() << " "
                                           << w->property("text").toString().toStdString();
        }
    }
}

// The lock-screen row follows the lock while the window is open.
TEST_F(SettingsViewTest, TheLockScreenRowFollowsTheLockLive) {
    sim::SimSystemState state;
    sim::SimSessionEvents events(dispatcher.main());
    state.setScreenLocked(false);
    state.setLockScreen(std::nullopt);
    SettingsModel withSession(SettingsModel::Services{dispatcher, log, vault, faces, prefs,
                                                      permissions, agent, opener,
                                                      "Debian GNU/Linux", &state, &events});
    ui::SettingsView v(withSession);
    v.show();
    EXPECT_TRUE(only<QLabel>(v, "ninguna vista aún"));
    state.setScreenLocked(true);
    state.setLockScreen(LockScreenInfo{"i3lock", "ventana X11", true});
    events.send(SessionEvent::screenLocked);
    dispatcher.runUntilIdle();
    EXPECT_TRUE(only<QLabel>(v, "i3lock (vista por ventana X11)"));
}

TEST_F(SettingsViewTest, SectionsComeInTheirOrder) {
    QStringList titles;
    for (QWidget* box : view().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (box->inherits("QGroupBox")) titles << box->property("title").toString();
    }
    EXPECT_EQ(titles, (QStringList{"", "Desbloqueo", "Seguridad", "Ayuda", ""}));
}

TEST_F(SettingsViewTest, SwitchesWriteStraightToThePreferences) {
    struct Case {
        const char* title;
        std::function<bool()> stored;
    } cases[] = {
        {"Desbloquear el ordenador con Ojovela", [this] { return prefs.unlockEnabled(); }},
        {"Requerir atención", [this] { return prefs.requireAttention(); }},
        {"Requerir parpadeo", [this] { return prefs.requireBlink(); }},
    };
    for (const Case& c : cases) {
        QCheckBox* box = only<QCheckBox>(view(), c.title);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->isChecked(), c.stored()) << c.title;
        box->click();
        EXPECT_EQ(box->isChecked(), c.stored()) << c.title;
    }
    prefs.setRequireBlink(false);  // changed elsewhere (the status menu): the switch follows
    EXPECT_FALSE(only<QCheckBox>(view(), "Requerir parpadeo")->isChecked());
}

TEST_F(SettingsViewTest, ARightPasswordEmptiesTheFieldAndShowsTheStoredRow) {
    ui::SettingsView& v = view();
    typeAndSave(test::viewOtherPassword);
    EXPECT_TRUE(field()->text().isEmpty());
    QLabel* wrong = only<QLabel>(v, "Esa no es la contraseña de este ordenador.");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->palette().color(QPalette::WindowText), QColor(0xc0, 0x1c, 0x28));
    EXPECT_TRUE(shown<QLabel>(v, "✔ Guardada en el llavero").isEmpty());

    typeAndSave(test::viewAccountPassword);
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_FALSE(field()->isVisibleTo(&v));
    EXPECT_TRUE(only<QLabel>(v, "✔ Guardada en el llavero"));
    EXPECT_TRUE(only<QLabel>(v, "Contraseña del ordenador"));

    only<QPushButton>(v, "Quitar")->click();
    EXPECT_TRUE(field()->isVisibleTo(&v));
    EXPECT_FALSE(vault.hasStoredPassword());
}

TEST_F(SettingsViewTest, AllSetShowsGrantedRowsAndTheFace) {
    enroll(1);
    permissions.camera = true;
    permissions.posting = KeyPosting::allowed;
    agent.loaded = true;
    ui::SettingsView& v = view();
    typeAndSave(test::viewAccountPassword);
    renders.save(v, "settings-all-set.png");

    EXPECT_TRUE(only<QLabel>(v, "Ojovela está configurado"));
    EXPECT_TRUE(only<QLabel>(v, "2 vistas de tu cara guardadas en este ordenador."));
    EXPECT_TRUE(only<QPushButton>(v, "Volver a configurar"));
    EXPECT_TRUE(only<QLabel>(v, "1 par añadido."));
    EXPECT_TRUE(only<QPushButton>(v, "Añadir otras…"));
    EXPECT_EQ(shown<QLabel>(v, "✔ Permitido").size(), 2);
    EXPECT_TRUE(only<QLabel>(v, "✔ Activo"));
    EXPECT_TRUE(shown<QPushButton>(v, "Ajustes…").isEmpty());
    EXPECT_TRUE(shown<QPushButton>(v, "Permitir…").isEmpty());

    only<QPushButton>(v, "Restablecer Ojovela")->click();
    EXPECT_TRUE(only<QLabel>(v, "Ojovela no está configurado"));
    EXPECT_TRUE(shown<QLabel>(v, "Gafas").isEmpty());
    EXPECT_TRUE(only<QLabel>(v, "✔ Guardada en el llavero")) << "reset keeps the password";
}

TEST_F(SettingsViewTest, AStalePasswordBringsBackTheFieldWithTheRedMessage) {
    enroll();
    secrets.put({PasswordVault::service, "usuario"}, PasswordVault::itemLabel,
                test::viewOtherPassword);
    ui::SettingsView& v = view();
    vault.ensureLoaded();
    dispatcher.runUntilIdle();
    renders.save(v, "settings-stale-password.png");

    EXPECT_TRUE(field()->isVisibleTo(&v));
    QLabel* stale = only<QLabel>(v, QString::fromStdString(SettingsModel::stalePasswordText));
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->palette().color(QPalette::WindowText), QColor(0xc0, 0x1c, 0x28));
}

TEST_F(SettingsViewTest, ReturningToTheApplicationRefreshesThePermissions) {
    ui::SettingsView& v = view();
    permissions.posting = KeyPosting::allowed;
    Q_EMIT test::application().applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(shown<QLabel>(v, "✔ Permitido").size(), 1);
}

TEST_F(SettingsViewTest, PermitButtonsExplainInsteadOfGranting) {
    ui::SettingsView& v = view();
    permissions.posting = KeyPosting::wayland;
    const auto buttons = shown<QPushButton>(v, "Permitir…");
    ASSERT_EQ(buttons.size(), 2);
    buttons[1]->click();  // the camera's
    QDialog* dialog = v.findChild<QDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    QLineEdit* command = nullptr;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) command = edit;
    ASSERT_TRUE(command);
    EXPECT_EQ(command->text(), "sudo usermod -aG video \"$USER\"");
    EXPECT_TRUE(command->isReadOnly());
    dialog->close();
    EXPECT_FALSE(model().camera()) << "nothing is granted from the window";
}

TEST_F(SettingsViewTest, TheLockCameraListFollowsTheModelAndStoresThePick) {
    EXPECT_TRUE(shown<QLabel>(view(), "Cámara de la pantalla de bloqueo").isEmpty())
        << "no choice without the cameras";

    sim::ScriptedCaptureSystem capture(dispatcher);
    capture.devices({sim::ScriptedCaptureSystem::builtIn(),
                     {"v4l:ir", CaptureDeviceType::infrared, "IR Camera"}});
    prefs.setLockCamera("IR Camera");
    SettingsModel withCameras(
        SettingsModel::Services{dispatcher, log, vault, faces, prefs, permissions, agent, opener,
                                "Debian GNU/Linux", nullptr, nullptr, &capture});
    ui::SettingsView v(withCameras);
    v.show();
    dispatcher.runUntilIdle();
    EXPECT_TRUE(only<QLabel>(v, "Cámara de la pantalla de bloqueo"));
    auto* list = v.findChild<QComboBox*>();
    ASSERT_TRUE(list);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    EXPECT_EQ(items, (QStringList{"Automática", "Cámara integrada (integrada)",
                                  "IR Camera (infrarroja)"}));
    EXPECT_EQ(list->currentIndex(), 2);
    renders.save(v, "settings-lock-camera.png");

    list->setCurrentIndex(0);
    Q_EMIT list->activated(0);
    EXPECT_EQ(prefs.lockCamera(), "");
    prefs.setLockCamera("Cámara integrada");  // set elsewhere: the list follows
    EXPECT_EQ(list->currentIndex(), 1);
}

}  // namespace
}  // namespace ojovela
