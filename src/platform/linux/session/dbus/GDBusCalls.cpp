#include "platform/linux/session/dbus/GDBusCalls.h"

namespace ojovela::linux_platform::gdbus {

GDBusConnection* connectTo(const std::string& address, GBusType fallback) {
    std::string target = address;
    if (target.empty()) {
        ErrorHolder error;
        gchar* found = g_dbus_address_get_for_bus_sync(fallback, nullptr, &error.error);
        if (!found) return nullptr;
        target = found;
        g_free(found);
    }
    ErrorHolder error;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        target.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error.error);
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

VariantPtr callSync(GDBusConnection* connection, const char* name, const char* path,
                    const char* interface, const char* method, GVariant* parameters,
                    const char* replyType, int timeoutMs) {
    if (!connection) {
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    ErrorHolder error;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, name, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs,
        nullptr, &error.error);
    return VariantPtr(reply);
}

VariantPtr propertySync(GDBusConnection* connection, const char* name, const char* path,
                        const char* interface, const char* property, int timeoutMs) {
    VariantPtr reply = callSync(connection, name, path, propertiesInterface, "Get",
                                g_variant_new("(ss)", interface, property), "(v)", timeoutMs);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return VariantPtr(value);
}

int boolOr(const VariantPtr& value, int fallback) {
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return fallback;
    return g_variant_get_boolean(value.get()) ? 1 : 0;
}

}  // namespace ojovela::linux_platform::gdbus
