#include "windows/SettingsModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/MemoryPreferences.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/SimSession.h"
#include "platform/sim/SimSystemState.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/Prints.h"
#include "support/TempDir.h"
#include "windows/WindowFakes.h"

namespace ojovela {
namespace {

using Line = SettingsModel::PasswordLine;

// Fake passwords; none is anyone's.
const char* const accountPassword = "trigo-verde-31";
const char* const otherPassword = "cebada-roja-77";

const SecretQuery item{PasswordVault::service, "usuario"};

// Notes whether each account check ran on the main queue.
class WatchedAccount final : public AccountVerifier {
  public:
    explicit WatchedAccount(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
    std::string loginName() noexcept override { return inner.loginName(); }
    bool verifyAccountPassword(std::string_view name,
                               const SecureString& password) noexcept override {
        onMain.push_back(dispatcher_.main().isCurrent());
        return inner.verifyAccountPassword(name, password);
    }
    sim::SimAccount inner;
    std::vector<bool> onMain;

  private:
    Dispatcher& dispatcher_;
};

class SettingsModelTest : public ::testing::Test {
  protected:
    SettingsModelTest() { account.inner.setPassword(accountPassword); }

    void TearDown() override {
        for (const auto& line : log.lines()) {
            for (const char* secret : {accountPassword, otherPassword}) {
                EXPECT_EQ(line.find(secret), std::string::npos) << "a password was logged";
            }
        }
    }

    SettingsModel& make() {
        model.emplace(SettingsModel::Services{dispatcher, log, vault, faces, prefs, permissions,
                                              agent, opener, "Debian GNU/Linux 12 (bookworm)"});
        changes = model->changed.connect([this] { ++notifications; });
        return *model;
    }

    void type(std::string_view password) { model->setPassword(SecureString(password)); }

    void enroll() { ASSERT_TRUE(faces.enroll({test::referencePrint}, {test::referencePrint})); }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    sim::MemorySecretStore secrets;
    WatchedAccount account{dispatcher};
    PasswordVault vault{dispatcher, log, secrets, account};
    test::TempDir home;
    FaceStore faces{home.path(), log, MatchProfile::original()};
    Prefs prefs{std::make_shared<sim::MemoryPreferencesDomain>()};
    test::FakePermissions permissions;
    test::FakeAgent agent;
    test::RecordingOpener opener;
    std::optional<SettingsModel> model;
    Connection changes;
    int notifications = 0;
};

struct SaveCase {
    const char* name;
    std::string typed;
    int failingAdds;
    Line line;
    bool saved;
    bool stored;
};

class SavePasswordTest : public SettingsModelTest,
                         public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SavePasswordTest, ChecksOffTheMainQueueThenStoresOnlyWhatTheAccountAccepts) {
    const SaveCase& c = GetParam();
    secrets.failAdds(c.failingAdds);
    make();
    type(c.typed);
    model->savePassword();

    EXPECT_EQ(model->passwordLine(), Line::checking);
    EXPECT_EQ(model->passwordStatus(), "Comprobando…");
    EXPECT_FALSE(model->canSave()) << "a second check may not start while one runs";
    EXPECT_TRUE(account.onMain.empty()) << "the check ran inside savePassword";

    dispatcher.runUntilIdle();

    EXPECT_EQ(account.onMain, std::vector<bool>{false});
    EXPECT_TRUE(model->password().empty()) << "the field keeps the password";
    EXPECT_EQ(model->passwordLine(), c.line);
    EXPECT_EQ(model->passwordSaved(), c.saved);
    EXPECT_EQ(secrets.item(item).has_value(), c.stored);
    EXPECT_EQ(vault.hasStoredPassword(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, SavePasswordTest,
    ::testing::Values(SaveCase{"right", accountPassword, 0, Line::hint, true, true},
                      SaveCase{"wrong", otherPassword, 0, Line::wrong, false, false},
                      // The text is not trimmed: spaces go to the account like any password.
                      SaveCase{"spaces", "   ", 0, Line::wrong, false, false},
                      SaveCase{"noKeyring", accountPassword, 3, Line::keychainFailure, false,
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsModelTest, StatusTextsAreTheWindowsOwn) {
    EXPECT_EQ(SettingsModel::wrongPasswordText, "Esa no es la contraseña de este ordenador.");
    EXPECT_EQ(SettingsModel::keychainFailureText,
              "No se pudo guardar en el llavero. Inténtalo de nuevo.");
    EXPECT_EQ(SettingsModel::stalePasswordText,
              "La contraseña guardada ya no es la de tu cuenta. Vuelve a guardarla.");
    make();
    EXPECT_EQ(model->passwordStatus(), std::nullopt);
    EXPECT_FALSE(model->passwordLineIsError());
    type(otherPassword);
    model->savePassword();
    EXPECT_FALSE(model->passwordLineIsError()) << "\"Comprobando…\" is not an error";
    dispatcher.runUntilIdle();
    EXPECT_EQ(model->passwordStatus(), SettingsModel::wrongPasswordText);
    EXPECT_TRUE(model->passwordLineIsError());
}

TEST_F(SettingsModelTest, AnEmptyFieldStartsNoCheck) {
    make();
    model->savePassword();
    dispatcher.runUntilIdle();
    EXPECT_EQ(model->passwordLine(), Line::hint);
    EXPECT_TRUE(account.onMain.empty());
    EXPECT_EQ(notifications, 0);
}

TEST_F(SettingsModelTest, AStalePasswordIsShownAtRefreshAndFixedByANewSave) {
    secrets.put(item, PasswordVault::itemLabel, otherPassword);
    make();
    EXPECT_FALSE(model->passwordSaved());
    vault.ensureLoaded();
    dispatcher.runUntilIdle();  // the load's announcement refreshes the window

    EXPECT_TRUE(vault.isStale());
    EXPECT_FALSE(model->passwordSaved()) << "the field must come back";
    EXPECT_EQ(model->passwordStatus(), SettingsModel::stalePasswordText);
    EXPECT_TRUE(model->passwordLineIsError());

    type(accountPassword);
    model->savePassword();
    dispatcher.runUntilIdle();
    EXPECT_TRUE(model->passwordSaved());
    EXPECT_EQ(model->passwordLine(), Line::hint);
    model->refresh();
    EXPECT_EQ(model->passwordLine(), Line::hint) << "the vault is no longer stale";
}

TEST_F(SettingsModelTest, CreationNeverShowsTheStaleMessage) {
    secrets.put(item, PasswordVault::itemLabel, otherPassword);
    vault.ensureLoaded();
    dispatcher.runUntilIdle();
    ASSERT_TRUE(vault.isStale());
    make();
    EXPECT_EQ(model->passwordLine(), Line::hint);
    model->refresh();
    EXPECT_EQ(model->passwordLine(), Line::stale);
}

TEST_F(SettingsModelTest, RemovingThePasswordKeepsTheStatusLine) {
    make();
    type(otherPassword);
    model->savePassword();
    dispatcher.runUntilIdle();
    type(accountPassword);
    model->savePassword();
    dispatcher.runUntilIdle();
    ASSERT_TRUE(model->passwordSaved());

    model->removePassword();
    dispatcher.runUntilIdle();
    EXPECT_FALSE(model->passwordSaved());
    EXPECT_FALSE(vault.hasStoredPassword());
    EXPECT_FALSE(secrets.item(item).has_value());
    EXPECT_EQ(model->passwordLine(), Line::hint);
}

TEST_F(SettingsModelTest, RefreshReadsPermissionsAndAgentAfresh) {
    make();
    EXPECT_FALSE(model->camera());
    EXPECT_FALSE(model->accessibility());
    EXPECT_FALSE(model->agentActive());

    permissions.camera = true;
    permissions.posting = KeyPosting::allowed;
    EXPECT_FALSE(model->camera()) << "there is no timer: only refresh reads them";
    model->refresh();
    EXPECT_TRUE(model->camera());
    EXPECT_TRUE(model->accessibility());

    permissions.posting = KeyPosting::wayland;
    model->refresh();
    EXPECT_FALSE(model->accessibility());
}

TEST_F(SettingsModelTest, ActivatingTheAgentShowsItsRealState) {
    make();
    agent.installable = false;
    model->activateAgent();
    EXPECT_EQ(agent.activations, 1);
    EXPECT_FALSE(model->agentActive()) << "a failed install keeps \"Activar\"";
    agent.installable = true;
    model->activateAgent();
    EXPECT_TRUE(model->agentActive());
}

TEST_F(SettingsModelTest, PermissionDialogsSayWhatThisSessionNeeds) {
    make();
    const PermissionHelp camera = model->cameraHelp();
    EXPECT_NE(camera.text.find("«video»"), std::string::npos);
    EXPECT_NE(camera.text.find("Debian GNU/Linux 12"), std::string::npos);
    EXPECT_EQ(camera.command, "sudo usermod -aG video \"$USER\"");

    permissions.posting = KeyPosting::wayland;
    const PermissionHelp wayland = model->accessibilityHelp();
    EXPECT_NE(wayland.text.find("sesión X11"), std::string::npos);
    EXPECT_NE(wayland.text.find("Debian GNU/Linux 12"), std::string::npos);
    EXPECT_TRUE(wayland.command.empty()) << "nothing to run";

    permissions.posting = KeyPosting::noXTest;
    EXPECT_NE(model->accessibilityHelp().text.find("XTest"), std::string::npos);
    for (const PermissionHelp& help : {camera, wayland, model->accessibilityHelp()}) {
        EXPECT_EQ(help.text.find("Mac"), std::string::npos) << help.text;
    }
}

struct GlassesCase {
    int pairs;
    const char* description;
    bool canAdd;
    const char* addTitle;
};

TEST_F(SettingsModelTest, GlassesRowFollowsTheNumberOfPairs) {
    make();
    enroll();
    const GlassesCase cases[] = {
        {0, "Si usas gafas de lunas transparentes, añádelas para que te reconozca siempre.", true,
         "Añadir gafas…"},
        {1, "1 par añadido.", true, "Añadir otras…"},
        {2, "2 pares añadidos.", true, "Añadir otras…"},
        {3, "3 pares añadidos.", true, "Añadir otras…"},
        {4, "4 pares añadidos.", false, "Añadir otras…"},
    };
    for (const GlassesCase& c : cases) {
        SCOPED_TRACE(c.pairs);
        while (static_cast<int>(model->glassesCount()) < c.pairs) {
            ASSERT_TRUE(faces.appendGlasses({test::referencePrint}));
        }
        EXPECT_EQ(model->glassesDescription(), c.description);
        EXPECT_EQ(model->canAddGlasses(), c.canAdd);
        EXPECT_EQ(model->addGlassesTitle(), c.addTitle);
    }
    const int before = notifications;
    model->clearGlasses();
    EXPECT_EQ(model->glassesCount(), 0u);
    EXPECT_GT(notifications, before) << "the window must redraw";
    EXPECT_EQ(log.take().back(), "gafas quitadas");
}

TEST_F(SettingsModelTest, ResetForgetsTheFaceButKeepsPasswordAndSwitches) {
    make();
    EXPECT_EQ(model->statusTitle(), "Ojovela no está configurado");
    EXPECT_EQ(model->statusDetail(), "Registra tu cara para empezar.");
    enroll();
    EXPECT_EQ(model->statusTitle(), "Ojovela está configurado");
    EXPECT_EQ(model->statusDetail(), "2 vistas de tu cara guardadas en este ordenador.");
    type(accountPassword);
    model->savePassword();
    dispatcher.runUntilIdle();
    model->setRequireBlink(true);

    model->reset();
    EXPECT_FALSE(model->enrolled());
    EXPECT_EQ(model->statusTitle(), "Ojovela no está configurado");
    EXPECT_TRUE(model->passwordSaved());
    EXPECT_TRUE(secrets.item(item).has_value());
    EXPECT_TRUE(prefs.requireBlink());
}

// The lock-screen row, read afresh from the session each time.
TEST_F(SettingsModelTest, TheLockScreenRowSaysWhatIsSeenAndHowItIsTyped) {
    struct Case {
        const char* what;
        std::optional<bool> locked;
        std::optional<LockScreenInfo> seen;
        const char* text;
        const char* detail;  // a part of it
        std::optional<LockScreenInfo> untrusted = std::nullopt;
        std::vector<std::string> added = {};
    };
    const Case cases[] = {
        {"nothing can be seen", std::nullopt, std::nullopt, "no se ve", "no la desbloqueará"},
        {"none seen yet", false, std::nullopt, "ninguna vista aún", "la primera vez"},
        {"seen", false, LockScreenInfo{"i3lock", "ventana X11", true},
         "i3lock (vista por ventana X11)", "Escritura de la contraseña: sí"},
        {"a program that is no lock screen claims the screen", false, std::nullopt,
         "ninguna vista aún",
         "remmina no es una pantalla de bloqueo conocida (vista por ventana X11): no se escribirá "
         "la contraseña.",
         LockScreenInfo{"remmina", "ventana X11", false}},
        {"the user's own lock screen",
         false,
         LockScreenInfo{"milock", "ventana X11", true},
         "milock (vista por ventana X11)",
         "Añadidas por el usuario: /opt/milock/bin/milock.",
         std::nullopt,
         {"/opt/milock/bin/milock"}},
    };
    sim::SimSystemState state;
    model.emplace(SettingsModel::Services{dispatcher, log, vault, faces, prefs, permissions, agent,
                                          opener, "Debian GNU/Linux", &state});
    EXPECT_TRUE(model->showsLockScreen());
    for (const Case& c : cases) {
        state.setScreenLocked(c.locked);
        state.setLockScreen(c.seen);
        state.setUntrustedLockScreen(c.untrusted);
        state.setUserAddedLockScreens(c.added);
        EXPECT_EQ(model->lockScreenText(), c.text) << c.what;
        EXPECT_NE(model->lockScreenDetail().find(c.detail), std::string::npos)
            << c.what << ": " << model->lockScreenDetail();
    }
    // The session says how it types, and why not the other ways.
    EXPECT_EQ(model->lockScreenDetail().find("Vía de escritura"), std::string::npos);
    permissions.path = "teclado virtual de Wayland (no XTest: …)";
    EXPECT_NE(model->lockScreenDetail().find("Vía de escritura: teclado virtual de Wayland (no "
                                             "XTest: …)."),
              std::string::npos)
        << model->lockScreenDetail();
    EXPECT_FALSE(make().showsLockScreen());
}

// An open window follows the lock as it changes: each lock and unlock announces a change, the
// display's sleep does not.
TEST_F(SettingsModelTest, LockChangesAnnounceTheRowAgain) {
    sim::SimSystemState state;
    sim::SimSessionEvents events(dispatcher.main());
    model.emplace(SettingsModel::Services{dispatcher, log, vault, faces, prefs, permissions, agent,
                                          opener, "Debian GNU/Linux", &state, &events});
    std::vector<std::string> announced;
    const Connection watching =
        model->changed.connect([&] { announced.push_back(model->lockScreenText()); });
    state.setScreenLocked(true);
    state.setLockScreen(LockScreenInfo{"i3lock", "ventana X11"});
    events.send(SessionEvent::screenLocked);
    events.send(SessionEvent::displayDidSleep);
    dispatcher.runUntilIdle();
    state.setScreenLocked(false);
    events.send(SessionEvent::screenUnlocked);
    dispatcher.runUntilIdle();
    EXPECT_EQ(announced, (std::vector<std::string>{"i3lock (vista por ventana X11)",
                                                   "i3lock (vista por ventana X11)"}));
    model.reset();
    EXPECT_EQ(events.observers(), 0) << "the model stops listening when it goes";
}

TEST_F(SettingsModelTest, ButtonsOpenTheirWindows) {
    make();
    model->enroll();
    model->addGlasses();
    model->test();
    model->report();
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"enrollment-face", "enrollment-glasses",
                                                       "test", "report"}));
}

// A preferences file that could not be read: the safe values hold and the window says why
// until the user chooses again.
TEST_F(SettingsModelTest, DamagedPreferencesShowANoticeUntilTheUserChooses) {
    class DamagedDomain final : public PreferencesDomain {
      public:
        std::optional<PrefValue> object(const std::string& key) const override {
            return inner.object(key);
        }
        void set(const std::string& key, PrefValue value) override { inner.set(key, value); }
        void remove(const std::string& key) override { inner.remove(key); }
        void registerDefaults(const PrefDictionary& d) override { inner.registerDefaults(d); }
        PrefDictionary dictionaryRepresentation() const override {
            return inner.dictionaryRepresentation();
        }
        bool damagedOnLoad() const override { return true; }
        sim::MemoryPreferencesDomain inner;
    };
    Prefs damaged{std::make_shared<DamagedDomain>()};
    SettingsModel settings(SettingsModel::Services{dispatcher, log, vault, faces, damaged,
                                                   permissions, agent, opener, "Debian"});
    EXPECT_EQ(settings.prefsNotice(), SettingsModel::damagedPrefsText);
    EXPECT_FALSE(settings.unlockEnabled());
    EXPECT_TRUE(settings.requireAttention());
    EXPECT_TRUE(settings.requireBlink());
    settings.setUnlockEnabled(true);
    EXPECT_EQ(settings.prefsNotice(), std::nullopt);
    EXPECT_FALSE(make().prefsNotice());  // undamaged preferences: no notice
}

// The lock-screen camera: listed with its kind, stored by name, kept while unplugged.
TEST_F(SettingsModelTest, TheLockCameraChoiceListsTheDevicesAndStoresANameOnly) {
    sim::ScriptedCaptureSystem capture(dispatcher);
    const CaptureDevice infrared{"v4l:ir", CaptureDeviceType::infrared, "IR Camera"};
    capture.devices({sim::ScriptedCaptureSystem::builtIn(), infrared});
    prefs.setLockCamera("IR Camera");
    model.emplace(SettingsModel::Services{dispatcher, log, vault, faces, prefs, permissions, agent,
                                          opener, "Debian", nullptr, nullptr, &capture});
    auto titles = [this] {
        std::vector<std::string> all;
        for (const auto& option : model->cameraOptions()) all.push_back(option.title);
        return all;
    };
    ASSERT_TRUE(model->showsCameraChoice());
    // Listing asks the device nodes, off the main queue: until it answers, the choice stands
    // alone and is not called absent.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Automática", "IR Camera"}));
    EXPECT_EQ(model->chosenCamera(), 1u);
    notifications = 0;
    changes = model->changed.connect([this] { ++notifications; });
    dispatcher.runUntilIdle();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Automática", "Cámara integrada (integrada)",
                                                  "IR Camera (infrarroja)"}));
    model->chooseCamera(0);
    EXPECT_EQ(model->chosenCamera(), 0u);

    model->chooseCamera(2);
    EXPECT_EQ(prefs.lockCamera(), "IR Camera");
    EXPECT_EQ(model->chosenCamera(), 2u);
    EXPECT_TRUE(log.contains("ajustes: cámara de la pantalla de bloqueo = IR Camera"));
    model->chooseCamera(9);
    EXPECT_EQ(prefs.lockCamera(), "IR Camera") << "out of range is ignored";

    // A virtual device plugged in while the window is open joins the list, picked by no one.
    capture.plug({"v4l:dummy", CaptureDeviceType::virtualCamera, "Dummy video device"});
    dispatcher.runUntilIdle();
    EXPECT_EQ(titles().back(), "Dummy video device (virtual)");
    EXPECT_EQ(prefs.lockCamera(), "IR Camera");

    capture.unplug("v4l:ir");
    dispatcher.runUntilIdle();
    EXPECT_EQ(titles().back(), "IR Camera (no conectada)") << "an absent choice is not dropped";
    EXPECT_EQ(model->cameraOptions()[model->chosenCamera()].name, "IR Camera");

    model->chooseCamera(0);
    EXPECT_EQ(prefs.lockCamera(), "");
    EXPECT_TRUE(log.contains("ajustes: cámara de la pantalla de bloqueo = automática"));
    EXPECT_EQ(titles().size(), 3u) << "the absent device leaves once not chosen";
}

TEST_F(SettingsModelTest, WithoutACaptureSystemThereIsNoCameraChoice) {
    EXPECT_FALSE(make().showsCameraChoice());
}

}  // namespace
}  // namespace ojovela
