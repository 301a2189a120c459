#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

// Small helpers over GDBus: owned replies and errors, a private connection, and calls with a
// deadline.
namespace ojovela::linux_platform::gdbus {

inline constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
};

// A connection of our own to the bus at `address` (empty: the `fallback` bus's address), so
// that closing it touches no other user of the bus in the process.
GDBusConnection* connectTo(const std::string& address, GBusType fallback);

// A call that takes ownership of a floating `parameters`; nullptr on any failure.
VariantPtr callSync(GDBusConnection* connection, const char* name, const char* path,
                    const char* interface, const char* method, GVariant* parameters,
                    const char* replyType, int timeoutMs);

VariantPtr propertySync(GDBusConnection* connection, const char* name, const char* path,
                        const char* interface, const char* property, int timeoutMs);

// A boolean reply as 1 or 0; `fallback` for anything else.
int boolOr(const VariantPtr& value, int fallback);

// Calls `done(reply or nullptr)` on the calling thread's main context when the call ends.
template <class Done>
void callAsync(GDBusConnection* connection, GCancellable* cancellable, const char* name,
               const char* path, const char* interface, const char* method, GVariant* parameters,
               const char* replyType, GDBusCallFlags flags, int timeoutMs, Done done) {
    auto* heap = new Done(std::move(done));
    g_dbus_connection_call(
        connection, name, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, flags, timeoutMs, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> callback(static_cast<Done*>(data));
            ErrorHolder error;
            VariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error.error));
            const bool cancelled =
                error.error && g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (!cancelled) (*callback)(reply.get());
        },
        heap);
}

}  // namespace ojovela::linux_platform::gdbus
