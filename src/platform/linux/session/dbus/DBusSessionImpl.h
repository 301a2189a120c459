#pragma once

// The bus thread's state and steps, shared by the files that serve each bus: the screen savers
// on the session bus, logind on the system bus.

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/session/PostedSignal.h"
#include "platform/linux/session/WatchedLockSource.h"
#include "platform/linux/session/dbus/DBusSession.h"

namespace ojovela::linux_platform {

namespace dbus_session {

inline constexpr const char* saverName = "org.freedesktop.ScreenSaver";
inline constexpr const char* saverPath = "/org/freedesktop/ScreenSaver";
inline constexpr const char* saverInterface = "org.freedesktop.ScreenSaver";
// The screen savers that answer GetActive and send ActiveChanged(b) under their own names, the
// specific ones first. Any client may take a name nobody holds, so each counts only while its
// owner's process runs the lock screen that name belongs to.
struct SaverKind {
    const char* name;  // also the interface
    const char* path;
};
inline constexpr SaverKind saverKinds[] = {
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
    {saverName, saverPath},
};

inline constexpr const char* logindName = "org.freedesktop.login1";
inline constexpr const char* managerPath = "/org/freedesktop/login1";
inline constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
inline constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
inline constexpr const char* controlInterface = "brasquel.ojovela";

inline constexpr int unknown = -1;
inline constexpr auto lidInterest = std::chrono::seconds(5);  // keep the lid fresh while asked
inline constexpr guint lidRefreshMs = 1000;

using SteadyClock = std::chrono::steady_clock;

}  // namespace dbus_session

struct DBusSession::Impl {
    // One watched screen saver.
    struct Saver {
        dbus_session::SaverKind kind;
        std::shared_ptr<WatchedLockSource> source;
        guint watch = 0;                     // bus thread
        std::string owner;                   // bus thread: the name's current owner
        std::string program;                 // bus thread: the owner's program
        bool proven = false;                 // bus thread: that program is the name's lock screen
        int active = dbus_session::unknown;  // bus thread
    };

    Impl(MainQueue& main, Options o)
        : options(std::move(o)),
          logind(
              std::make_shared<WatchedLockSource>(main, "logind", LockStateSource::Standing::hint)),
          lockChanged(main),
          sleepChanged(main),
          control(main) {
        if (!options.identifier) options.identifier = std::make_shared<LockScreenIdentifier>();
        for (const dbus_session::SaverKind& kind : dbus_session::saverKinds) {
            savers.push_back({kind,
                              std::make_shared<WatchedLockSource>(main, kind.name),
                              0,
                              {},
                              {},
                              false,
                              dbus_session::unknown});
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
    // The lid of a laptop as the ACPI button driver shows it; nullopt without a lid.
    static std::optional<bool> lidFromFolder(const std::filesystem::path& folder);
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
    std::atomic<int> logindLid{dbus_session::unknown};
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

}  // namespace ojovela::linux_platform
