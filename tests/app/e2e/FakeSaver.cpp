// A "lock screen" that only talks: it owns org.mate.ScreenSaver on the session bus, answers
// GetActive with true and announces ActiveChanged(true), but maps no window and grabs no
// keyboard. The program must not type a password for it. Runs until SIGTERM or SIGINT.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>

namespace {

constexpr const char* kName = "org.mate.ScreenSaver";
constexpr const char* kPath = "/org/mate/ScreenSaver";
constexpr const char* kXml =
    "<node><interface name='org.mate.ScreenSaver'>"
    "<method name='GetActive'><arg type='b' direction='out'/></method>"
    "<method name='GetActiveTime'><arg type='u' direction='out'/></method>"
    "<signal name='ActiveChanged'><arg type='b'/></signal>"
    "</interface></node>";

void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "GetActive") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
    } else {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    }
}

void onAcquired(GDBusConnection* connection, const gchar*, gpointer) {
    g_dbus_connection_emit_signal(connection, nullptr, kPath, kName, "ActiveChanged",
                                  g_variant_new("(b)", TRUE), nullptr);
}

gboolean onSignal(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "fake-saver: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    const GDBusInterfaceVTable vtable{onCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
    const guint owner = g_bus_own_name_on_connection(bus, kName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                                     onAcquired, nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, onSignal, loop);
    g_unix_signal_add(SIGINT, onSignal, loop);
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    return 0;
}
