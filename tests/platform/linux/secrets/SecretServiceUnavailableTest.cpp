#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "fixtures/Processes.h"
#include "support/PrivateBuses.h"
#include "support/SecretLeaks.h"
#include "support/TempDir.h"

namespace ojovela::test {
namespace {

constexpr const char* password = "Sonda-Ñu8-€-clave";

// A session bus on which no Secret Service runs.
PrivateBuses& buses = privateBuses();

// Runs the adapter in a child process on `busAddress` with a call timeout of `timeoutMs`.
ProgramResult probe(const std::string& busAddress, int timeoutMs) {
    return runProgram({OJOVELA_SECRETS_PROBE, std::to_string(timeoutMs)},
                      {"DBUS_SESSION_BUS_ADDRESS=" + busAddress}, password,
                      std::chrono::seconds(60));
}

// Each adapter logs its problem once, however many calls fail: the vault's two loads and its
// save on a fresh adapter add a single line.
std::string expectedOutput(const std::string& logLine) {
    return "log: " + logLine +
           "\n"
           "exists failure\n"
           "read failure\n"
           "add failure\n"
           "remove failure\n"
           "log: " +
           logLine +
           "\n"
           "load stored false cached false\n"
           "load stored false cached false\n"
           // A save is one replacing write, tried three times; no delete comes first to fail.
           "log: llavero: no se pudo guardar la contraseña\n"
           "save false\n";
}

const std::string unreachableLine =
    "llavero: no hay ningún servicio de secretos disponible; la contraseña no se puede guardar "
    "ni leer";

TEST(SecretServiceUnavailableTest, EveryCallFailsWithOneLogLineWhenThereIsNoBus) {
    TempDir scratch;
    const ProgramResult result = probe("unix:path=" + (scratch / "sin-bus").string(), 5000);
    ASSERT_TRUE(result.finished) << "the adapter hung without a session bus";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, expectedOutput(unreachableLine));
    EXPECT_EQ(findSecret(result.output, {password}), "");
}

TEST(SecretServiceUnavailableTest, EveryCallFailsWithOneLogLineWhenNoServiceRunsOnTheBus) {
    ASSERT_TRUE(buses.running()) << PrivateBuses::missing();
    const ProgramResult result = probe(buses.session(), 5000);
    ASSERT_TRUE(result.finished) << "the adapter hung on a bus without a Secret Service";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, expectedOutput(unreachableLine));
    EXPECT_EQ(findSecret(result.output, {password}), "");
}

// Drops every method call addressed to this connection: a service that never answers.
GDBusMessage* dropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

TEST(SecretServiceUnavailableTest, CallsGiveUpOnAServiceThatNeverAnswers) {
    ASSERT_TRUE(buses.running()) << PrivateBuses::missing();
    GError* error = nullptr;
    GDBusConnection* silent = g_dbus_connection_new_for_address_sync(
        buses.session().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(silent, nullptr) << error->message;
    GVariant* owned = g_dbus_connection_call_sync(
        silent, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    ASSERT_NE(owned, nullptr) << error->message;
    g_variant_unref(owned);
    const guint filter = g_dbus_connection_add_filter(silent, &dropCalls, nullptr, nullptr);

    const ProgramResult result = probe(buses.session(), 300);
    ASSERT_TRUE(result.finished) << "the adapter waited past its timeout";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output,
              expectedOutput("llavero: el servicio de secretos no respondió a tiempo; la "
                             "contraseña no se puede guardar ni leer"));
    EXPECT_EQ(findSecret(result.output, {password}), "");

    g_dbus_connection_remove_filter(silent, filter);
    // Released before the connection goes, so that the next test on the bus finds no service.
    GVariant* released = g_dbus_connection_call_sync(
        silent, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (released != nullptr) g_variant_unref(released);
    g_dbus_connection_close_sync(silent, nullptr, nullptr);
    g_object_unref(silent);
}

}  // namespace
}  // namespace ojovela::test
