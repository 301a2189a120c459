#include <gtest/gtest.h>

#include "KeyringFixture.h"

namespace ojovela::test {
namespace {

using SecretServiceStoreTest = KeyringTest;

TEST_F(SecretServiceStoreTest, AddReadAndRemoveFollowTheKeychainRules) {
    const SecureString password = secret("Qz7-ñandú-Ωmega");
    const SecretQuery q = query(service);

    EXPECT_EQ(store.remove(q), SecretStatus::notFound);
    EXPECT_EQ(store.exists(q), SecretStatus::notFound);
    EXPECT_EQ(store.read(q).status, SecretStatus::notFound);

    ASSERT_EQ(store.add(q, label, password), SecretStatus::success);
    // A second add of the same item is refused rather than replacing it.
    EXPECT_EQ(store.add(q, label, secret("otra-Xw9-clave")), SecretStatus::failure);
    EXPECT_EQ(store.exists(q), SecretStatus::success);
    const SecretReadResult read = store.read(q);
    EXPECT_EQ(read.status, SecretStatus::success);
    EXPECT_TRUE(read.data == password);

    const KeyringItems items = keyringItems(service, account);
    EXPECT_EQ(items.count, 1);
    EXPECT_EQ(items.label, label);
    EXPECT_TRUE(items.inDefaultCollection);

    EXPECT_EQ(store.remove(q), SecretStatus::success);
    EXPECT_EQ(store.exists(q), SecretStatus::notFound);
    EXPECT_EQ(store.read(q).status, SecretStatus::notFound);
    EXPECT_EQ(store.remove(q), SecretStatus::notFound);
    EXPECT_EQ(keyringItems(service, account).count, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SecretServiceStoreTest, SecretBytesComeBackExactly) {
    const std::string cases[] = {
        "Contraseña-Pingüino-€7",          // two-byte and three-byte characters
        "🐧🔑 Ærø-ßtraße",                   // four-byte characters
        "  espacios al borde  ",           // leading and trailing blanks
        std::string(300, 'k') + "-larga",  // long
        "\xff\xfe-no-es-utf8-\xc3",        // raw bytes: the store does not judge them
    };
    const SecretQuery q = query(service);
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        const std::string& text = cases[n];
        const SecureString password = secret(text);
        ASSERT_EQ(store.add(q, label, password), SecretStatus::success);
        const SecretReadResult read = store.read(q);
        EXPECT_EQ(read.status, SecretStatus::success);
        EXPECT_EQ(read.data.size(), text.size());
        EXPECT_TRUE(read.data == password);
        EXPECT_EQ(store.remove(q), SecretStatus::success);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SecretServiceStoreTest, RemoveFollowedAtOnceByAddKeepsTheNewSecret) {
    const SecretQuery q = query(service);
    ASSERT_EQ(store.add(q, label, secret("vieja-Hk3-clave")), SecretStatus::success);
    EXPECT_EQ(store.remove(q), SecretStatus::success);
    const SecureString fresh = secret("nueva-Jm8-clave");
    EXPECT_EQ(store.add(q, label, fresh), SecretStatus::success);
    EXPECT_TRUE(store.read(q).data == fresh);
    EXPECT_EQ(keyringItems(service, account).count, 1);
}

TEST_F(SecretServiceStoreTest, QueriesMatchExactlyTheirServiceAndAccount) {
    const SecureString current = secret("actual-Pq4-clave");
    const SecureString old = secret("antigua-Vb6-clave");
    ASSERT_EQ(store.add(query(service), label, current), SecretStatus::success);
    ASSERT_EQ(store.add(query(legacyService), label, old), SecretStatus::success);

    // Neighbours that must not match: another account, a longer service, and an account
    // whose C string would be this one.
    const SecretQuery strangers[] = {
        {service, account + "-otra"},
        {std::string(service) + ".x", account},
        {service, account + std::string(1, '\0') + "x"},
    };
    for (const SecretQuery& stranger : strangers) {
        EXPECT_NE(store.exists(stranger), SecretStatus::success);
        EXPECT_NE(store.read(stranger).status, SecretStatus::success);
        EXPECT_NE(store.remove(stranger), SecretStatus::success);
    }

    EXPECT_EQ(store.remove(query(legacyService)), SecretStatus::success);
    EXPECT_TRUE(store.read(query(service)).data == current);
    EXPECT_EQ(store.exists(query(legacyService)), SecretStatus::notFound);
    EXPECT_TRUE(log.lines().empty());
}

// A collection of its own in the test keyring, made, locked and unlocked with a password
// through GNOME Keyring's non-prompting interface, so that locking it disturbs no other test.
class OwnCollection {
  public:
    static constexpr const char* keyring =
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

    OwnCollection() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus_ == nullptr) return;
        GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession",
                                g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (opened == nullptr) return;
        g_variant_get(opened, "(vo)", nullptr, &session_);
        g_variant_unref(opened);
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                              g_variant_new_string("ojovela prueba bloqueada"));
        GVariant* created =
            call(keyring, "CreateWithMasterPassword",
                 g_variant_new("(@a{sv}@(oayays))", g_variant_builder_end(&properties), master()));
        if (created == nullptr) return;
        g_variant_get(created, "(o)", &path_);
        g_variant_unref(created);
    }

    ~OwnCollection() {
        if (path_ != nullptr) {
            unlock();
            GVariant* deleted = g_dbus_connection_call_sync(
                bus_, "org.freedesktop.secrets", path_, "org.freedesktop.Secret.Collection",
                "Delete", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
            if (deleted != nullptr) g_variant_unref(deleted);
        }
        g_free(path_);
        g_free(session_);
        if (bus_ != nullptr) g_object_unref(bus_);
    }

    // Empty when the keyring offers no such collections.
    const char* path() const { return path_; }
    const std::string& problem() const { return problem_; }

    bool lock() {
        const char* paths[] = {path_, nullptr};
        GVariant* done =
            call("org.freedesktop.Secret.Service", "Lock", g_variant_new("(^ao)", paths));
        if (done != nullptr) g_variant_unref(done);
        return done != nullptr;
    }

    bool unlock() {
        GVariant* done = call(keyring, "UnlockWithMasterPassword",
                              g_variant_new("(o@(oayays))", path_, master()));
        if (done != nullptr) g_variant_unref(done);
        return done != nullptr;
    }

  private:
    GVariant* master() const {
        static constexpr char password[] = "ojovela-prueba-coleccion";
        return g_variant_new(
            "(o@ay@ays)", session_, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, sizeof password - 1, 1),
            "text/plain");
    }

    GVariant* call(const char* interface, const char* method, GVariant* arguments) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method,
            arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (reply == nullptr) {
            problem_ = std::string(method) + ": " + error->message;
            g_error_free(error);
        }
        return reply;
    }

    GDBusConnection* bus_ = nullptr;
    gchar* session_ = nullptr;
    gchar* path_ = nullptr;
    std::string problem_;
};

TEST_F(SecretServiceStoreTest, LockedItemsAreNeitherReadNorSilentlyKept) {
    OwnCollection collection;
    if (collection.path() == nullptr) {
        GTEST_SKIP() << "the keyring cannot make a collection without a prompt ("
                     << collection.problem() << ")";
    }
    const SecureString password = secret("Bloq-Yx2-ñ-clave");
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service));
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(account.c_str()));
    SecretValue* value =
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored = secret_service_store_sync(
        nullptr, nullptr, attributes, collection.path(), label, value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    ASSERT_TRUE(stored) << error->message;
    ASSERT_TRUE(collection.lock()) << collection.problem();

    const SecretQuery q = query(service);
    EXPECT_EQ(store.exists(q), SecretStatus::success);
    EXPECT_EQ(store.read(q).status, SecretStatus::failure);
    EXPECT_EQ(store.remove(q), SecretStatus::failure);
    EXPECT_EQ(store.exists(q), SecretStatus::success);
    // One line for the read, and one again for the delete after the existence test between
    // them reached the service.
    const std::string lockedLine =
        "llavero: el llavero está bloqueado; desbloquéalo para guardar o leer la contraseña";
    EXPECT_EQ(log.take(), (std::vector<std::string>{lockedLine, lockedLine}));

    ASSERT_TRUE(collection.unlock()) << collection.problem();
    EXPECT_TRUE(store.read(q).data == password);
    EXPECT_EQ(store.remove(q), SecretStatus::success);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace ojovela::test
