#pragma once

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/secrets/SecretServiceStore.h"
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

// The session's real Secret Service for the tests of the store rules and the keyring's own.
// Each test uses an account name of its own, so no existing item is ever touched.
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
