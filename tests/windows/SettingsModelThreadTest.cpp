#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/ThreadDispatch.h"
#include "fixtures/Waiting.h"
#include "platform/sim/MemoryPreferences.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "support/Prints.h"
#include "support/TempDir.h"
#include "windows/SettingsModel.h"
#include "windows/WindowFakes.h"

namespace ojovela {
namespace {

const char* const accountPassword = "trigo-verde-31";

// An account whose check blocks until the test lets it answer, like PAM after a typo.
class HeldAccount final : public AccountVerifier {
  public:
    std::string loginName() noexcept override { return "usuario"; }
    bool verifyAccountPassword(std::string_view, const SecureString& password) noexcept override {
        std::unique_lock lock(mutex_);
        started_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return password == SecureString(accountPassword);
    }
    void waitStarted() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
};

TEST(SettingsModelThreadTest, ASlowAccountCheckNeverHoldsTheMainQueue) {
    test::MainLoopThread loop;
    ThreadDispatcher dispatcher(loop.queue());
    sim::RecordingLog log;
    sim::MemorySecretStore secrets;
    HeldAccount account;
    test::TempDir home;
    test::FakePermissions permissions;
    test::FakeAgent agent;
    test::RecordingOpener opener;
    std::optional<PasswordVault> vault;
    std::optional<FaceStore> faces;
    std::optional<Prefs> prefs;
    std::optional<SettingsModel> model;
    test::Condition saved;
    loop.sync([&] {
        vault.emplace(dispatcher, log, secrets, account);
        faces.emplace(home.path(), log, MatchProfile::original());
        prefs.emplace(std::make_shared<sim::MemoryPreferencesDomain>());
        model.emplace(SettingsModel::Services{dispatcher, log, *vault, *faces, *prefs, permissions,
                                              agent, opener, "Debian"});
        model->setPassword(SecureString(accountPassword));
        model->savePassword();
    });
    account.waitStarted();

    // While the check is held, the main queue still runs tasks and the window can be read.
    bool checking = false;
    loop.sync([&] { checking = model->passwordLine() == SettingsModel::PasswordLine::checking; });
    EXPECT_TRUE(checking);

    std::atomic<bool> done{false};
    std::optional<Connection> watch;
    loop.sync([&] {
        watch.emplace(model->changed.connect([&] {
            done = model->passwordSaved();
            saved.notify();
        }));
    });
    account.release();
    EXPECT_TRUE(saved.waitUntil([&] { return done.load(); }));
    loop.sync([&] {
        EXPECT_TRUE(model->password().empty());
        EXPECT_EQ(model->passwordLine(), SettingsModel::PasswordLine::hint);
        watch.reset();
        model.reset();
        prefs.reset();
        faces.reset();
        vault.reset();
    });
}

}  // namespace
}  // namespace ojovela
