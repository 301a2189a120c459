#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/ThreadDispatch.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimSystemState.h"
#include "unlock/typing/PasswordTyper.h"
#include "unlock/vault/PasswordVault.h"

namespace ojovela {
namespace {

// Fake password; nobody's.
const char* const accountPassword = "luna-de-papel-42";

TEST(UnlockThreadTest, TypingStopsWhenAnotherThreadSeesTheSessionUnlock) {
    sim::SimSystemState state;
    state.setScreenLocked(true);
    sim::RecordingSleeper sleeper;
    SystemProbes probes(state, sleeper);
    sim::RecordingKeyPoster poster;
    sim::RecordingLog log;
    PasswordTyper typer(probes, poster, sleeper, sleeper, log);
    const KeyMap map = KeyMap::build(sim::SimKeyboardLayout::usLike());

    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false, unlocked = false;
    poster.onPost([&](std::size_t count) {
        if (count != 10) return;
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return unlocked; });
    });

    std::thread typing([&] { typer.typePassword(SecureString(accountPassword), map, 0, false); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return reached; }));
        state.setScreenLocked(false);  // the session, as the main thread's probe sees it
        unlocked = true;
        changed.notify_all();
    }
    typing.join();

    const auto events = poster.events();
    ASSERT_EQ(events.size(), 14u);
    for (std::size_t i = 10; i < events.size(); ++i) {
        EXPECT_FALSE(events[i].down);
        EXPECT_EQ(events[i].flags, eventflags::none);
    }
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"escritura de la contraseña PARADA: el ordenador "
                                        "se desbloqueó mientras Ojovela escribía"}));
}

TEST(UnlockThreadTest, TheVaultLoadsAndSavesOnItsOwnThreadAndReportsOnTheMainLoop) {
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    sim::RecordingLog log;
    sim::MemorySecretStore store;
    sim::SimAccount account;
    account.setPassword(accountPassword);
    store.put({PasswordVault::legacyService, "usuario"}, "vieja", accountPassword);

    std::optional<PasswordVault> vault;
    int notifications = 0;
    std::optional<bool> saved;
    Connection connection;
    main.post([&] {
        vault.emplace(dispatcher, log, store, account);
        connection = vault->keychainChanged.connect([&] {
            if (++notifications < 2) return;
            vault->save(SecureString(accountPassword), [&](bool ok) {
                saved = ok;
                main.quit();
            });
        });
        vault->ensureLoaded();
        vault->ensureLoaded();
    });
    main.after(30, [&] { main.quit(); });  // a safety net, not a pause
    main.run();

    EXPECT_EQ(saved, true);
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(vault->cachedPassword() &&
                *vault->cachedPassword() == SecureString(accountPassword));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"llavero: contraseña migrada al identificador nuevo",
                                        "llavero: contraseña leída, válida"}));
    connection.disconnect();
    vault.reset();
}

}  // namespace
}  // namespace ojovela
