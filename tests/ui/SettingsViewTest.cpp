#include "ui/SettingsView.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "platform/sim/SimSystemState.h"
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

}  // namespace
}  // namespace ojovela
