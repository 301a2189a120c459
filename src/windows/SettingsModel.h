#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "base/SecureString.h"
#include "base/Signal.h"
#include "base/WeakPtr.h"
#include "face/CaptureSystem.h"
#include "store/FaceStore.h"
#include "store/Prefs.h"
#include "unlock/lockstate/SessionEventsPort.h"
#include "unlock/lockstate/SystemStatePort.h"
#include "unlock/vault/PasswordVault.h"
#include "windows/Permissions.h"
#include "windows/WindowPorts.h"

namespace ojovela {

// What the settings window shows and does: the login password (checked against the account
// off the main thread, then stored by the vault), the permissions, the switches, the face and
// glasses counts and the keep-alive agent. One for the whole process; main thread only. Every
// collaborator must outlive it.
class SettingsModel {
  public:
    struct Services {
        Dispatcher& dispatcher;
        Log& log;
        PasswordVault& vault;
        FaceStore& store;
        Prefs& prefs;
        SystemPermissions& permissions;
        AgentStatus& agent;
        WindowOpener& windows;
        std::string distribution;  // the system's name in the permission dialogs
        // The session's lock state, for the lock-screen row; none: the row is not shown.
        SystemStatePort* systemState = nullptr;
        // The session's lock changes, which the lock-screen row follows while it is shown.
        SessionEventsPort* sessionEvents = nullptr;
        // The cameras, for the lock-screen camera choice; none: the choice is not shown.
        CaptureSystem* capture = nullptr;
    };

    // One entry of the lock-screen camera choice.
    struct CameraOption {
        std::string name;   // what `lockCamera` stores; empty for the automatic choice
        std::string title;  // as listed
    };

    // The line under the password field.
    enum class PasswordLine { hint, checking, wrong, keychainFailure, stale };

    static const std::string checkingText;
    static const std::string wrongPasswordText;
    static const std::string keychainFailureText;
    static const std::string stalePasswordText;
    static const std::string hintText;
    // Under the agent row: what an ordinary camera is worth.
    static const std::string cameraFooterText;
    // At the top while damaged preferences hold their safe values.
    static const std::string damagedPrefsText;

    explicit SettingsModel(Services services);
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    // The text in the password field. Cleared after every check.
    void setPassword(SecureString password);
    const SecureString& password() const { return password_; }
    bool canSave() const { return !password_.empty() && !checking_; }

    PasswordLine passwordLine() const { return line_; }
    // The status, or none while the hint is shown.
    std::optional<std::string> passwordStatus() const;
    // The text of the line: the status or the hint.
    const std::string& passwordLineText() const;
    // Red, as opposed to the secondary colour of the hint and "Comprobando…".
    bool passwordLineIsError() const;

    bool passwordSaved() const { return passwordSaved_; }
    bool accessibility() const { return accessibility_; }
    bool camera() const { return camera_; }
    bool agentActive() const { return agent_; }

    // Re-reads the permissions, the stored password and the agent. The window calls it when
    // it is shown and when the application becomes active again; the vault's change
    // announcement calls it too.
    void refresh();
    // Checks the typed password against the account and stores it. Ignored while the field is
    // empty or a check is under way.
    void savePassword();
    void removePassword();

    // Face and glasses, read from the store.
    bool enrolled() const;
    std::size_t printCount() const;
    std::size_t glassesCount() const;
    std::string statusTitle() const;
    std::string statusDetail() const;
    std::string glassesDescription() const;
    bool canAddGlasses() const { return glassesCount() < FaceStore::maxGlassesSets; }
    std::string addGlassesTitle() const;
    void clearGlasses();
    void reset();

    // The three switches, written straight to the preferences.
    bool unlockEnabled() const { return s_.prefs.unlockEnabled(); }
    bool requireAttention() const { return s_.prefs.requireAttention(); }
    bool requireBlink() const { return s_.prefs.requireBlink(); }
    void setUnlockEnabled(bool on) { s_.prefs.setUnlockEnabled(on); }
    void setRequireAttention(bool on) { s_.prefs.setRequireAttention(on); }
    void setRequireBlink(bool on) { s_.prefs.setRequireBlink(on); }
    std::optional<std::string> prefsNotice() const {
        if (!s_.prefs.recoveredFromDamage()) return std::nullopt;
        return damagedPrefsText;
    }

    // The lock-screen row: the one seen, or whether one can be; and how the password is typed
    // into it. Read afresh on every call.
    bool showsLockScreen() const { return s_.systemState != nullptr; }
    std::string lockScreenText() const;
    std::string lockScreenDetail() const;
    std::string lockScreenTypingDetail() const;

    // The lock-screen camera: "automática" first, then the devices with their kind, and a
    // stored choice that is not connected now (kept, not silently dropped).
    bool showsCameraChoice() const { return s_.capture != nullptr; }
    std::vector<CameraOption> cameraOptions() const;
    // The index in `cameraOptions` of the stored choice.
    std::size_t chosenCamera() const;
    // Stores the option's name; out of range is ignored.
    void chooseCamera(std::size_t index);

    // The dialogs of the two "Permitir…" buttons, and of the agent row's "Ajustes…".
    PermissionHelp cameraHelp() const;
    PermissionHelp accessibilityHelp() const;
    PermissionHelp agentHelp() const;

    void activateAgent();
    void enroll() { s_.windows.openEnrollment(EnrollmentModel::Mode::face); }
    void addGlasses() { s_.windows.openEnrollment(EnrollmentModel::Mode::glasses); }
    void test() { s_.windows.openTest(); }
    void report() { s_.windows.openReport(); }

    // Any shown value may have changed.
    Signal<> changed;

  private:
    void checked(SecureString password, bool ok);
    void stored(bool ok);
    void setLine(PasswordLine line);
    void readDevices();

    Services s_;
    SecureString password_;
    PasswordLine line_ = PasswordLine::hint;
    bool checking_ = false;
    bool passwordSaved_ = false;
    bool accessibility_ = false;
    bool camera_ = false;
    bool agent_ = false;
    Connection vaultChanges_;
    Connection storeChanges_;
    Connection prefsChanges_;
    Connection lockChanges_;
    CaptureObservation deviceChanges_;
    std::optional<std::vector<CaptureDevice>> devices_;  // none until first listed

    WeakPtrFactory<SettingsModel> weakFactory_{this};
};

}  // namespace ojovela
