#include <unistd.h>

#include <fstream>

#include "platform/linux/session/dbus/DBusSessionImpl.h"
#include "platform/linux/session/dbus/GDBusCalls.h"

// The system bus: logind's lock hint, the lid and sleep.

namespace ojovela::linux_platform {

using namespace dbus_session;
using namespace gdbus;

namespace {

// PropertiesChanged(interface, changed, invalidated): the value of `property`, if it changed.
std::optional<int> changedBool(GVariant* parameters, const char* interface, const char* property) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return std::nullopt;
    const gchar* changedInterface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &changedInterface, &changed, nullptr);
    VariantPtr owner(changed);
    if (std::string_view(changedInterface) != interface) return std::nullopt;
    VariantPtr value(g_variant_lookup_value(changed, property, G_VARIANT_TYPE_BOOLEAN));
    if (!value) return std::nullopt;
    return g_variant_get_boolean(value.get()) ? 1 : 0;
}

}  // namespace

void DBusSession::Impl::startSystemBus() {
    systemBus = connectTo(options.systemBus, G_BUS_TYPE_SYSTEM);
    facilities.systemBus = systemBus != nullptr;
    if (!systemBus) return;
    subscribe(systemBus, logindName, managerInterface, "PrepareForSleep", managerPath,
              onPrepareForSleep);
    subscribe(systemBus, logindName, propertiesInterface, "PropertiesChanged", managerPath,
              onManagerProperties);
    const VariantPtr lid = propertySync(systemBus, logindName, managerPath, managerInterface,
                                        "LidClosed", timeoutMs());
    facilities.logind = lid != nullptr;
    logindLid = boolOr(lid, unknown);
    if (!facilities.logind) return;

    resolveLogindSession();
    if (!sessionPath.empty()) {
        subscribe(systemBus, logindName, propertiesInterface, "PropertiesChanged",
                  sessionPath.c_str(), onSessionProperties);
        const VariantPtr hint = propertySync(systemBus, logindName, sessionPath.c_str(),
                                             sessionInterface, "LockedHint", timeoutMs());
        const int locked = boolOr(hint, unknown);
        if (locked != unknown) {
            logind->set({locked ? LockAnswer::locked : LockAnswer::unlocked, {"", "logind", true}});
        }
        facilities.logindSession = hint != nullptr;
        const VariantPtr id = propertySync(systemBus, logindName, sessionPath.c_str(),
                                           sessionInterface, "Id", timeoutMs());
        if (id && g_variant_is_of_type(id.get(), G_VARIANT_TYPE_STRING)) {
            sessionId = g_variant_get_string(id.get(), nullptr);
        }
    }

    lidTimer = g_timeout_source_new(lidRefreshMs);
    g_source_set_callback(
        lidTimer,
        [](gpointer data) -> gboolean {
            static_cast<Impl*>(data)->refreshLid();
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    g_source_attach(lidTimer, context);
}

// This process's login session: the one named by the environment, the one the process runs
// in, or the user's graphical session.
void DBusSession::Impl::resolveLogindSession() {
    const auto objectPath = [&](const char* method, GVariant* parameters) -> std::string {
        const VariantPtr reply = callSync(systemBus, logindName, managerPath, managerInterface,
                                          method, parameters, "(o)", timeoutMs());
        if (!reply) return {};
        const gchar* path = nullptr;
        g_variant_get(reply.get(), "(&o)", &path);
        return path ? path : "";
    };
    if (const char* id = g_getenv("XDG_SESSION_ID"); id && *id) {
        sessionPath = objectPath("GetSession", g_variant_new("(s)", id));
    }
    if (sessionPath.empty()) {
        sessionPath = objectPath("GetSessionByPID", g_variant_new("(u)", guint32(getpid())));
    }
    if (sessionPath.empty()) {
        const std::string user = objectPath("GetUser", g_variant_new("(u)", guint32(getuid())));
        if (user.empty()) return;
        const VariantPtr display =
            propertySync(systemBus, logindName, user.c_str(), "org.freedesktop.login1.User",
                         "Display", timeoutMs());
        if (display && g_variant_is_of_type(display.get(), G_VARIANT_TYPE("(so)"))) {
            const gchar* path = nullptr;
            g_variant_get(display.get(), "(&s&o)", nullptr, &path);
            if (path && std::string_view(path) != "/") sessionPath = path;
        }
    }
}

void DBusSession::Impl::refreshLid() {
    const auto asked = std::chrono::nanoseconds(lidAskedAt.load());
    if (SteadyClock::now().time_since_epoch() - asked > lidInterest) return;
    callAsync(systemBus, cancellable, logindName, managerPath, propertiesInterface, "Get",
              g_variant_new("(ss)", managerInterface, "LidClosed"), "(v)",
              G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs(), [this](GVariant* reply) {
                  if (!reply) return;
                  GVariant* value = nullptr;
                  g_variant_get(reply, "(v)", &value);
                  logindLid = boolOr(VariantPtr(value), logindLid.load());
              });
}

std::optional<bool> DBusSession::Impl::lidFromFolder(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream file(it->path() / "state");
        std::string line;
        if (!std::getline(file, line)) continue;
        if (line.find("closed") != std::string::npos) return true;
        if (line.find("open") != std::string::npos) return false;
    }
    return std::nullopt;
}

void DBusSession::Impl::onPrepareForSleep(Impl& self, const char*, GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean start = FALSE;
    g_variant_get(parameters, "(b)", &start);
    if (self.sleeping.exchange(start) != static_cast<bool>(start)) {
        self.sleepChanged.post(start);
    }
}

void DBusSession::Impl::onSessionProperties(Impl& self, const char*, GVariant* parameters) {
    if (const auto hint = changedBool(parameters, sessionInterface, "LockedHint")) {
        self.logind->set({*hint ? LockAnswer::locked : LockAnswer::unlocked, {"", "logind", true}});
        self.update();
    }
}

void DBusSession::Impl::onManagerProperties(Impl& self, const char*, GVariant* parameters) {
    if (const auto lid = changedBool(parameters, managerInterface, "LidClosed")) {
        self.logindLid = *lid;
    }
}

}  // namespace ojovela::linux_platform
