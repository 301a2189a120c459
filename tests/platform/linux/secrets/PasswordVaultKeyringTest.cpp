/*
 * Drives PasswordVault on the session's keyring and checks the outcome from two sides: what the
 * vault reports and what the store or libsecret then finds. Items live under two service names,
 * the current one and a legacy one, and loading moves a password from the second to the first when
 * it still fits the account. The vault works through the virtual dispatcher, so the tests run it
 * until idle before they look at callbacks, cache, keyring or log.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KeyringFixture.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/VirtualDispatcher.h"
#include "unlock/PasswordVault.h"

namespace ojovela::test {
namespace {

// The real keyring, except that adds under one service fail: a save that cannot complete.
class AddsFailUnder final : public SecretStore {
  public:
    // Keeps only a reference, so the wrapped store must outlive this object.
    AddsFailUnder(SecretStore& real, std::string service)
        : real_(real), service_(std::move(service)) {}

    SecretStatus remove(const SecretQuery& q) noexcept override { return real_.remove(q); }
    SecretStatus add(const SecretQuery& q, std::string_view label,
                     const SecureString& secret) noexcept override {
        // Refused before the real store is reached, so nothing is written. Other services pass
        // through, which leaves the legacy item readable and removable.
        if (q.service == service_) return SecretStatus::failure;
        return real_.add(q, label, secret);
    }
    SecretReadResult read(const SecretQuery& q) noexcept override { return real_.read(q); }
    SecretStatus exists(const SecretQuery& q) noexcept override { return real_.exists(q); }

  private:
    SecretStore& real_;
    const std::string service_;
};

// The vault on the session's real keyring, with virtual time and a simulated account whose
// login name is this test's own.
class PasswordVaultKeyringTest : public KeyringTest {
  protected:
    void SetUp() override {
        KeyringTest::SetUp();
        // A skip inside the base SetUp returns from that function only, so it has to be tested
        // again here.
        if (IsSkipped()) return;
        account_.setPassword(password);
    }

    // Gives nothing for a missing item and for a failed read alike; tests that must prove absence
    // ask exists() as well.
    std::optional<SecureString> keyringSecret(const char* s) {
        SecretReadResult read = store.read(query(s));
        if (read.status != SecretStatus::success) return std::nullopt;
        return std::move(read.data);
    }

    const std::string password = remember("Cuenta-Ñu9-€-Ωk");
    sim::VirtualDispatcher dispatcher;
    // The inner name is the base class's member, which is set before this one is built.
    sim::SimAccount account_{account};
};

TEST_F(PasswordVaultKeyringTest, SavedPasswordIsReadBackByTheNextLoad) {
    {
        // The inner scope destroys this vault, so the password found further down cannot come from
        // its cache.
        PasswordVault vault(dispatcher, log, store, account_);
        std::optional<bool> saved;
        vault.save(SecureString(password), [&](bool ok) { saved = ok; });
        dispatcher.runUntilIdle();
        ASSERT_EQ(saved, std::optional<bool>(true));
    }
    EXPECT_EQ(keyringItems(service, account).label, label);

    PasswordVault vault(dispatcher, log, store, account_);
    vault.ensureLoaded();
    dispatcher.runUntilIdle();
    ASSERT_TRUE(vault.cachedPassword().has_value());
    EXPECT_TRUE(*vault.cachedPassword() == SecureString(password));
    EXPECT_TRUE(vault.hasStoredPassword());
    // The load accounts for the only line; a successful save logs nothing.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"llavero: contraseña leída, válida"});
    EXPECT_EQ(keyringItems(service, account).count, 1);
}

TEST_F(PasswordVaultKeyringTest, MigratesTheOldItemAndOnlyThenDeletesIt) {
    ASSERT_EQ(store.add(query(legacyService), label, SecureString(password)),
              SecretStatus::success);
    PasswordVault vault(dispatcher, log, store, account_);
    int notifications = 0;
    // Connected before the load starts, so that no notification is missed.
    Connection changes = vault.keychainChanged.connect([&] { ++notifications; });
    vault.ensureLoaded();
    dispatcher.runUntilIdle();

    EXPECT_TRUE(keyringSecret(service) == SecureString(password));
    EXPECT_EQ(store.exists(query(legacyService)), SecretStatus::notFound);
    // The migration runs within the load, and its line comes before the one for the password read.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "llavero: contraseña migrada al identificador nuevo",
                               "llavero: contraseña leída, válida",
                           }));
    EXPECT_EQ(notifications, 2);
}

TEST_F(PasswordVaultKeyringTest, OldItemStaysWhenTheMigrationCannotComplete) {
    struct Case {
        const char* what;
        bool saveFails;
        std::string accountPassword;
        std::vector<std::string> lines;
    };
    // In the first case the password still fits but the write fails, which is logged. In the
    // second the store works but the account has another password, so nothing is migrated and
    // nothing is logged. The old item must survive both.
    const Case cases[] = {
        {"the new item cannot be written",
         true,
         password,
         {"llavero: no se pudo guardar la contraseña"}},
        {"the old password is no longer the account's", false, remember("Nueva-Tz5-cuenta"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(store.add(query(legacyService), label, SecureString(password)),
                  SecretStatus::success);
        account_.setPassword(c.accountPassword);
        AddsFailUnder failing(store, service);
        SecretStore& used = c.saveFails ? static_cast<SecretStore&>(failing) : store;
        PasswordVault vault(dispatcher, log, used, account_);
        vault.ensureLoaded();
        dispatcher.runUntilIdle();

        EXPECT_TRUE(keyringSecret(legacyService) == SecureString(password));
        EXPECT_EQ(store.exists(query(service)), SecretStatus::notFound);
        EXPECT_FALSE(vault.cachedPassword().has_value());
        // One log serves both cases, so the lines are taken out here; the second case expects
        // none.
        EXPECT_EQ(log.take(), c.lines);
        // The next case adds the legacy item again and must start without one.
        store.remove(query(legacyService));
    }
}

TEST_F(PasswordVaultKeyringTest, ClearFollowedAtOnceBySaveKeepsTheNewPassword) {
    PasswordVault vault(dispatcher, log, store, account_);
    // Stores a first password, so that the clear below has an item to delete.
    vault.save(SecureString(password), nullptr);
    dispatcher.runUntilIdle();

    const std::string fresh = remember("Otra-Rw3-ñ-clave");
    std::optional<bool> saved;
    vault.clear();
    // The dispatcher is not run between the two calls, so the clear is still pending when the save
    // is asked for. If its delete took effect last, the fresh password would be lost.
    vault.save(SecureString(fresh), [&](bool ok) { saved = ok; });
    dispatcher.runUntilIdle();

    EXPECT_EQ(saved, std::optional<bool>(true));
    EXPECT_TRUE(keyringSecret(service) == SecureString(fresh));
    // One item: the fresh password took the place of the first instead of being stored beside it.
    EXPECT_EQ(keyringItems(service, account).count, 1);
    ASSERT_TRUE(vault.cachedPassword().has_value());
    EXPECT_TRUE(*vault.cachedPassword() == SecureString(fresh));
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace ojovela::test
