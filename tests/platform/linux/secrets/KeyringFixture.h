#pragma once

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/secrets/SecretServiceStore.h"
#include "platform/sim/RecordingLog.h"
#include "support/SecretLeaks.h"
#include "support/SecretStoreRules.h"

namespace ojovela::test {

// What the keyring itself holds for one (service, account), read straight through libsecret.
struct KeyringItems {
    int count = 0;
    std::string label;                 // of the first item
    bool inDefaultCollection = false;  // the first item
};

inline KeyringItems keyringItems(const std::string& service, const std::string& account) {
    KeyringItems facts;
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    if (secrets == nullptr) return facts;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"),
                        const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(account.c_str()));
    GList* items = secret_service_search_sync(secrets, nullptr, attributes, SECRET_SEARCH_ALL,
                                              nullptr, nullptr);
    facts.count = static_cast<int>(g_list_length(items));
    if (items != nullptr) {
        auto* item = SECRET_ITEM(items->data);
        gchar* label = secret_item_get_label(item);
        facts.label = label != nullptr ? label : "";
        g_free(label);
        SecretCollection* collection = secret_collection_for_alias_sync(
            secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
        if (collection != nullptr) {
            const std::string prefix =
                std::string(g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection))) + "/";
            const std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
            facts.inDefaultCollection = path.compare(0, prefix.size(), prefix) == 0;
            g_object_unref(collection);
        }
    }
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(secrets);
    return facts;
}

// Tests against the session's real Secret Service. Each uses an account name of its own, so
// no existing item is ever touched, and removes what it wrote. Everything the process prints
// meanwhile and every log line is searched for the passwords in `secrets`.
class KeyringTest : public ::testing::Test {
  protected:
    static constexpr const char* service = "brasquel.ojovela";
    static constexpr const char* legacyService = "local.orvello.vizorin";
    static constexpr const char* label = "Ojovela (desbloqueo del Mac)";

    void SetUp() override {
        capture_.emplace();
        if (store.exists({service, account}) == SecretStatus::failure) {
            GTEST_SKIP() << "no Secret Service answers on the session bus; run the tests under "
                            "scripts/with-test-session.sh";
        }
        ASSERT_TRUE(log.take().empty());
    }

    void TearDown() override {
        if (!IsSkipped()) {
            for (const char* s : {service, legacyService}) store.remove({s, account});
        }
        const std::string output = capture_->finish(secrets);
        EXPECT_EQ(findSecret(output, secrets), "") << "a password reached stdout or stderr";
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(findSecret(line, secrets), "") << "a password reached the log";
        }
    }

    // Registers `password` for the leak check.
    std::string remember(std::string password) {
        secrets.push_back(password);
        return password;
    }
    SecureString secret(const std::string& password) { return SecureString(remember(password)); }

    SecretQuery query(const char* s) const { return {s, account}; }

    const std::string account = uniqueName();
    sim::RecordingLog log;
    linux_platform::SecretServiceStore store{log};
    std::vector<std::string> secrets;

  private:
    std::optional<OutputCapture> capture_;
};

// The rules every store keeps, on the session's real Secret Service.
class SecretServiceHarness {
  public:
    explicit SecretServiceHarness(Log& log) : store_(log) {}
    std::string unavailable(const SecretQuery& probe) {
        if (store_.exists(probe) != SecretStatus::failure) return {};
        return "no Secret Service answers on the session bus; run the tests under "
               "scripts/with-test-session.sh";
    }
    SecretStore& store() { return store_; }
    StoredItems items(const SecretQuery& query) {
        const KeyringItems facts = keyringItems(query.service, query.account);
        return {facts.count, facts.label};
    }

  private:
    linux_platform::SecretServiceStore store_;
};

}  // namespace ojovela::test
