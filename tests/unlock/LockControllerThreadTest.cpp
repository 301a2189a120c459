#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"
#include "platform/sim/MemoryPreferences.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/ScriptedFaceEngine.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimOverlay.h"
#include "platform/sim/SimSession.h"
#include "platform/sim/SimSystemState.h"
#include "support/Prints.h"
#include "support/TempDir.h"
#include "unlock/LockController.h"
#include "unlock/PasswordTyper.h"

namespace ojovela {
namespace {

// Fake password; nobody's.
const char* const password = "luna-de-papel-42";

// Records every line and tells the test when one it waits for arrives.
class WatchedLog final : public Log {
  public:
    void log(std::string_view message) override {
        lines.log(message);
        if (onLine) onLine(message);
    }
    sim::RecordingLog lines;
    std::function<void(std::string_view)> onLine;  // set before any thread logs
};

TEST(LockControllerThreadTest, TypingAndTheAccountCheckRunOffTheMainThreadAndReportBack) {
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    WatchedLog log;
    test::TempDir home;
    FaceStore store(home.path(), log);
    store.enroll({test::referencePrint}, {test::referencePrint});
    Prefs prefs(std::make_shared<sim::MemoryPreferencesDomain>());
    sim::MemorySecretStore secrets;
    secrets.put({PasswordVault::service, "usuario"}, PasswordVault::itemLabel, password);
    sim::SimAccount account;
    account.setPassword(password);
    PasswordVault vault(dispatcher, log, secrets, account);
    sim::SimSystemState state;
    SystemProbes probes(state, dispatcher.clock());
    sim::SimInputTaps taps;
    sim::SimTrackpad trackpad;
    sim::SimDesktop desktop;
    InputMonitor input(dispatcher, log, probes, taps, trackpad, desktop);
    sim::SimKeyboardLayouts layouts;
    layouts.select(std::make_shared<sim::SimKeyboardLayout>(sim::SimKeyboardLayout::usLike()));
    KeyMapCache keyMaps(dispatcher, log, layouts);
    sim::RecordingKeyPoster poster;
    sim::RecordingSleeper sleeper;
    PasswordTyper typer(probes, poster, sleeper, sleeper, log);
    sim::SimSessionEvents session(main);
    NoProcessActivity activity;
    sim::ScriptedCaptureSystem capture(dispatcher);
    capture.frameRate(0);
    sim::ScriptedFaceEngine engine(dispatcher.clock());
    FaceAnalyzer::Timing timing(log);
    sim::SimOverlayPlatform overlay;
    sim::SimWindowSpaceServer spaces;
    sim::RecordingSystemLog systemLog;

    const auto mainThread = std::this_thread::get_id();
    std::thread::id typingThread;
    std::optional<LockController> controller;
    std::optional<std::uint32_t> baselineAfterTyping;
    Connection loaded;
    int loads = 0;

    // The steps, each on the main loop once the previous one has reported back.
    const auto refuseTwice = [&] {
        baselineAfterTyping = controller->keyBaseline;
        controller->checkTypedPassword(*controller->typedAt, SecureString(password));
        controller->checkTypedPassword(*controller->typedAt, SecureString(password));
    };
    std::unique_ptr<Timer> waitForBaseline;
    LockController::TypePassword type = [&](const SecureString& secret, const KeyMap& map,
                                            std::int64_t extra, bool retry) {
        typingThread = std::this_thread::get_id();
        const TypingOutcome outcome = typer.typePassword(secret, map, extra, retry);
        // The controller reports the new baseline through the main queue once this returns.
        main.post([&] {
            waitForBaseline = main.repeating(0.005, 0, [&] {
                if (controller->keyBaseline == 0) return;
                waitForBaseline.reset();
                refuseTwice();
            });
        });
        return outcome;
    };
    log.onLine = [&](std::string_view line) {
        if (line == "la contraseña guardada sigue siendo la tuya: se sigue usando") main.quit();
    };
    // The session counts the synthetic key presses too.
    poster.onPost([&](std::size_t count) {
        if (poster.events().at(count - 1).down) {
            state.setSessionKeyDownCounter(state.sessionKeyDownCounter() + 1);
        }
    });

    main.post([&] {
        controller.emplace(LockController::Collaborators{
            .dispatcher = dispatcher,
            .log = log,
            .store = store,
            .prefs = prefs,
            .vault = vault,
            .probes = probes,
            .input = input,
            .keyMaps = keyMaps,
            .typePassword = type,
            .sessionEvents = session,
            .keyPoster = poster,
            .processActivity = activity,
            .capture = capture,
            .faceEngine = engine,
            .faceTiming = timing,
            .overlay = overlay,
            .spaces = spaces,
            .systemLog = systemLog,
        });
        // Once the password is loaded: lock, ask to get in, and show a matching face twice.
        loaded = vault.keychainChanged.connect([&] {
            if (++loads != 2) return;
            state.setScreenLocked(true);
            controller->handleScreenLocked();
            controller->requestEntry("tecla", "actividad");
            FaceAuthenticator::Reading reading;
            reading.face = true;
            reading.distance = 0.0f;
            reading.attentive = true;
            reading.match = true;
            reading.print = test::referencePrint;
            controller->auth.onReading(reading);
            controller->auth.onReading(reading);
        });
        controller->start();
    });
    main.after(30, [&] { main.quit(); });  // a safety net, not a pause
    main.run();

    EXPECT_NE(typingThread, std::thread::id());
    EXPECT_NE(typingThread, mainThread);
    std::u16string typed;
    for (const auto& event : poster.events()) {
        if (event.down && event.unicode) typed += *event.unicode;
    }
    EXPECT_EQ(typed, u"luna-de-papel-42");
    // The baseline moved past every synthetic key press.
    EXPECT_EQ(baselineAfterTyping, state.sessionKeyDownCounter());
    EXPECT_GT(state.sessionKeyDownCounter(), 16u);
    const auto lines = log.lines.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 3, lines.end()),
        (std::vector<std::string>{"el Mac no aceptó la contraseña (1 seguidas)",
                                  "el Mac no aceptó la contraseña (2 seguidas)",
                                  "la contraseña guardada sigue siendo la tuya: se sigue usando"}));
    EXPECT_EQ(controller->rejectedTypings, 0);
    loaded.disconnect();
    controller.reset();
}

}  // namespace
}  // namespace ojovela
