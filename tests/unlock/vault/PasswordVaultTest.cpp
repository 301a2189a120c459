#include "unlock/vault/PasswordVault.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/SecretStoreRules.h"

namespace ojovela {
namespace {

using Lines = std::vector<std::string>;

// Fake passwords; none is anyone's.
const char* const accountPassword = "luna-de-papel-42";
const char* const oldPassword = "sol-de-carton-17";
const char* const spanishPassword = "cigüeña-año-ñandú";

const SecretQuery newItem{PasswordVault::service, "usuario"};

class VaultTest : public ::testing::Test {
  protected:
    VaultTest() {
        account.setPassword(accountPassword);
        changes = vault.keychainChanged.connect([this] { ++notifications; });
    }

    void TearDown() override {
        for (const auto& line : log.lines()) {
            for (const char* secret : {accountPassword, oldPassword, spanishPassword}) {
                EXPECT_EQ(line.find(secret), std::string::npos) << "a password was logged";
            }
        }
    }

    void load() {
        vault.ensureLoaded();
        dispatcher.runUntilIdle();
    }

    bool save(std::string_view password) {
        std::optional<bool> result;
        vault.save(SecureString(password), [&](bool ok) { result = ok; });
        dispatcher.runUntilIdle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(false);
    }

    bool cached(std::string_view password) const {
        return vault.cachedPassword() && *vault.cachedPassword() == SecureString(password);
    }

    bool stored(const SecretQuery& query, std::string_view password) const {
        const auto item = store.item(query);
        return item && item->data == SecureString(password);
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    sim::MemorySecretStore store;
    sim::SimAccount account;
    PasswordVault vault{dispatcher, log, store, account};
    int notifications = 0;
    Connection changes;
};

TEST_F(VaultTest, APasswordTheAccountNoLongerAcceptsMakesTheVaultStaleUntilANewSave) {
    store.put(newItem, PasswordVault::itemLabel, oldPassword);
    load();

    EXPECT_EQ(log.take(), (Lines{"llavero: contraseña leída, YA NO ES LA DE TU CUENTA"}));
    EXPECT_TRUE(vault.isStale());
    EXPECT_TRUE(vault.hasStoredPassword());
    EXPECT_FALSE(vault.cachedPassword());
    EXPECT_EQ(notifications, 1);

    const int verifications = account.verifications();
    load();
    load();
    EXPECT_EQ(account.verifications(), verifications);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(vault.isLoading());

    EXPECT_TRUE(save(accountPassword));
    EXPECT_FALSE(vault.isStale());
    EXPECT_TRUE(cached(accountPassword));
    EXPECT_TRUE(stored(newItem, accountPassword));
    EXPECT_EQ(notifications, 1) << "a save announces nothing";
}

TEST_F(VaultTest, WithoutAnItemTheVaultStaysEmptyAndAsksAgainNextTime) {
    load();
    EXPECT_FALSE(vault.hasStoredPassword());
    EXPECT_FALSE(vault.cachedPassword());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(log.lines().empty());

    load();
    EXPECT_EQ(notifications, 2);
}

TEST_F(VaultTest, LoadingTwiceInARowRunsOneLoad) {
    store.put(newItem, PasswordVault::itemLabel, accountPassword);
    vault.ensureLoaded();
    EXPECT_TRUE(vault.isLoading());
    vault.ensureLoaded();
    dispatcher.runUntilIdle();

    EXPECT_EQ(account.verifications(), 1);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(log.lines(), (Lines{"llavero: contraseña leída, válida"}));
    EXPECT_FALSE(vault.isLoading());

    load();  // cached: nothing to do
    EXPECT_EQ(account.verifications(), 1);
}

TEST_F(VaultTest, AnUnreadableItemIsReportedAndTriedAgain) {
    store.put(newItem, PasswordVault::itemLabel, "\xff\xfe");
    load();
    EXPECT_EQ(log.take(), (Lines{"llavero: no se pudo leer la contraseña"}));
    EXPECT_TRUE(vault.hasStoredPassword());
    EXPECT_FALSE(vault.cachedPassword());
    EXPECT_FALSE(vault.isStale());

    store.put(newItem, PasswordVault::itemLabel, accountPassword);
    load();
    EXPECT_TRUE(cached(accountPassword));
}

// The store answers its errors; each must leave the vault where it was and say so as the
// vault always has.
TEST_F(VaultTest, StoreErrorsAreReportedWithTheirLines) {
    struct Case {
        const char* name;
        bool locked;
        bool readsFail;
        Lines lines;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"the item cannot be read", false, true, {"llavero: no se pudo leer la contraseña"}, true},
        {"the store is locked", true, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualDispatcher dispatcher;
        sim::RecordingLog log;
        sim::MemorySecretStore store;
        PasswordVault vault{dispatcher, log, store, account};
        store.put(newItem, PasswordVault::itemLabel, accountPassword);
        store.setLocked(c.locked);
        store.failReads(c.readsFail);
        vault.ensureLoaded();
        dispatcher.runUntilIdle();
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(vault.hasStoredPassword(), c.stored);
        EXPECT_FALSE(vault.cachedPassword());
        EXPECT_FALSE(vault.isStale());
        EXPECT_EQ(account.verifications(), 0);
    }
}

TEST_F(VaultTest, ALoadThatFinishesAfterAClearDoesNotBringThePasswordBack) {
    store.put(newItem, PasswordVault::itemLabel, accountPassword);
    vault.ensureLoaded();
    vault.clear();
    dispatcher.runUntilIdle();

    EXPECT_FALSE(vault.cachedPassword());
    EXPECT_FALSE(vault.hasStoredPassword());
    EXPECT_FALSE(vault.isLoading());
    EXPECT_EQ(store.size(), 0u);
}

TEST_F(VaultTest, AnAddIsTriedThreeTimes) {
    store.failAdds(2);
    EXPECT_TRUE(save(accountPassword));
    EXPECT_EQ(store.adds(), 3);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(cached(accountPassword));

    store.failAdds(3);
    EXPECT_FALSE(save(spanishPassword));
    EXPECT_EQ(store.adds(), 6);
    EXPECT_EQ(log.lines(), (Lines{"llavero: no se pudo guardar la contraseña"}));
    EXPECT_TRUE(cached(accountPassword)) << "the last saved password is still the one in use";
    EXPECT_TRUE(vault.hasStoredPassword()) << "a failed save keeps the old item";
    EXPECT_TRUE(stored(newItem, accountPassword));
}

// A kill or a logout between a delete and an add would lose the password: the item is only
// ever overwritten in place, and loading never writes it.
TEST_F(VaultTest, NeitherASaveNorALoadEverDeletesTheItem) {
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* left;  // the password stored afterwards
        int writes;
    };
    const Case cases[] = {
        {"a load", [this] { load(); }, oldPassword, 0},
        {"a save", [this] { EXPECT_TRUE(save(accountPassword)); }, accountPassword, 1},
        {"a failed save",
         [this] {
             store.failAdds(3);
             EXPECT_FALSE(save(accountPassword));
         },
         oldPassword, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.put(newItem, PasswordVault::itemLabel, oldPassword);
        account.setPassword(c.writes == 0 ? oldPassword : accountPassword);
        const int adds = store.adds();
        const int removes = store.removes();
        c.act();
        EXPECT_EQ(store.removes(), removes);
        EXPECT_EQ(store.adds() - adds, c.writes);
        EXPECT_TRUE(stored(newItem, c.left));
        EXPECT_EQ(store.size(), 1u);
        log.take();
    }
}

TEST_F(VaultTest, MarkStaleDropsThePasswordUntilANewSave) {
    ASSERT_TRUE(save(accountPassword));
    vault.markStale();
    EXPECT_TRUE(vault.isStale());
    EXPECT_FALSE(vault.cachedPassword());
    load();
    EXPECT_EQ(account.verifications(), 0);
    EXPECT_EQ(notifications, 0);
}

TEST_F(VaultTest, VerifiesAgainstTheCurrentUsersAccount) {
    EXPECT_TRUE(vault.verifyAccountPassword(SecureString(accountPassword)));
    EXPECT_FALSE(vault.verifyAccountPassword(SecureString(oldPassword)));
    EXPECT_FALSE(vault.verifyAccountPassword(SecureString()));
}

// Records the queue each store call runs on.
class QueueSpyStore final : public SecretStore {
  public:
    explicit QueueSpyStore(SecretStore& inner) : inner_(inner) {}
    SecretStatus remove(const SecretQuery& q) noexcept override { return note(inner_.remove(q)); }
    SecretStatus add(const SecretQuery& q, std::string_view label,
                     const SecureString& secret) noexcept override {
        return note(inner_.add(q, label, secret));
    }
    SecretStatus replace(const SecretQuery& q, std::string_view label,
                         const SecureString& secret) noexcept override {
        return note(inner_.replace(q, label, secret));
    }
    SecretReadResult read(const SecretQuery& q) noexcept override {
        note(SecretStatus::success);
        return inner_.read(q);
    }
    SecretStatus exists(const SecretQuery& q) noexcept override { return note(inner_.exists(q)); }

    std::vector<std::string> queues;

  private:
    SecretStatus note(SecretStatus status) {
        const Queue* current = Queue::current();
        queues.push_back(current ? current->label() : "none");
        return status;
    }
    SecretStore& inner_;
};

TEST_F(VaultTest, EveryStoreCallRunsOnTheKeychainQueue) {
    QueueSpyStore spy(store);
    PasswordVault spied(dispatcher, log, spy, account);
    store.put(newItem, PasswordVault::itemLabel, accountPassword);
    spied.ensureLoaded();
    spied.save(SecureString(accountPassword), [](bool) {});
    spied.clear();
    dispatcher.runUntilIdle();
    ASSERT_FALSE(spy.queues.empty());
    for (const auto& label : spy.queues) EXPECT_EQ(label, "brasquel.ojovela.keychain");
}

}  // namespace
}  // namespace ojovela

namespace ojovela::test {
namespace {

// The rules every store keeps, on the store held in memory.
class MemoryStoreHarness {
  public:
    explicit MemoryStoreHarness(Log&) {}
    std::string unavailable(const SecretQuery&) { return {}; }
    SecretStore& store() { return store_; }
    StoredItems items(const SecretQuery& query) {
        const auto item = store_.item(query);
        return item ? StoredItems{1, item->label} : StoredItems{};
    }

  private:
    sim::MemorySecretStore store_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(MemoryStore, SecretStoreRules, MemoryStoreHarness);

}  // namespace
}  // namespace ojovela::test
