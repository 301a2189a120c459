#include "windows/GuideModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/Prints.h"
#include "support/TempDir.h"
#include "windows/WindowFakes.h"

namespace ojovela {
namespace {

const char* const guidePassword = "trigo-verde-31";
const SecretQuery guideItem{PasswordVault::service, "usuario"};

class GuideModelTest : public ::testing::Test {
  protected:
    GuideModelTest() {
        account.setPassword(guidePassword);
        make();
    }

    void make() {
        model.emplace(GuideModel::Services{dispatcher, faces, vault, permissions, opener,
                                           [this] { ++demos; }, [this] { ++closes; },
                                           "Debian GNU/Linux 12 (bookworm)"});
        for (Animated<bool>* field : {&model->enrolled, &model->password, &model->accessibility}) {
            connections.push_back(field->changed.connect(
                [this](bool, Animation animation) { assignments.push_back(animation); }));
        }
    }

    void enroll() { ASSERT_TRUE(faces.enroll({test::referencePrint}, {test::referencePrint})); }

    void storePassword() {
        vault.save(SecureString(guidePassword), [](bool) {});
        dispatcher.runUntilIdle();
    }

    void goTo(int page) {
        while (model->index < page) model->next();
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    sim::MemorySecretStore secrets;
    sim::SimAccount account;
    PasswordVault vault{dispatcher, log, secrets, account};
    test::TempDir home;
    FaceStore faces{home.path(), log, MatchProfile::original()};
    test::FakePermissions permissions;
    test::RecordingOpener opener;
    std::optional<GuideModel> model;
    std::vector<Connection> connections;
    std::vector<Animation> assignments;
    int demos = 0;
    int closes = 0;
};

TEST_F(GuideModelTest, AStepDoneInAnotherWindowIsCheckedWithinASecond) {
    model->startPolling();
    dispatcher.advance(0.5);
    enroll();
    dispatcher.advance(0.6);
    EXPECT_TRUE(model->enrolled);
    EXPECT_EQ(assignments, std::vector<Animation>{GuideModel::stepAnimation});

    storePassword();
    permissions.posting = KeyPosting::allowed;
    dispatcher.advance(1.0);
    EXPECT_TRUE(model->password);
    EXPECT_TRUE(model->accessibility);
    EXPECT_EQ(assignments.size(), 3u);

    dispatcher.advance(10);
    EXPECT_EQ(assignments.size(), 3u) << "an idle guide reassigns nothing";
}

TEST_F(GuideModelTest, PollingStopsWhenTheGuideCloses) {
    model->startPolling();
    model->startPolling();  // a second start replaces the timer
    goTo(6);
    model->primary();  // "Terminar"
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(model->polling());
    enroll();
    dispatcher.advance(5);
    EXPECT_FALSE(model->enrolled);
    EXPECT_EQ(dispatcher.pendingCount(), 0u);

    model->startPolling();
    model.reset();  // the window code drops the model: its timer goes with it
    dispatcher.advance(5);
    EXPECT_EQ(dispatcher.pendingCount(), 0u);
}

TEST_F(GuideModelTest, NavigationStaysOnTheSevenPages) {
    EXPECT_EQ(model->counter(), "1 de 7");
    EXPECT_EQ(model->primaryTitle(), "Empezar");
    EXPECT_EQ(model->secondaryTitle(), "Ahora no");
    model->back();
    EXPECT_EQ(model->index, 0);
    model->secondary();
    EXPECT_EQ(closes, 1) << "\"Ahora no\" closes";

    model->primary();
    EXPECT_EQ(model->index, 1);
    EXPECT_EQ(model->index.animation(), GuideModel::pageAnimation);
    EXPECT_EQ(model->primaryTitle(), "Siguiente");
    EXPECT_EQ(model->secondaryTitle(), "Atrás");
    model->secondary();
    EXPECT_EQ(model->index, 0);

    goTo(6);
    EXPECT_EQ(model->counter(), "7 de 7");
    EXPECT_EQ(model->primaryTitle(), "Terminar");
    model->next();
    EXPECT_EQ(model->index, 6);
    EXPECT_EQ(closes, 1);
}

struct StepCase {
    int page;
    int step;
    const char* todo;
    const char* done;
};

TEST_F(GuideModelTest, StepButtonsSayWhetherTheStepIsDone) {
    const StepCase cases[] = {
        {2, 1, "Registrar mi cara", "Hecho ✓ · Volver a registrar"},
        {3, 2, "Abrir Ajustes", "Hecho ✓ · Abrir Ajustes"},
        {4, 3, "Permitir…", "Hecho ✓ · Permitir…"},
    };
    for (const StepCase& c : cases) {
        EXPECT_EQ(model->page(c.page).step, c.step);
        EXPECT_FALSE(model->page(c.page).done);
        EXPECT_EQ(model->page(c.page).buttonTitle, c.todo);
    }
    enroll();
    storePassword();
    permissions.posting = KeyPosting::allowed;
    model->refresh();
    for (const StepCase& c : cases) {
        EXPECT_TRUE(model->page(c.page).done);
        EXPECT_EQ(model->page(c.page).buttonTitle, c.done);
    }
}

TEST_F(GuideModelTest, TheLastPageSaysWhetherEverythingIsReady) {
    enroll();
    permissions.posting = KeyPosting::allowed;
    model->refresh();
    EXPECT_EQ(model->page(6).title, "Casi listo");
    EXPECT_EQ(model->page(6).text,
              "Te falta algún paso (los que no tienen la marca verde). Puedes completarlos "
              "cuando quieras desde Ajustes.");

    // A stored password the account no longer accepts still counts here.
    secrets.put(guideItem, PasswordVault::itemLabel, "otra-cosa-00");
    vault.ensureLoaded();
    dispatcher.runUntilIdle();
    ASSERT_TRUE(vault.isStale());
    model->refresh();
    EXPECT_EQ(model->page(6).title, "Ojovela está listo");
    EXPECT_EQ(model->page(6).buttonTitle, "Probar Ojovela");
}

TEST_F(GuideModelTest, PageButtonsOpenWhatTheirPageIsAbout) {
    std::vector<std::string> help;
    model->showHelp = [&](const PermissionHelp& h) { help.push_back(h.text); };
    permissions.posting = KeyPosting::wayland;
    for (int page = 0; page < GuideModel::pageCount; ++page) {
        goTo(page);
        model->pageButton();
    }
    EXPECT_EQ(demos, 1);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"enrollment-face", "settings", "test"}));
    ASSERT_EQ(help.size(), 1u);
    EXPECT_NE(help[0].find("sesión X11"), std::string::npos);
}

TEST_F(GuideModelTest, TextsNameThisComputer) {
    EXPECT_TRUE(model->page(0).text.starts_with("Desbloquea tu ordenador con solo mirarlo"));
    EXPECT_TRUE(model->page(0).text.ends_with("En tres pasos lo dejas listo."));
    for (int page = 0; page < GuideModel::pageCount; ++page) {
        for (const std::string& text : {model->page(page).title, model->page(page).text}) {
            EXPECT_EQ(text.find("Mac"), std::string::npos) << text;
            EXPECT_EQ(text.find("⌘"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace ojovela
