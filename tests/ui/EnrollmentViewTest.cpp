/*
 * Checks the enrolment window against a simulated camera and a clock that the tests move by hand.
 * Each scenario builds a model and a view on it, then either assigns the model's step directly or
 * presses buttons, and reads back texts, positions and opacities. The view takes its animation
 * time from w.now, while queued work runs on w.dispatcher, so a test has to move whichever one it
 * depends on. After w.now moves, refresh() lets the view catch up before animated values are read.
 */
#include "ui/EnrollmentView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "ui/WindowWorld.h"

namespace ojovela {
namespace {

using Mode = EnrollmentModel::Mode;
using Step = EnrollmentModel::Step;

class EnrollmentViewTest : public ::testing::Test {
  protected:
    // Can be called repeatedly in one test: each call replaces both model and view, so pointers
    // taken from an earlier view or its screen must not be used afterwards. The password flag
    // stays fixed for that view because the callback captures it by value.
    ui::EnrollmentView& make(Mode mode, bool password = false) {
        model =
            std::make_unique<EnrollmentModel>(mode, w.dispatcher, w.log, w.sim.capture,
                                              w.sim.engine, w.core.faceTiming(), w.core.store());
        ui::EnrollmentView::Actions actions;
        actions.hasStoredPassword = [password] { return password; };
        // Draining the dispatcher first lets a camera stop requested just before closing take
        // effect. The recorded text then tells the outcomes apart: "close" if the capture has
        // stopped, "close, camera on" if it still runs.
        actions.close = [this] {
            w.dispatcher.runUntilIdle();  // what the camera queue has been asked by now
            calls.push_back(w.sim.capture.running() ? "close, camera on" : "close");
        };
        actions.openSettings = [this] { calls.push_back("settings"); };
        view = std::make_unique<ui::EnrollmentView>(*model, w.dispatcher.main(), actions);
        // The clock reads w.now at each call, so changing that field is enough to move the view's
        // time.
        view->setClock([this] { return w.now; });
        return *view;
    }
    // Lets the views' animations end.
    void settle() {
        // Two seconds outlasts the animations set in these tests, such as the 0.35 s slide and the
        // 0.25 s fade.
        w.now += 2;
        view->refresh();
    }
    void advance(double seconds) {
        w.now += seconds;
        view->refresh();
    }
    const QString outside = "Sitúa tu cara dentro del marco.";
    const QString inside = "Mueve la cabeza lentamente para completar el círculo.";
    // The visible instruction lines, each with its opacity.
    std::map<QString, double> instructionLines() const {
        std::map<QString, double> lines;
        for (auto* label : view->screen()->findChildren<QLabel*>()) {
            const QString text = label->text();
            // isVisibleTo() asks whether the label would show if the screen were shown, so this
            // works without showing the window. Matching the two exact texts leaves out the
            // header.
            if (label->isVisibleTo(view->screen()) && (text == outside || text == inside))
                lines[label->text()] = label->palette().color(QPalette::WindowText).alphaF();
        }
        return lines;
    }

    // Destruction runs from the bottom up: the view goes before the model it was built on, and the
    // model before the world whose dispatcher and capture it was given.
    test::WindowWorld w;
    std::unique_ptr<EnrollmentModel> model;
    std::unique_ptr<ui::EnrollmentView> view;
    std::vector<std::string> calls;
};

TEST_F(EnrollmentViewTest, EveryScreenHasItsTextsAndButtons) {
    const QString tail = " Si usas gafas, añádelas en Ajustes.";
    struct Case {
        Mode mode;
        Step step;
        bool password;
        QString title;
        QString body;  // its start
        QString primary;
        QString secondary;
    };
    const Case cases[] = {
        {Mode::face, Step::intro, false, "Cómo configurar Ojovela", "Primero, sitúa tu cara",
         "Empezar", "Ahora no"},
        {Mode::glasses, Step::intro, false, "Añadir gafas", "Ponte tus gafas", "Empezar",
         "Ahora no"},
        {Mode::face, Step::firstDone, false, "Primer escaneo de Ojovela completado",
         "Ahora mueve la cabeza", "Continuar", ""},
        {Mode::glasses, Step::finished, false, "Gafas añadidas", "Ojovela te reconocerá", "Aceptar",
         ""},
        {Mode::face, Step::finished, true, "Ojovela está configurado",
         "Ya puedes usar Ojovela para desbloquear tu ordenador." + tail, "Aceptar", ""},
        {Mode::face, Step::finished, false, "Ojovela está configurado",
         "Guarda la contraseña del ordenador en Ajustes para que Ojovela pueda desbloquearlo." +
             tail,
         "Configurar desbloqueo", "Más tarde"},
        {Mode::glasses, Step::failed, false, "No se han podido añadir las gafas",
         "La cara no coincide", "Volver a intentarlo", "Cancelar"},
        {Mode::face, Step::failed, false, "No se ha podido configurar Ojovela",
         "Los dos escaneos no coinciden", "Volver a intentarlo", "Cancelar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + (c.password ? ", password stored" : ""));
        make(c.mode, c.password);
        // Assigning the step reaches the screen without running a scan, so the finished and failed
        // screens need no camera frames.
        model->step = c.step;
        settle();
        const QStringList texts = test::visibleTexts(view->screen());
        // Stops here if a text is missing, since the next lines index the first two.
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts[0], c.title);
        EXPECT_TRUE(texts[1].startsWith(c.body)) << texts[1].toStdString();
        ASSERT_NE(view->primaryButton(), nullptr);
        EXPECT_EQ(view->primaryButton()->text(), c.primary);
        EXPECT_TRUE(view->primaryButton()->isEnabled());
        EXPECT_TRUE(view->primaryButton()->isDefault());
        // secondaryButton() may be null, hence the check before its text is read.
        EXPECT_EQ(view->secondaryButton() ? view->secondaryButton()->text() : QString(),
                  c.secondary);
        for (const QString& text : texts) EXPECT_FALSE(text.contains("Mac"));
    }
}

TEST_F(EnrollmentViewTest, ReturnPressesThePrimaryButton) {
    make(Mode::face);
    // The key goes to the view itself and not to the button, so the view has to pass it on.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(model->step.get(), Step::scanning) << "Empezar started the scan";
}

TEST_F(EnrollmentViewTest, SettingUpUnlockClosesTheWindowBeforeOpeningSettings) {
    make(Mode::face, false);
    model->step = Step::finished;
    // With no stored password the primary button is the one that sets up unlocking. Comparing the
    // whole list fixes the order and also that each action runs exactly once.
    view->primaryButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "settings"}));
}

TEST_F(EnrollmentViewTest, CancellingAScanStopsTheCameraBeforeTheWindowCloses) {
    make(Mode::face);
    view->primaryButton()->click();
    // Dispatcher time has to pass before the camera is expected to run. The assertion that follows
    // matters: had the camera never started, a plain "close" at the end would prove nothing.
    w.dispatcher.advance(0.5);
    ASSERT_TRUE(w.sim.capture.running());
    ASSERT_EQ(view->secondaryButton()->text(), "Cancelar");
    view->secondaryButton()->click();
    EXPECT_EQ(calls, std::vector<std::string>{"close"});
}

TEST_F(EnrollmentViewTest, TheScanningScreenFollowsTheScanAndTheFaceInFrame) {
    struct Case {
        Mode mode;
        int scanIndex;
        bool inFrame;
        QString header, instruction;
        double scale, saturation, opacity;
    };
    const Case cases[] = {
        {Mode::face, 0, false, "Escaneo 1 de 2", "Sitúa tu cara dentro del marco.", 0.94, 0.2,
         0.55},
        {Mode::face, 1, true, "Escaneo 2 de 2",
         "Mueve la cabeza lentamente para completar el círculo.", 1, 1, 1},
        {Mode::glasses, 0, true, "Con gafas",
         "Mueve la cabeza lentamente para completar el círculo.", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        make(c.mode);
        model->step = Step::scanning;
        model->scanIndex = c.scanIndex;
        model->faceInFrame.set(c.inFrame, Animation::spring(0.4, 0.8));
        // w.now has not moved since the change, so even a case that ends at scale 1 must still
        // read 0.94 here.
        EXPECT_NEAR(view->ringScale(), 0.94, 1e-9) << "the spring starts from out of frame";
        settle();
        const QStringList texts = test::visibleTexts(view->screen());
        // Comparing the full list also proves that no other text is visible during a scan.
        EXPECT_EQ(texts, (QStringList{c.header, c.instruction}));
        EXPECT_EQ(view->primaryButton(), nullptr);
        EXPECT_EQ(view->secondaryButton()->text(), "Cancelar");
        // A spring only approaches its target, hence a tolerance of 1e-3 where the start value
        // above gets 1e-9.
        EXPECT_NEAR(view->ringScale(), c.scale, 1e-3);
        EXPECT_NEAR(view->pictureSaturation(), c.saturation, 1e-3);
        EXPECT_NEAR(view->pictureOpacity(), c.opacity, 1e-3);
    }
}

TEST_F(EnrollmentViewTest, AStepChangeSlidesTheNewScreenInFromTheRight) {
    make(Mode::face);
    QWidget* intro = view->screen();
    // screen() gives the new screen as soon as the step is set, while the old one is still sliding
    // out; intro is kept to follow it.
    model->step.set(Step::scanning, Animation::easeInOut(0.35));
    EXPECT_NE(view->screen(), intro);
    EXPECT_EQ(view->screen()->x(), 30);
    EXPECT_EQ(intro->x(), 0);
    // An ease-in-out curve is symmetric, so half the duration gives half the distance: 30 × 0.5 =
    // 15 for the new screen and −15 for the old one.
    w.now += 0.35 / 2;
    view->refresh();
    EXPECT_EQ(view->screen()->x(), 15);
    EXPECT_EQ(intro->x(), -15);
    settle();
    EXPECT_EQ(view->screen()->x(), 0);
    EXPECT_TRUE(view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size() == 1)
        << "the old screen is gone";
}

TEST_F(EnrollmentViewTest, TheInstructionCrossFadesToItsNewText) {
    make(Mode::face);
    model->step = Step::scanning;
    settle();
    ASSERT_EQ(instructionLines(), (std::map<QString, double>{{outside, 1.0}}));

    model->faceInFrame.set(true, Animation::spring(0.4, 0.8));
    // Half of the 0.25 s fade, where one text has lost as much opacity as the other has gained.
    // The second half below completes the fade and must leave a single line at full opacity.
    advance(0.25 / 2);
    const auto halfway = instructionLines();
    ASSERT_EQ(halfway.size(), 2u) << "both texts show halfway";
    EXPECT_NEAR(halfway.at(outside), 0.5, 0.01);
    EXPECT_NEAR(halfway.at(inside), 0.5, 0.01);
    advance(0.25 / 2);
    EXPECT_EQ(instructionLines(), (std::map<QString, double>{{inside, 1.0}}));
}

TEST_F(EnrollmentViewTest, InstructionChangesFasterThanTheFadeNeverJump) {
    make(Mode::face);
    model->step = Step::scanning;
    settle();
    // The face comes and goes every 0.04 s, far faster than the fade.
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const auto before = instructionLines();
        // Even passes bring the face in, odd ones take it out. w.now stands still between the two
        // readings, so a difference in opacity can only come from the change itself, not from the
        // fade moving on.
        model->faceInFrame.set(i % 2 == 0, Animation::none());
        const auto after = instructionLines();
        ASSERT_LE(after.size(), 2u);
        // A text that stays on screen goes on from the opacity it had.
        for (const auto& [text, opacity] : after) {
            if (before.contains(text)) {
                EXPECT_NEAR(opacity, before.at(text), 1e-3) << text.toStdString();
            }
        }
        // 0.04 s is 16% of the 0.25 s fade, so the next change arrives while this one is still
        // under way.
        advance(0.04);
    }
    settle();
    // The last pass has i = 8, which is even, so the face ends in frame and its text must be the
    // one left.
    EXPECT_EQ(instructionLines(), (std::map<QString, double>{{inside, 1.0}}));
    EXPECT_EQ(test::visibleTexts(view->screen()), (QStringList{"Escaneo 1 de 2", inside}));
}

}  // namespace
}  // namespace ojovela
