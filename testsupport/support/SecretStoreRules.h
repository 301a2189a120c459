#pragma once

// The rules every secret store keeps, and the vault's on top of them, written once and run
// against each store. A store takes part through a harness:
//
//   struct Harness {
//       explicit Harness(Log& log);                          // where the store logs
//       std::string unavailable(const SecretQuery& probe);   // why the test is skipped, or ""
//       SecretStore& store();
//       StoredItems items(const SecretQuery& query);         // seen past the store's interface
//   };
//
// and a test program instantiates the suite for it:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, SecretStoreRules, Harness);
//
// What only one store can show (its own failure switches, a locked keyring) stays in that
// store's own tests.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/SecureString.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/SecretLeaks.h"
#include "unlock/vault/PasswordVault.h"
#include "unlock/vault/SecretStore.h"

namespace ojovela::test {

// What a store itself holds for one (service, account).
struct StoredItems {
    int count = 0;
    std::string label;  // of the first item
};

// Another store, except that adds under one service fail: a save that cannot complete.
class AddsFailUnder final : public SecretStore {
  public:
    AddsFailUnder(SecretStore& real, std::string service)
        : real_(real), service_(std::move(service)) {}

    SecretStatus remove(const SecretQuery& q) noexcept override { return real_.remove(q); }
    SecretStatus add(const SecretQuery& q, std::string_view label,
                     const SecureString& secret) noexcept override {
        if (q.service == service_) return SecretStatus::failure;
        return real_.add(q, label, secret);
    }
    SecretStatus replace(const SecretQuery& q, std::string_view label,
                         const SecureString& secret) noexcept override {
        if (q.service == service_) return SecretStatus::failure;
        return real_.replace(q, label, secret);
    }
    SecretReadResult read(const SecretQuery& q) noexcept override { return real_.read(q); }
    SecretStatus exists(const SecretQuery& q) noexcept override { return real_.exists(q); }

  private:
    SecretStore& real_;
    const std::string service_;
};

// Each test uses an account name of its own, so that no existing item is ever touched, and
// removes what it wrote. Everything the process prints meanwhile and every log line is searched
// for the passwords in `secrets`.
template <class Harness>
class SecretStoreRules : public ::testing::Test {
  protected:
    using Lines = std::vector<std::string>;
    static constexpr const char* service = "brasquel.ojovela";
    static constexpr const char* legacyService = "local.orvello.vizorin";
    static constexpr const char* label = "Ojovela (desbloqueo del ordenador)";

    void SetUp() override {
        capture_.emplace();
        const std::string why = harness.unavailable(query(service));
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(log.take().empty());
        account_.setPassword(password);
    }

    void TearDown() override {
        if (!this->IsSkipped()) {
            for (const char* s : {service, legacyService}) store().remove(query(s));
        }
        const std::string output = capture_->finish(secrets);
        EXPECT_EQ(findSecret(output, secrets), "") << "a password reached stdout or stderr";
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(findSecret(line, secrets), "") << "a password reached the log";
        }
    }

    SecretStore& store() { return harness.store(); }
    SecretQuery query(const char* s) const { return {s, account}; }
    StoredItems items(const char* s) { return harness.items(query(s)); }

    // Registers `password` for the leak check.
    std::string remember(std::string password) {
        secrets.push_back(password);
        return password;
    }
    SecureString secret(const std::string& password) { return SecureString(remember(password)); }

    std::optional<SecureString> stored(const char* s) {
        SecretReadResult read = store().read(query(s));
        if (read.status != SecretStatus::success) return std::nullopt;
        return std::move(read.data);
    }

    // The vault's first load, run to its end.
    void load(PasswordVault& vault) {
        vault.ensureLoaded();
        dispatcher.runUntilIdle();
    }

    const std::string account = uniqueName();
    std::vector<std::string> secrets;
    sim::RecordingLog log;
    Harness harness{log};
    const std::string password = remember("Cuenta-Ñu9-€-Ωk");
    sim::VirtualDispatcher dispatcher;
    // The vault's account, whose login name is this test's own.
    sim::SimAccount account_{account};

  private:
    std::optional<OutputCapture> capture_;
};

TYPED_TEST_SUITE_P(SecretStoreRules);

TYPED_TEST_P(SecretStoreRules, AddReadAndRemoveFollowTheKeychainRules) {
    const SecureString password = this->secret("Qz7-ñandú-Ωmega");
    const SecretQuery q = this->query(this->service);
    SecretStore& store = this->store();

    EXPECT_EQ(store.remove(q), SecretStatus::notFound);
    EXPECT_EQ(store.exists(q), SecretStatus::notFound);
    EXPECT_EQ(store.read(q).status, SecretStatus::notFound);

    ASSERT_EQ(store.add(q, this->label, password), SecretStatus::success);
    // A second add of the same item is refused rather than replacing it.
    EXPECT_EQ(store.add(q, this->label, this->secret("otra-Xw9-clave")), SecretStatus::failure);
    EXPECT_EQ(store.exists(q), SecretStatus::success);
    const SecretReadResult read = store.read(q);
    EXPECT_EQ(read.status, SecretStatus::success);
    EXPECT_TRUE(read.data == password);

    const StoredItems items = this->items(this->service);
    EXPECT_EQ(items.count, 1);
    EXPECT_EQ(items.label, this->label);

    EXPECT_EQ(store.remove(q), SecretStatus::success);
    EXPECT_EQ(store.exists(q), SecretStatus::notFound);
    EXPECT_EQ(store.read(q).status, SecretStatus::notFound);
    EXPECT_EQ(store.remove(q), SecretStatus::notFound);
    EXPECT_EQ(this->items(this->service).count, 0);
    EXPECT_TRUE(this->log.lines().empty());
}

TYPED_TEST_P(SecretStoreRules, SecretBytesComeBackExactly) {
    const std::string cases[] = {
        "Contraseña-Pingüino-€7",          // two-byte and three-byte characters
        "🐧🔑 Ærø-ßtraße",                   // four-byte characters
        "  espacios al borde  ",           // leading and trailing blanks
        std::string(300, 'k') + "-larga",  // long
        "\xff\xfe-no-es-utf8-\xc3",        // raw bytes: the store does not judge them
    };
    const SecretQuery q = this->query(this->service);
    SecretStore& store = this->store();
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        const std::string& text = cases[n];
        const SecureString password = this->secret(text);
        ASSERT_EQ(store.add(q, this->label, password), SecretStatus::success);
        const SecretReadResult read = store.read(q);
        EXPECT_EQ(read.status, SecretStatus::success);
        EXPECT_EQ(read.data.size(), text.size());
        EXPECT_TRUE(read.data == password);
        EXPECT_EQ(store.remove(q), SecretStatus::success);
    }
    EXPECT_TRUE(this->log.lines().empty());
}

TYPED_TEST_P(SecretStoreRules, RemoveFollowedAtOnceByAddKeepsTheNewSecret) {
    const SecretQuery q = this->query(this->service);
    SecretStore& store = this->store();
    ASSERT_EQ(store.add(q, this->label, this->secret("vieja-Hk3-clave")), SecretStatus::success);
    EXPECT_EQ(store.remove(q), SecretStatus::success);
    const SecureString fresh = this->secret("nueva-Jm8-clave");
    EXPECT_EQ(store.add(q, this->label, fresh), SecretStatus::success);
    EXPECT_TRUE(store.read(q).data == fresh);
    EXPECT_EQ(this->items(this->service).count, 1);
}

TYPED_TEST_P(SecretStoreRules, ReplaceLeavesOneItemWithTheNewSecret) {
    const SecretQuery q = this->query(this->service);
    SecretStore& store = this->store();
    const SecureString first = this->secret("primera-Qz4-clave");
    EXPECT_EQ(store.replace(q, this->label, first), SecretStatus::success);
    EXPECT_TRUE(store.read(q).data == first);
    const SecureString second = this->secret("segunda-Rv6-clave");
    EXPECT_EQ(store.replace(q, this->label, second), SecretStatus::success);
    EXPECT_TRUE(store.read(q).data == second);
    EXPECT_EQ(this->items(this->service).count, 1);
}

TYPED_TEST_P(SecretStoreRules, QueriesMatchExactlyTheirServiceAndAccount) {
    SecretStore& store = this->store();
    const std::string& account = this->account;
    const SecureString current = this->secret("actual-Pq4-clave");
    const SecureString old = this->secret("antigua-Vb6-clave");
    ASSERT_EQ(store.add(this->query(this->service), this->label, current), SecretStatus::success);
    ASSERT_EQ(store.add(this->query(this->legacyService), this->label, old), SecretStatus::success);

    // Neighbours that must not match: another account, a longer service, and an account
    // whose C string would be this one.
    const SecretQuery strangers[] = {
        {this->service, account + "-otra"},
        {std::string(this->service) + ".x", account},
        {this->service, account + std::string(1, '\0') + "x"},
    };
    for (const SecretQuery& stranger : strangers) {
        EXPECT_NE(store.exists(stranger), SecretStatus::success);
        EXPECT_NE(store.read(stranger).status, SecretStatus::success);
        EXPECT_NE(store.remove(stranger), SecretStatus::success);
    }

    EXPECT_EQ(store.remove(this->query(this->legacyService)), SecretStatus::success);
    EXPECT_TRUE(store.read(this->query(this->service)).data == current);
    EXPECT_EQ(store.exists(this->query(this->legacyService)), SecretStatus::notFound);
    EXPECT_TRUE(this->log.lines().empty());
}

// A password saved by one vault is read back, byte for byte, by the next: non-ASCII passwords
// are stored as UTF-8.
TYPED_TEST_P(SecretStoreRules, SavedPasswordIsReadBackByTheNextLoad) {
    const std::string& password = this->password;
    {
        PasswordVault vault(this->dispatcher, this->log, this->store(), this->account_);
        std::optional<bool> saved;
        vault.save(SecureString(password), [&](bool ok) { saved = ok; });
        this->dispatcher.runUntilIdle();
        ASSERT_EQ(saved, std::optional<bool>(true));
    }
    EXPECT_EQ(this->items(this->service).label, this->label);
    EXPECT_EQ(this->store().read(this->query(this->service)).data.view(),
              std::string_view(password));

    PasswordVault vault(this->dispatcher, this->log, this->store(), this->account_);
    this->load(vault);
    ASSERT_TRUE(vault.cachedPassword().has_value());
    EXPECT_TRUE(*vault.cachedPassword() == SecureString(password));
    EXPECT_TRUE(vault.hasStoredPassword());
    EXPECT_EQ(this->log.lines(), std::vector<std::string>{"llavero: contraseña leída, válida"});
    EXPECT_EQ(this->items(this->service).count, 1);
}

TYPED_TEST_P(SecretStoreRules, MigratesTheOldItemAndOnlyThenDeletesIt) {
    const std::string& password = this->password;
    ASSERT_EQ(this->store().add(this->query(this->legacyService), "vieja", SecureString(password)),
              SecretStatus::success);
    PasswordVault vault(this->dispatcher, this->log, this->store(), this->account_);
    int notifications = 0;
    Connection changes = vault.keychainChanged.connect([&] { ++notifications; });
    this->load(vault);

    EXPECT_TRUE(this->stored(this->service) == SecureString(password));
    EXPECT_EQ(this->items(this->service).label, "Ojovela (desbloqueo del ordenador)");
    EXPECT_EQ(this->store().exists(this->query(this->legacyService)), SecretStatus::notFound);
    EXPECT_EQ(this->log.lines(), (std::vector<std::string>{
                                     "llavero: contraseña migrada al identificador nuevo",
                                     "llavero: contraseña leída, válida",
                                 }));
    EXPECT_EQ(notifications, 2);
    ASSERT_TRUE(vault.cachedPassword().has_value());
    EXPECT_TRUE(*vault.cachedPassword() == SecureString(password));
    EXPECT_TRUE(vault.hasStoredPassword());
    EXPECT_FALSE(vault.isStale());
}

TYPED_TEST_P(SecretStoreRules, OldItemStaysWhenTheMigrationCannotComplete) {
    struct Case {
        const char* what;
        bool saveFails;
        std::string accountPassword;
        std::vector<std::string> lines;
    };
    const std::string& password = this->password;
    const Case cases[] = {
        {"the new item cannot be written",
         true,
         password,
         {"llavero: no se pudo guardar la contraseña"}},
        {"the old password is no longer the account's",
         false,
         this->remember("Nueva-Tz5-cuenta"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(this->store().add(this->query(this->legacyService), this->label,
                                    SecureString(password)),
                  SecretStatus::success);
        this->account_.setPassword(c.accountPassword);
        AddsFailUnder failing(this->store(), this->service);
        SecretStore& used = c.saveFails ? static_cast<SecretStore&>(failing) : this->store();
        PasswordVault vault(this->dispatcher, this->log, used, this->account_);
        int notifications = 0;
        Connection changes = vault.keychainChanged.connect([&] { ++notifications; });
        this->load(vault);

        EXPECT_TRUE(this->stored(this->legacyService) == SecureString(password));
        EXPECT_EQ(this->store().exists(this->query(this->service)), SecretStatus::notFound);
        EXPECT_FALSE(vault.cachedPassword().has_value());
        EXPECT_FALSE(vault.hasStoredPassword());
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(this->log.take(), c.lines);
        this->store().remove(this->query(this->legacyService));
    }
}

// Clearing and saving at once, without the queue running between them, ends with the new
// password alone, whether the first came from a load or a save.
TYPED_TEST_P(SecretStoreRules, ClearFollowedAtOnceBySaveKeepsTheNewPassword) {
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "after a load" : "after a save");
        const std::string first = this->remember(loaded ? "Leida-Kp2-ñ-clave" : this->password);
        this->account_.setPassword(first);
        PasswordVault vault(this->dispatcher, this->log, this->store(), this->account_);
        if (loaded) {
            ASSERT_EQ(
                this->store().add(this->query(this->service), this->label, SecureString(first)),
                SecretStatus::success);
            this->load(vault);
            ASSERT_TRUE(vault.cachedPassword() == SecureString(first));
            this->log.take();
        } else {
            vault.save(SecureString(first), nullptr);
            this->dispatcher.runUntilIdle();
        }

        const std::string fresh = this->remember("Otra-Rw3-ñ-clave");
        this->account_.setPassword(fresh);
        std::optional<bool> saved;
        vault.clear();
        EXPECT_FALSE(vault.cachedPassword().has_value());
        EXPECT_FALSE(vault.hasStoredPassword());
        vault.save(SecureString(fresh), [&](bool ok) { saved = ok; });
        this->dispatcher.runUntilIdle();

        EXPECT_EQ(saved, std::optional<bool>(true));
        EXPECT_TRUE(this->stored(this->service) == SecureString(fresh));
        EXPECT_EQ(this->items(this->service).count, 1);
        ASSERT_TRUE(vault.cachedPassword().has_value());
        EXPECT_TRUE(*vault.cachedPassword() == SecureString(fresh));
        EXPECT_TRUE(vault.hasStoredPassword());
        EXPECT_TRUE(this->log.lines().empty());
        this->store().remove(this->query(this->service));
    }
}

REGISTER_TYPED_TEST_SUITE_P(SecretStoreRules, AddReadAndRemoveFollowTheKeychainRules,
                            SecretBytesComeBackExactly, RemoveFollowedAtOnceByAddKeepsTheNewSecret,
                            ReplaceLeavesOneItemWithTheNewSecret,
                            QueriesMatchExactlyTheirServiceAndAccount,
                            SavedPasswordIsReadBackByTheNextLoad,
                            MigratesTheOldItemAndOnlyThenDeletesIt,
                            OldItemStaysWhenTheMigrationCannotComplete,
                            ClearFollowedAtOnceBySaveKeepsTheNewPassword);

}  // namespace ojovela::test
