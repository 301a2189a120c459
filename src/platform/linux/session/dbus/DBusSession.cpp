#include "platform/linux/session/dbus/DBusSession.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/session/PostedSignal.h"
#include "platform/linux/session/WatchedLockSource.h"
#include "unlock/lockstate/LockStateCombiner.h"

namespace ojovela::linux_platform {

namespace {

constexpr const char* saverName = "org.freedesktop.ScreenSaver";
constexpr const char* saverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* saverInterface = "org.freedesktop.ScreenSaver";
// The screen savers that answer GetActive and send ActiveChanged(b) under their own names, the
// specific ones first. Any client may take a name nobody holds, so each counts only while its
// owner's process runs the lock screen that name belongs to.
struct SaverKind {
    const char* name;  // also the interface
    const char* path;
};
constexpr SaverKind saverKinds[] = {
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
    {saverName, saverPath},
};

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* controlInterface = "brasquel.ojovela";

constexpr int unknown = -1;
constexpr auto lidInterest = std::chrono::seconds(5);  // keep the lid fresh while asked
constexpr guint lidRefreshMs = 1000;

using SteadyClock = std::chrono::steady_clock;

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

// A connection of our own to the bus at `address`, so that closing it touches no other user
// of the bus in the process.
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

// The lid of a laptop as the ACPI button driver shows it; nullopt without a lid.
std::optional<bool> lidFromFolder(const std::filesystem::path& folder) {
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

}  // namespace

struct DBusSession::Impl {
    // One watched screen saver.
    struct Saver {
        SaverKind kind;
        std::shared_ptr<WatchedLockSource> source;
        guint watch = 0;       // bus thread
        std::string owner;     // bus thread: the name's current owner
        std::string program;   // bus thread: the owner's program
        bool proven = false;   // bus thread: that program is the name's lock screen
        int active = unknown;  // bus thread
    };

    Impl(MainQueue& main, Options o)
        : options(std::move(o)),
          logind(
              std::make_shared<WatchedLockSource>(main, "logind", LockStateSource::Standing::hint)),
          lockChanged(main),
          sleepChanged(main),
          control(main) {
        if (!options.identifier) options.identifier = std::make_shared<LockScreenIdentifier>();
        for (const SaverKind& kind : saverKinds) {
            savers.push_back({kind,
                              std::make_shared<WatchedLockSource>(main, kind.name),
                              0,
                              {},
                              {},
                              false,
                              unknown});
        }
    }

    void run();
    void startSessionBus();
    void startSystemBus();
    void resolveLogindSession();
    void subscribe(GDBusConnection* connection, const char* sender, const char* interface,
                   const char* member, const char* path,
                   void (*handler)(Impl&, const char* member, GVariant* parameters));
    void watchScreenSaver(Saver& saver);
    void askScreenSaver(Saver& saver);
    void askOwnerProgram(Saver& saver, const char* owner);
    void identifyOwner(Saver& saver, guint32 pid);
    void identifyOwnerNow(Saver& saver);
    void setActive(Saver& saver, int active);
    bool combinedLocked() const;
    void refreshLid();
    void update();
    void serveRequests();
    static void onControl(Impl& self, const char* member, GVariant* parameters);
    static void onPrepareForSleep(Impl& self, const char*, GVariant* parameters);
    static void onSessionProperties(Impl& self, const char*, GVariant* parameters);
    static void onManagerProperties(Impl& self, const char*, GVariant* parameters);

    int timeoutMs() const { return static_cast<int>(options.callTimeout.count()); }

    Options options;

    // Bus thread.
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GCancellable* cancellable = nullptr;
    GDBusConnection* sessionBus = nullptr;
    GDBusConnection* systemBus = nullptr;
    std::string sessionPath;
    std::string sessionId;
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions;
    GSource* lidTimer = nullptr;
    bool deliveredLocked = false;
    bool announcing = false;  // changes are told once the first answers are in

    // Shared.
    std::vector<Saver> savers;  // the list is fixed; each source is shared
    std::shared_ptr<WatchedLockSource> logind;
    std::atomic<int> logindLid{unknown};
    std::atomic<bool> sleeping{false};
    std::atomic<std::int64_t> lidAskedAt{0};  // steady nanoseconds

    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;        // guarded by mutex
    bool stopping = false;       // guarded by mutex
    bool lockRequested = false;  // guarded by mutex
    Facilities facilities;       // written before `started`, then read only
    std::thread thread;

    PostedSignal<bool> lockChanged;
    PostedSignal<bool> sleepChanged;
    PostedSignal<std::string, std::optional<std::string>> control;
};

void DBusSession::Impl::run() {
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop = g_main_loop_new(context, FALSE);
    cancellable = g_cancellable_new();

    startSessionBus();
    startSystemBus();
    deliveredLocked = combinedLocked();
    announcing = true;
    {
        std::lock_guard lock(mutex);
        started = true;
    }
    ready.notify_all();

    bool quit = false;
    {
        std::lock_guard lock(mutex);
        quit = stopping;
    }
    if (!quit) g_main_loop_run(loop);

    g_cancellable_cancel(cancellable);
    if (lidTimer) {
        g_source_destroy(lidTimer);
        g_source_unref(lidTimer);
    }
    for (const Saver& saver : savers) {
        if (saver.watch) g_bus_unwatch_name(saver.watch);
    }
    for (const auto& [connection, id] : subscriptions) {
        g_dbus_connection_signal_unsubscribe(connection, id);
    }
    // Let the cancelled calls and the dropped subscriptions finish their clean-up.
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (sessionBus) g_object_unref(sessionBus);
    if (systemBus) g_object_unref(systemBus);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_object_unref(cancellable);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

void DBusSession::Impl::subscribe(GDBusConnection* connection, const char* sender,
                                  const char* interface, const char* member, const char* path,
                                  void (*handler)(Impl&, const char*, GVariant*)) {
    struct Target {
        Impl* self;
        void (*handler)(Impl&, const char*, GVariant*);
    };
    const guint id = g_dbus_connection_signal_subscribe(
        connection, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
           GVariant* parameters, gpointer data) {
            auto* target = static_cast<Target*>(data);
            target->handler(*target->self, signal, parameters);
        },
        new Target{this, handler}, [](gpointer data) { delete static_cast<Target*>(data); });
    subscriptions.emplace_back(connection, id);
}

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

// Reports the lock state when it changed. An unknown state counts as unlocked, as the probe
// answers it.
void DBusSession::Impl::update() {
    if (!announcing) return;
    const bool locked = combinedLocked();
    if (locked == deliveredLocked) return;
    deliveredLocked = locked;
    lockChanged.post(locked);
}

bool DBusSession::Impl::combinedLocked() const {
    std::vector<StandingReading> readings;
    for (const Saver& saver : savers)
        readings.push_back({saver.source->standing(), saver.source->reading()});
    readings.push_back({logind->standing(), logind->reading()});
    return combineLockReadings(readings).answer == LockAnswer::locked;
}

void DBusSession::Impl::serveRequests() {
    {
        std::lock_guard lock(mutex);
        if (!lockRequested) return;
        lockRequested = false;
    }
    const auto logindLock = [this] {
        if (!systemBus || sessionId.empty()) return;
        callAsync(systemBus, cancellable, logindName, managerPath, managerInterface, "LockSession",
                  g_variant_new("(s)", sessionId.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                  timeoutMs(), [](GVariant*) {});
    };
    if (!sessionBus) {
        logindLock();
        return;
    }
    callAsync(sessionBus, cancellable, saverName, saverPath, saverInterface, "Lock", nullptr,
              nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs(), [logindLock](GVariant* reply) {
                  if (!reply) logindLock();
              });
}

void DBusSession::Impl::onControl(Impl& self, const char* member, GVariant* parameters) {
    std::optional<std::string> text;
    if (g_variant_n_children(parameters) > 0) {
        VariantPtr first(g_variant_get_child_value(parameters, 0));
        if (g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING)) {
            text = g_variant_get_string(first.get(), nullptr);
        }
    }
    self.control.post(std::string(controlInterface) + "." + member, std::move(text));
}

void DBusSession::Impl::onPrepareForSleep(Impl& self, const char*, GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean start = FALSE;
    g_variant_get(parameters, "(b)", &start);
    if (self.sleeping.exchange(start) != static_cast<bool>(start)) {
        self.sleepChanged.post(start);
    }
}

// PropertiesChanged(interface, changed, invalidated): the value of `property`, if it changed.
static std::optional<int> changedBool(GVariant* parameters, const char* interface,
                                      const char* property) {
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

DBusSession::DBusSession(MainQueue& main) : DBusSession(main, Options{}) {}

DBusSession::DBusSession(MainQueue& main, Options options)
    : impl_(std::make_unique<Impl>(main, std::move(options))) {
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    std::unique_lock lock(impl_->mutex);
    impl_->ready.wait(lock, [&] { return impl_->started; });
}

DBusSession::~DBusSession() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    g_main_context_invoke(
        impl_->context,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        impl_->loop);
    impl_->thread.join();
}

DBusSession::Facilities DBusSession::facilities() const {
    return impl_->facilities;
}

std::optional<bool> DBusSession::screenLocked() const {
    std::vector<StandingReading> readings;
    for (const auto& saver : impl_->savers) {
        readings.push_back({saver.source->standing(), saver.source->reading()});
    }
    readings.push_back({impl_->logind->standing(), impl_->logind->reading()});
    const LockAnswer answer = combineLockReadings(readings).answer;
    if (answer == LockAnswer::unknown) return std::nullopt;
    return answer == LockAnswer::locked;
}

std::optional<bool> DBusSession::lidClosed() {
    impl_->lidAskedAt = SteadyClock::now().time_since_epoch().count();
    const int lid = impl_->logindLid.load();
    if (lid != unknown) return lid == 1;
    return lidFromFolder(impl_->options.lidFolder);
}

bool DBusSession::systemSleeping() const {
    return impl_->sleeping.load();
}

bool DBusSession::simulateUserActivity() {
    if (!impl_->sessionBus) return false;
    return callSync(impl_->sessionBus, saverName, saverPath, saverInterface, "SimulateUserActivity",
                    nullptr, nullptr, impl_->timeoutMs()) != nullptr;
}

void DBusSession::lockScreenNow() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->lockRequested = true;
    }
    g_main_context_invoke(
        impl_->context,
        [](gpointer data) -> gboolean {
            static_cast<Impl*>(data)->serveRequests();
            return G_SOURCE_REMOVE;
        },
        impl_.get());
}

std::vector<std::shared_ptr<LockStateSource>> DBusSession::lockSources() const {
    std::vector<std::shared_ptr<LockStateSource>> sources;
    for (const auto& saver : impl_->savers) sources.push_back(saver.source);
    sources.push_back(impl_->logind);
    return sources;
}

Connection DBusSession::observeLock(std::function<void(bool locked)> handler) {
    return impl_->lockChanged.connect(std::move(handler));
}

Connection DBusSession::observeSleep(std::function<void(bool sleeping)> handler) {
    return impl_->sleepChanged.connect(std::move(handler));
}

Connection DBusSession::observe(
    std::string name, std::function<void(const std::optional<std::string>& text)> handler) {
    return impl_->control.connect(
        [name = std::move(name), handler = std::move(handler)](
            const std::string& received, const std::optional<std::string>& text) {
            if (received == name) handler(text);
        });
}

}  // namespace ojovela::linux_platform
