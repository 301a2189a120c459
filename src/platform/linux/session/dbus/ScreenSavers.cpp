#include "platform/linux/session/dbus/DBusSessionImpl.h"
#include "platform/linux/session/dbus/GDBusCalls.h"

// The session bus: the screen savers' lock state, believed only from a proven owner.

namespace ojovela::linux_platform {

using namespace dbus_session;
using namespace gdbus;

void DBusSession::Impl::startSessionBus() {
    sessionBus = connectTo(options.sessionBus, G_BUS_TYPE_SESSION);
    facilities.sessionBus = sessionBus != nullptr;
    if (!sessionBus) return;
    subscribe(sessionBus, nullptr, controlInterface, nullptr, nullptr, onControl);
    for (Saver& saver : savers) watchScreenSaver(saver);
}

// Signals count only from the name's current owner (GDBus follows the owner of a well-known
// sender), and a daemon that starts later is seen when it takes the name.
void DBusSession::Impl::watchScreenSaver(Saver& saver) {
    struct Target {
        Impl* self;
        Saver* saver;
    };
    const guint id = g_dbus_connection_signal_subscribe(
        sessionBus, saver.kind.name, saver.kind.name, "ActiveChanged", saver.kind.path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) {
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
            auto* target = static_cast<Target*>(data);
            gboolean active = FALSE;
            g_variant_get(parameters, "(b)", &active);
            target->self->setActive(*target->saver, active ? 1 : 0);
        },
        new Target{this, &saver}, [](gpointer data) { delete static_cast<Target*>(data); });
    subscriptions.emplace_back(sessionBus, id);
    saver.watch = g_bus_watch_name_on_connection(
        sessionBus, saver.kind.name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
            auto* target = static_cast<Target*>(data);
            target->self->askScreenSaver(*target->saver);
            target->self->askOwnerProgram(*target->saver, owner);
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* target = static_cast<Target*>(data);
            target->saver->owner.clear();
            target->saver->proven = false;
            target->self->setActive(*target->saver, unknown);
        },
        new Target{this, &saver}, [](gpointer data) { delete static_cast<Target*>(data); });
    const VariantPtr reply = callSync(sessionBus, saver.kind.name, saver.kind.path, saver.kind.name,
                                      "GetActive", nullptr, "(b)", timeoutMs());
    if (!reply) return;
    identifyOwnerNow(saver);
    gboolean active = FALSE;
    g_variant_get(reply.get(), "(b)", &active);
    setActive(saver, active ? 1 : 0);
    if (std::string_view(saver.kind.name) == saverName) facilities.screenSaver = true;
    facilities.screenSavers.emplace_back(saver.kind.name);
}

void DBusSession::Impl::askScreenSaver(Saver& saver) {
    callAsync(sessionBus, cancellable, saver.kind.name, saver.kind.path, saver.kind.name,
              "GetActive", nullptr, "(b)", G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs(),
              [this, &saver](GVariant* reply) {
                  if (!reply) return;
                  gboolean active = FALSE;
                  g_variant_get(reply, "(b)", &active);
                  setActive(saver, active ? 1 : 0);
              });
}

// Who holds the name, from the bus itself; until that answer is in, the name proves nothing.
void DBusSession::Impl::askOwnerProgram(Saver& saver, const char* owner) {
    if (owner && saver.owner == owner) return;  // known already
    saver.owner = owner ? owner : "";
    saver.program.clear();
    saver.proven = false;
    setActive(saver, saver.active);
    if (!owner) return;
    callAsync(sessionBus, cancellable, "org.freedesktop.DBus", "/org/freedesktop/DBus",
              "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", owner),
              "(u)", G_DBUS_CALL_FLAGS_NONE, timeoutMs(),
              [this, &saver, asked = std::string(owner)](GVariant* reply) {
                  if (!reply || saver.owner != asked) return;
                  guint32 pid = 0;
                  g_variant_get(reply, "(u)", &pid);
                  identifyOwner(saver, pid);
                  setActive(saver, saver.active);
              });
}

void DBusSession::Impl::identifyOwner(Saver& saver, guint32 pid) {
    const auto identity = options.identifier->identify(static_cast<long>(pid));
    saver.proven = identity.lockScreen && answersForBusName(*identity.lockScreen, saver.kind.name);
    saver.program = identity.lockScreen ? *identity.lockScreen : identity.program;
}

// At start, before the first answer is given: the owner and its program, at once.
void DBusSession::Impl::identifyOwnerNow(Saver& saver) {
    const VariantPtr owner = callSync(sessionBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "GetNameOwner",
                                      g_variant_new("(s)", saver.kind.name), "(s)", timeoutMs());
    if (!owner) return;
    const gchar* unique = nullptr;
    g_variant_get(owner.get(), "(&s)", &unique);
    const VariantPtr pid = callSync(sessionBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                    g_variant_new("(s)", unique), "(u)", timeoutMs());
    if (!pid) return;
    guint32 value = 0;
    g_variant_get(pid.get(), "(u)", &value);
    saver.owner = unique;
    identifyOwner(saver, value);
}

void DBusSession::Impl::setActive(Saver& saver, int active) {
    saver.active = active;
    if (active == unknown) {
        saver.source->set({});
    } else {
        saver.source->set({active ? LockAnswer::locked : LockAnswer::unlocked,
                           {saver.program, saver.kind.name, saver.proven}});
    }
    update();
}

}  // namespace ojovela::linux_platform
