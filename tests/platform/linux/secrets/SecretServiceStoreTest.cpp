/*
 * Runs the shared store rules on the session's Secret Service and adds two cases that only a
 * keyring has: which collection an item lands in, and what happens while its collection is locked.
 * For the second, OwnCollection makes a separate collection over D-Bus, and the item is put there
 * with libsecret directly. The store under test then finds it by its service and account
 * attributes, first locked and then unlocked.
 */
#include <gtest/gtest.h>

#include "KeyringFixture.h"

namespace ojovela::test {
namespace {

// The keyring's own cases, on the fixture of the rules every store keeps.
using SecretServiceStoreTest = SecretStoreRules<SecretServiceHarness>;

INSTANTIATE_TYPED_TEST_SUITE_P(SecretService, SecretStoreRules, SecretServiceHarness);

// Written through the store but inspected through libsecret, so the check does not rest on the
// store's own view of the item.
TEST_F(SecretServiceStoreTest, ItemsGoToTheDefaultCollection) {
    ASSERT_EQ(store().add(query(service), label, secret("Qz7-ñandú-Ωmega")), SecretStatus::success);
    const KeyringItems items = keyringItems(service, account);
    EXPECT_EQ(items.count, 1);
    EXPECT_TRUE(items.inDefaultCollection);
}

// A collection of its own in the test keyring, made, locked and unlocked with a password
// through GNOME Keyring's non-prompting interface, so that locking it disturbs no other test.
class OwnCollection {
  public:
    static constexpr const char* keyring =
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

    // The steps depend on each other: the bus carries the calls, the session path goes into the
    // master secret, and that secret creates the collection. Each early return leaves path_ null,
    // which the test takes as the sign to skip.
    OwnCollection() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus_ == nullptr) return;
        GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession",
                                g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (opened == nullptr) return;
        // The null skips the variant in the reply; only the session's object path is kept.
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
            // A test that stops at a failed assertion can leave the collection locked, so it is
            // unlocked before the delete.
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

    // Needs a non-null path_, as does unlock(). The null after the path ends the array that "^ao"
    // reads.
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
    // Builds the Secret Service's secret structure: session, parameters, value and content type.
    // The length leaves out the literal's closing NUL, which would otherwise become part of the
    // password. The result is a floating reference that the enclosing g_variant_new takes over, so
    // nobody releases it and each call needs a new one.
    GVariant* master() const {
        static constexpr char password[] = "ojovela-prueba-coleccion";
        return g_variant_new(
            "(o@ay@ays)", session_, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, sizeof password - 1, 1),
            "text/plain");
    }

    // The caller owns a non-null reply and must unref it; the floating arguments are consumed by
    // the call. A failure gives null and leaves its text in problem_, replacing any earlier one.
    // The wait ends after ten seconds.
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
    // Made without free functions, so the table only borrows its strings; service and account must
    // live until it is released.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service));
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(account.c_str()));
    SecretValue* value =
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    GError* error = nullptr;
    // Called directly because the store's own add writes to the default collection, while this
    // item has to be in the one that gets locked.
    const gboolean stored = secret_service_store_sync(
        nullptr, nullptr, attributes, collection.path(), label, value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    // The message is read only when the assertion fails, so the null error of a successful call is
    // never dereferenced.
    ASSERT_TRUE(stored) << error->message;
    ASSERT_TRUE(collection.lock()) << collection.problem();

    const SecretQuery q = query(service);
    // A locked item can still be found by its attributes; only its secret is out of reach. The
    // store therefore reports that it exists, and does not report it as not found when the read
    // fails.
    EXPECT_EQ(store().exists(q), SecretStatus::success);
    EXPECT_EQ(store().read(q).status, SecretStatus::failure);
    EXPECT_EQ(store().remove(q), SecretStatus::failure);
    // The refused delete left the item where it was.
    EXPECT_EQ(store().exists(q), SecretStatus::success);
    // One line for the read, and one again for the delete after the existence test between
    // them reached the service.
    const std::string lockedLine =
        "llavero: el llavero está bloqueado; desbloquéalo para guardar o leer la contraseña";
    EXPECT_EQ(log.take(), (std::vector<std::string>{lockedLine, lockedLine}));

    ASSERT_TRUE(collection.unlock()) << collection.problem();
    // The same store object works again once the collection is unlocked, and the password comes
    // back unchanged, with no further line in the log.
    EXPECT_TRUE(store().read(q).data == password);
    EXPECT_EQ(store().remove(q), SecretStatus::success);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace ojovela::test
