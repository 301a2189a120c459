#include "platform/linux/session/dbus/DBusSession.h"

#include "platform/linux/session/dbus/DBusSessionImpl.h"
#include "platform/linux/session/dbus/GDBusCalls.h"
#include "unlock/lockstate/LockStateCombiner.h"

namespace ojovela::linux_platform {

using namespace dbus_session;
using namespace gdbus;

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
    return Impl::lidFromFolder(impl_->options.lidFolder);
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
