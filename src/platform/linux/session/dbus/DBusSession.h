#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Signal.h"
#include "platform/linux/session/ProcessIdentity.h"
#include "unlock/lockstate/LockStateSource.h"
#include "unlock/lockstate/SessionEventsPort.h"

namespace ojovela::linux_platform {

// The session and system buses as the unlocking core needs them, through GDBus on a thread of
// its own:
// - the lock state, from the session's screen savers (org.freedesktop.ScreenSaver and the
//   desktops' own names: GetActive and ActiveChanged), or from logind's LockedHint of this
//   session when no screen saver answers. Kept from the signals, so reading it is cheap;
// - system sleep and resume (logind PrepareForSleep), the lid (logind LidClosed, else
//   /proc/acpi/button/lid);
// - user activity (SimulateUserActivity) and locking (Lock, else logind's LockSession);
// - the control notifications: signals of the interface "brasquel.ojovela" on the session
//   bus, whose members name them ("demo" is "brasquel.ojovela.demo").
// Signals about the lock state and sleep are accepted only from the current owners of the
// screen saver's and logind's names, and a screen saver's word counts only while the process
// that owns its name runs the lock screen of that name. A missing bus or service leaves its answers
// unknown.
class DBusSession final : public ControlNotificationPort {
  public:
    struct Options {
        std::string sessionBus;  // an address; empty: this session's bus
        std::string systemBus;   // an address; empty: the system bus
        std::filesystem::path lidFolder = "/proc/acpi/button/lid";
        std::chrono::milliseconds callTimeout{2000};
        // Which programs are lock screens; null: the known ones only.
        std::shared_ptr<const LockScreenIdentifier> identifier = nullptr;
    };
    struct Facilities {
        bool sessionBus = false;
        bool screenSaver = false;               // org.freedesktop.ScreenSaver, at start
        std::vector<std::string> screenSavers;  // every screen saver name that answered at start
        bool systemBus = false;
        bool logind = false;
        bool logindSession = false;
    };

    // Returns once the first answers are in (at most about two call time-outs). `main` must
    // outlive this object.
    DBusSession(MainQueue& main, Options options);
    explicit DBusSession(MainQueue& main);
    ~DBusSession() override;
    DBusSession(const DBusSession&) = delete;
    DBusSession& operator=(const DBusSession&) = delete;

    Facilities facilities() const;

    // Any thread.
    // The bus's own lock sources combined.
    std::optional<bool> screenLocked() const;
    // The screen savers (their specific names first, org.freedesktop.ScreenSaver last), then
    // logind's LockedHint of this session.
    std::vector<std::shared_ptr<LockStateSource>> lockSources() const;
    std::optional<bool> lidClosed();
    bool systemSleeping() const;
    // Blocks for at most the call time-out. false when no screen saver took it.
    bool simulateUserActivity();
    // Returns at once; the request goes out on the bus thread.
    void lockScreenNow();

    // Handlers are called on the main queue.
    [[nodiscard]] Connection observeLock(std::function<void(bool locked)> handler);
    [[nodiscard]] Connection observeSleep(std::function<void(bool sleeping)> handler);
    [[nodiscard]] Connection observe(
        std::string name,
        std::function<void(const std::optional<std::string>& text)> handler) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
