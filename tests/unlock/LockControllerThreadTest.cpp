#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "shell/AppCore.h"
#include "support/Prints.h"
#include "support/TempDir.h"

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
    const auto platform = sim::makePlatform(dispatcher, log, home.path());
    AppCore core(platform->platform());
    core.store().enroll({test::referencePrint}, {test::referencePrint});
    platform->secrets.put({PasswordVault::service, "usuario"}, PasswordVault::itemLabel, password);
    platform->account.setPassword(password);
    auto& state = platform->state;
    platform->layouts.select(
        std::make_shared<sim::SimKeyboardLayout>(sim::SimKeyboardLayout::usLike()));
    auto& poster = platform->poster;
    platform->capture.frameRate(0);
    PasswordTyper& typer = core.typer();
    PasswordVault& vault = core.vault();

    const auto mainThread = std::this_thread::get_id();
    std::thread::id typingThread;
    LockController* controller = nullptr;
    std::optional<std::uint32_t> baselineAfterTyping;
    Connection loaded;
    int loads = 0;

    // The steps, each on the main loop once the previous one has reported back.
    const auto refuseTwice = [&] {
        baselineAfterTyping = controller->scanState().keyBaseline;
        controller->checkTypedPassword(*controller->scanState().typedAt, SecureString(password));
        controller->checkTypedPassword(*controller->scanState().typedAt, SecureString(password));
    };
    std::unique_ptr<Timer> waitForBaseline;
    LockController::TypePassword type = [&](const SecureString& secret, const KeyMap& map,
                                            std::int64_t extra, bool retry) {
        typingThread = std::this_thread::get_id();
        const TypingOutcome outcome = typer.typePassword(secret, map, extra, retry);
        // The controller reports the new baseline through the main queue once this returns.
        main.post([&] {
            waitForBaseline = main.repeating(0.005, 0, [&] {
                if (controller->scanState().keyBaseline == 0) return;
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
        controller = &core.buildLockController(type);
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
            controller->authenticator().onReading(reading);
            controller->authenticator().onReading(reading);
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
        (std::vector<std::string>{"el ordenador no aceptó la contraseña (1 seguidas)",
                                  "el ordenador no aceptó la contraseña (2 seguidas)",
                                  "la contraseña guardada sigue siendo la tuya: se sigue usando"}));
    EXPECT_EQ(controller->scanState().rejectedTypings, 0);
    loaded.disconnect();
    core.destroyLockController();
}

// The program ending while a run types (the core goes before the platform) stops the run at
// its next key, releases what it holds and waits for it: no thread posts keys through the
// platform once the core is gone. Meanwhile a second run is refused.
TEST(LockControllerThreadTest, TheProgramsEndStopsATypingRunAndWaitsForIt) {
    for (const std::size_t at : {std::size_t{1}, std::size_t{6}, std::size_t{14}}) {
        SCOPED_TRACE("ending at event " + std::to_string(at));
        RunLoopMainQueue main;
        ThreadDispatcher dispatcher(main);
        WatchedLog log;
        test::TempDir home;
        const auto platform = sim::makePlatform(dispatcher, log, home.path());
        platform->state.setScreenLocked(true);
        auto core = std::make_unique<AppCore>(platform->platform());
        PasswordTyper& typer = core->typer();
        std::atomic<bool> inside{false};
        platform->poster.onPost([&](std::size_t count) {
            if (count != at) return;
            inside = true;
            // Held here until the end has begun.
            for (int i = 0; i < 5000 && !typer.cancelled(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::atomic<int> outcome{-1};
        const KeyMap map = KeyMap::build(sim::SimKeyboardLayout::usLike());
        std::thread typing([&, &t = typer] {
            outcome = static_cast<int>(t.typePassword(SecureString(password), map, 0, false));
        });
        for (int i = 0; i < 5000 && !inside; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(inside);
        // One run at a time, whoever asks.
        EXPECT_EQ(typer.typePassword(SecureString(password), map, 0, false),
                  TypingOutcome::alreadyTyping);
        core.reset();  // returns once the run has ended
        typing.join();
        EXPECT_EQ(outcome.load(), static_cast<int>(TypingOutcome::cancelled));
        const auto events = platform->poster.events();
        ASSERT_GE(events.size(), at);
        for (std::size_t i = at; i < events.size(); ++i) EXPECT_FALSE(events[i].down) << i;
        EXPECT_TRUE(
            log.lines.contains("escritura de la contraseña PARADA: Ojovela se está cerrando"));
    }
}

}  // namespace
}  // namespace ojovela
