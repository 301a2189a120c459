#pragma once

// Real components for the desktop-session tests: a private X server, private message buses
// with stand-in services on them, a main queue on its own thread and an X client that
// records the text typed into its window. Each test starts its own server and buses, so
// tests running side by side never share a keyboard, a focus or a bus name.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"

extern char** environ;

#if defined(__SANITIZE_THREAD__)
// GLib and GIO are not built for ThreadSanitizer and synchronise their own threads (the GDBus
// worker) with futexes it cannot see; what they do among themselves is theirs to answer for.
extern "C" __attribute__((used)) inline const char* __tsan_default_suppressions() {
    return "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgio-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n";
}
#endif

namespace ojovela::test {

inline constexpr auto patience = std::chrono::seconds(10);

// Whether `program` can be found on the PATH.
inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A child process that prints one line on the descriptor it is told (its address or display
// number) and runs until the object goes away.
class ServerProcess {
  public:
    // `args` may contain "{fd}", replaced by the descriptor the child writes its line to.
    explicit ServerProcess(std::vector<std::string> args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        constexpr int childFd = 3;
        for (auto& arg : args) {
            const auto at = arg.find("{fd}");
            if (at != std::string::npos) {
                arg = arg.substr(0, at) + std::to_string(childFd) + arg.substr(at + 4);
            }
        }
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], childFd);
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0) {
            posix_spawn_file_actions_adddup2(&actions, devNull, 1);
            posix_spawn_file_actions_adddup2(&actions, devNull, 2);
        }
        const int status = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (devNull >= 0) close(devNull);
        close(fds[1]);
        if (status != 0) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        line_ = readLine(fds[0]);
        close(fds[0]);
    }
    ~ServerProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The line, without its line feed; empty when the child did not start.
    const std::string& line() const { return line_; }

  private:
    static std::string readLine(int fd) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) break;
            char c = 0;
            if (read(fd, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return line;
    }

    pid_t pid_ = -1;
    std::string line_;
};

// Runs a command to its end; its exit status, or -1 when it could not start.
inline int runCommand(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server of the test's own.
class PrivateXServer {
  public:
    PrivateXServer()
        : process_(onPath("Xvfb") ? std::make_unique<ServerProcess>(std::vector<std::string>{
                                        "Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24",
                                        "-nolisten", "tcp", "-noreset"})
                                  : nullptr) {}

    bool running() const { return process_ && !process_->line().empty(); }
    std::string display() const { return running() ? ":" + process_->line() : ""; }
    static const char* missing() { return "Xvfb is not installed or did not start"; }

    // The server goes away, as at the end of the session.
    void stop() { process_.reset(); }

    // Selects a keyboard layout as a user would.
    bool setLayout(const std::string& layout) const {
        return runCommand({"setxkbmap", "-display", display(), "-layout", layout}) == 0;
    }

  private:
    std::unique_ptr<ServerProcess> process_;
};

// A message bus of the test's own, standing in for the session or the system bus.
class PrivateBus {
  public:
    PrivateBus()
        : process_(onPath("dbus-daemon") ? std::make_unique<ServerProcess>(std::vector<std::string>{
                                               "dbus-daemon", "--session", "--nofork",
                                               "--nopidfile", "--print-address={fd}"})
                                         : nullptr) {}

    bool running() const { return process_ && !process_->line().empty(); }
    const std::string& address() const { return process_->line(); }
    static const char* missing() { return "dbus-daemon is not installed or did not start"; }

  private:
    std::unique_ptr<ServerProcess> process_;
};

// A main queue run by a thread of its own.
class MainLoopThread {
  public:
    MainLoopThread() : thread_([this] { queue_.run(); }) {
        queue_.sync([] {});  // running before anyone can ask it to quit
    }
    ~MainLoopThread() {
        queue_.quit();
        thread_.join();
    }

    RunLoopMainQueue& queue() { return queue_; }
    void sync(Task task) { queue_.sync(std::move(task)); }

  private:
    RunLoopMainQueue queue_;
    std::thread thread_;
};

// Something that happens on another thread, waited for with a generous time-out.
template <class T>
class Awaited {
  public:
    void set(T value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(std::move(value));
        }
        changed_.notify_all();
    }
    // True when `count` values have arrived in time.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return values_.size() >= count; });
    }
    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

// Waits until `condition` holds, checking it each time `notify` is called.
class Condition {
  public:
    void notify() {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }
    bool waitUntil(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, condition);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

struct VariantUnref {
    void operator()(GVariant* v) const {
        if (v) g_variant_unref(v);
    }
};

// A D-Bus service played by the test: objects described by introspection XML, whose method
// calls and property reads are answered by the given functions on the service's own thread.
class StandInService {
  public:
    // Returns the reply (a floating tuple or nullptr for an empty reply), or sets `*error`.
    using Methods = std::function<GVariant*(const std::string& path, const std::string& method,
                                            GVariant* parameters, bool* error)>;
    using Properties =
        std::function<GVariant*(const std::string& path, const std::string& property)>;
    struct Object {
        std::string path;
        std::string interface;
    };

    StandInService(const std::string& address, std::string name, std::string xml,
                   std::vector<Object> objects, Methods methods, Properties properties)
        : name_(std::move(name)),
          xml_(std::move(xml)),
          objects_(std::move(objects)),
          methods_(std::move(methods)),
          properties_(std::move(properties)) {
        thread_ = std::thread([this, address] { run(address); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return started_; });
    }

    ~StandInService() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
    }

    bool owned() const { return owned_; }

    void emit(const std::string& path, const std::string& interface, const std::string& signal,
              GVariant* parameters) {
        g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), interface.c_str(),
                                      signal.c_str(), parameters, nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

    // The same, sent straight to one connection (unicast): no match rule of the bus filters it.
    void emitTo(const std::string& destination, const std::string& path,
                const std::string& interface, const std::string& signal, GVariant* parameters) {
        g_dbus_connection_emit_signal(connection_, destination.c_str(), path.c_str(),
                                      interface.c_str(), signal.c_str(), parameters, nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

    // The unique names of every other connection on the bus.
    std::vector<std::string> peers() {
        std::vector<std::string> names;
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        if (!reply) return names;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(as)", &iter);
        const gchar* name = nullptr;
        const std::string self = g_dbus_connection_get_unique_name(connection_);
        while (g_variant_iter_loop(iter, "&s", &name)) {
            if (name[0] == ':' && self != name) names.emplace_back(name);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return names;
    }

    void emitPropertyChanged(const std::string& path, const std::string& interface,
                             const std::string& property, GVariant* value) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", property.c_str(), value);
        emit(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
             g_variant_new("(sa{sv}as)", interface.c_str(), &changed, nullptr));
    }

  private:
    void run(const std::string& address) {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml_.c_str(), nullptr);
        std::vector<guint> registrations;
        if (connection_ && node) {
            static const GDBusInterfaceVTable vtable = {
                [](GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                   const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                   gpointer data) {
                    auto* self = static_cast<StandInService*>(data);
                    bool error = false;
                    GVariant* reply = self->methods_(path, method, parameters, &error);
                    if (error) {
                        g_dbus_method_invocation_return_dbus_error(
                            invocation, "org.freedesktop.DBus.Error.Failed", "refused");
                    } else {
                        g_dbus_method_invocation_return_value(invocation, reply);
                    }
                },
                [](GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                   const gchar* property, GError** error, gpointer data) -> GVariant* {
                    auto* self = static_cast<StandInService*>(data);
                    GVariant* value = self->properties_(path, property);
                    if (!value) {
                        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "none");
                    }
                    return value;
                },
                nullptr,
                {}};
            for (const Object& object : objects_) {
                GDBusInterfaceInfo* info =
                    g_dbus_node_info_lookup_interface(node, object.interface.c_str());
                if (!info) continue;
                registrations.push_back(g_dbus_connection_register_object(
                    connection_, object.path.c_str(), info, &vtable, this, nullptr, nullptr));
            }
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name_.c_str(), 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                owned_ = result == 1;
                g_variant_unref(reply);
            }
        }
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        for (const guint id : registrations) g_dbus_connection_unregister_object(connection_, id);
        if (node) g_dbus_node_info_unref(node);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    std::string name_;
    std::string xml_;
    std::vector<Object> objects_;
    Methods methods_;
    Properties properties_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool owned_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
};

// The session's screen saver: its active state, the activity and lock requests it received.
class StandInScreenSaver {
  public:
    static constexpr const char* path = "/org/freedesktop/ScreenSaver";
    static constexpr const char* interface = "org.freedesktop.ScreenSaver";

    explicit StandInScreenSaver(const std::string& address, bool initiallyActive = false)
        : active_(initiallyActive),
          service_(
              address, interface,
              R"(<node><interface name="org.freedesktop.ScreenSaver">
                        <method name="GetActive"><arg type="b" direction="out"/></method>
                        <method name="SimulateUserActivity"/>
                        <method name="Lock"/>
                        <signal name="ActiveChanged"><arg type="b"/></signal>
                      </interface></node>)",
              {{path, interface}},
              [this](const std::string&, const std::string& method, GVariant*, bool*) -> GVariant* {
                  if (method == "GetActive") return g_variant_new("(b)", active());
                  bool activate = false;
                  {
                      std::lock_guard lock(mutex_);
                      if (method == "SimulateUserActivity") ++activity_;
                      if (method == "Lock") {
                          ++locks_;
                          activate = !active_;
                          active_ = true;
                      }
                  }
                  // As a real screen saver does: locking turns it on.
                  if (activate) {
                      service_.emit(path, interface, "ActiveChanged", g_variant_new("(b)", TRUE));
                  }
                  return nullptr;
              },
              [](const std::string&, const std::string&) -> GVariant* { return nullptr; }) {}

    void setActive(bool active) {
        {
            std::lock_guard lock(mutex_);
            active_ = active;
        }
        service_.emit(path, interface, "ActiveChanged", g_variant_new("(b)", active));
    }
    bool active() const {
        std::lock_guard lock(mutex_);
        return active_;
    }
    int activityDeclarations() const {
        std::lock_guard lock(mutex_);
        return activity_;
    }
    int lockRequests() const {
        std::lock_guard lock(mutex_);
        return locks_;
    }
    StandInService& service() { return service_; }

  private:
    mutable std::mutex mutex_;
    bool active_;
    int activity_ = 0;
    int locks_ = 0;
    StandInService service_;
};

// logind's manager and this process's session.
class StandInLogind {
  public:
    static constexpr const char* managerPath = "/org/freedesktop/login1";
    static constexpr const char* manager = "org.freedesktop.login1.Manager";
    static constexpr const char* sessionPath = "/org/freedesktop/login1/session/c7";
    static constexpr const char* session = "org.freedesktop.login1.Session";
    static constexpr const char* sessionId = "c7";

    explicit StandInLogind(const std::string& address, bool initiallyLocked = false)
        : lockedHint_(initiallyLocked),
          service_(
              address, "org.freedesktop.login1",
              R"(<node>
                      <interface name="org.freedesktop.login1.Manager">
                        <method name="GetSession"><arg type="s" direction="in"/>
                          <arg type="o" direction="out"/></method>
                        <method name="GetSessionByPID"><arg type="u" direction="in"/>
                          <arg type="o" direction="out"/></method>
                        <method name="LockSession"><arg type="s" direction="in"/></method>
                        <signal name="PrepareForSleep"><arg type="b"/></signal>
                        <property name="LidClosed" type="b" access="read"/>
                      </interface>
                      <interface name="org.freedesktop.login1.Session">
                        <property name="Id" type="s" access="read"/>
                        <property name="LockedHint" type="b" access="read"/>
                      </interface></node>)",
              {{managerPath, manager}, {sessionPath, session}},
              [this](const std::string&, const std::string& method, GVariant* parameters,
                     bool* error) -> GVariant* {
                  if (method == "GetSession" || method == "GetSessionByPID") {
                      return g_variant_new("(o)", sessionPath);
                  }
                  if (method == "LockSession") {
                      const gchar* id = nullptr;
                      g_variant_get(parameters, "(&s)", &id);
                      if (std::string_view(id) != sessionId) {
                          *error = true;
                          return nullptr;
                      }
                      {
                          std::lock_guard lock(mutex_);
                          ++locks_;
                      }
                      setLockedHint(true);  // the session's locker reports it
                  }
                  return nullptr;
              },
              [this](const std::string&, const std::string& property) -> GVariant* {
                  std::lock_guard lock(mutex_);
                  if (property == "LidClosed") return g_variant_new_boolean(lidClosed_);
                  if (property == "LockedHint") return g_variant_new_boolean(lockedHint_);
                  if (property == "Id") return g_variant_new_string(sessionId);
                  return nullptr;
              }) {}

    void setLockedHint(bool locked) {
        {
            std::lock_guard lock(mutex_);
            lockedHint_ = locked;
        }
        service_.emitPropertyChanged(sessionPath, session, "LockedHint",
                                     g_variant_new_boolean(locked));
    }
    // `announce`: also send PropertiesChanged, which logind may not do for this property.
    void setLidClosed(bool closed, bool announce) {
        {
            std::lock_guard lock(mutex_);
            lidClosed_ = closed;
        }
        if (announce) {
            service_.emitPropertyChanged(managerPath, manager, "LidClosed",
                                         g_variant_new_boolean(closed));
        }
    }
    void prepareForSleep(bool sleeping) {
        service_.emit(managerPath, manager, "PrepareForSleep", g_variant_new("(b)", sleeping));
    }
    int lockRequests() const {
        std::lock_guard lock(mutex_);
        return locks_;
    }

  private:
    mutable std::mutex mutex_;
    bool lockedHint_;
    bool lidClosed_ = false;
    int locks_ = 0;
    StandInService service_;
};

// A focused window that keeps the text typed into it, as a password field does: printable
// characters are appended, BackSpace removes one, Control+BackSpace clears it, Return counts.
// With `KeyboardGrab::held` it also holds the keyboard, as a lock screen does.
enum class KeyboardGrab { none, held };

class TextRecorder {
  public:
    explicit TextRecorder(const std::string& displayName, KeyboardGrab grab = KeyboardGrab::none)
        : grab_(grab) {
        display_ = XOpenDisplay(displayName.c_str());
        if (!display_) return;
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 10, 10, 300, 60, 0,
                                      BlackPixel(display_, screen), WhitePixel(display_, screen));
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        marker_ = XInternAtom(display_, "OJOVELA_TEST_MARKER", False);
        XMapWindow(display_, window_);
        XFlush(display_);
        stopFd_ = eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
        changed_.waitUntil([this] {
            std::lock_guard lock(mutex_);
            return focused_;
        });
    }
    ~TextRecorder() {
        if (!display_) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(stopFd_, &one, sizeof one);
        thread_.join();
        close(stopFd_);
        XCloseDisplay(display_);
    }

    bool ready() {
        std::lock_guard lock(mutex_);
        return focused_;
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return field_;
    }
    int returns() {
        std::lock_guard lock(mutex_);
        return returns_;
    }
    int keyPresses() {
        std::lock_guard lock(mutex_);
        return keyPresses_;
    }
    // Every key press as "key code:keysym", to tell what went wrong.
    std::string trace() {
        std::lock_guard lock(mutex_);
        return trace_;
    }
    // True once the keyboard mapping has changed `count` times since the recorder started.
    bool waitForMappingChanges(int count) {
        return changed_.waitUntil([&] {
            std::lock_guard lock(mutex_);
            return mappingChanges_ >= count;
        });
    }
    // Called on the recorder's thread with the field after each character.
    void onCharacter(std::function<void(const std::string&)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

    // Returns once every event the server sent before this call has been read: the marker
    // sent now arrives after them.
    bool drain(const std::string& displayName) {
        Display* other = XOpenDisplay(displayName.c_str());
        if (!other) return false;
        int sent = 0;
        {
            std::lock_guard lock(mutex_);
            sent = ++markersSent_;
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = marker_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = sent;
        XSendEvent(other, window_, False, NoEventMask, &event);
        XSync(other, False);
        XCloseDisplay(other);
        return changed_.waitUntil([&] {
            std::lock_guard lock(mutex_);
            return markersSeen_ >= sent;
        });
    }

    // Everything the keyboard still holds down, and the modifiers in effect.
    bool anyKeyDown() {
        Display* d = XOpenDisplay(DisplayString(display_));
        char keys[32] = {};
        XQueryKeymap(d, keys);
        XCloseDisplay(d);
        for (const char byte : keys) {
            if (byte != 0) return true;
        }
        return false;
    }

  private:
    void run() {
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
        }
    }

    void handle(XEvent& event) {
        switch (event.type) {
            case MapNotify: {
                XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                const bool grabbed = grab_ == KeyboardGrab::none ||
                                     XGrabKeyboard(display_, window_, False, GrabModeAsync,
                                                   GrabModeAsync, CurrentTime) == GrabSuccess;
                XSync(display_, False);
                {
                    std::lock_guard lock(mutex_);
                    focused_ = grabbed;
                }
                changed_.notify();
                break;
            }
            case MappingNotify:
                XRefreshKeyboardMapping(&event.xmapping);
                {
                    std::lock_guard lock(mutex_);
                    ++mappingChanges_;
                }
                changed_.notify();
                break;
            case ClientMessage:
                if (event.xclient.message_type == marker_) {
                    {
                        std::lock_guard lock(mutex_);
                        markersSeen_ = static_cast<int>(event.xclient.data.l[0]);
                    }
                    changed_.notify();
                }
                break;
            case KeyPress: {
                char buffer[32];
                KeySym sym = NoSymbol;
                XLookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
                std::function<void(const std::string&)> hook;
                std::string field;
                {
                    std::lock_guard lock(mutex_);
                    ++keyPresses_;
                    trace_ += std::to_string(event.xkey.keycode) + ":" + std::to_string(sym) + " ";
                    if (sym == XK_Return || sym == XK_KP_Enter) {
                        ++returns_;
                    } else if (sym == XK_BackSpace) {
                        if (event.xkey.state & ControlMask) {
                            field_.clear();
                        } else {
                            while (!field_.empty() && (field_.back() & 0xC0) == 0x80) {
                                field_.pop_back();
                            }
                            if (!field_.empty()) field_.pop_back();
                        }
                    } else if (!(event.xkey.state & ControlMask)) {
                        char utf8[16] = {};
                        const int length =
                            xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(sym), utf8, sizeof utf8);
                        if (length > 1 && static_cast<unsigned char>(utf8[0]) >= 0x20 &&
                            utf8[0] != 0x7F) {
                            field_ += utf8;
                            hook = hook_;
                            field = field_;
                        }
                    }
                }
                if (hook) hook(field);
                changed_.notify();
                break;
            }
            default:
                break;
        }
    }

    KeyboardGrab grab_;
    Display* display_ = nullptr;
    Window window_ = None;
    Atom marker_ = None;
    int stopFd_ = -1;
    std::thread thread_;
    Condition changed_;
    std::mutex mutex_;
    bool focused_ = false;
    std::string field_;
    int returns_ = 0;
    int keyPresses_ = 0;
    std::string trace_;
    int markersSent_ = 0;
    int markersSeen_ = 0;
    int mappingChanges_ = 0;
    std::function<void(const std::string&)> hook_;
};

}  // namespace ojovela::test
