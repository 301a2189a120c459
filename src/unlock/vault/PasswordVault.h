#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/DeviceWords.h"
#include "base/Dispatch.h"
#include "base/Log.h"
#include "base/SecureString.h"
#include "base/Signal.h"
#include "base/WeakPtr.h"
#include "unlock/vault/AccountVerifier.h"
#include "unlock/vault/SecretStore.h"

namespace ojovela {

// The login password, kept as one item of the user's secret store and, once verified against
// the account, in memory for typing. Store and account work runs on the serial keychain queue;
// state changes on the main thread. Every method except `verifyAccountPassword` is main-thread
// only. The store, the verifier and the log must outlive the work queued on the keychain queue.
class PasswordVault {
  public:
    static constexpr const char* keychainChangedNotification = "brasquel.ojovela.keychainChanged";
    static constexpr const char* service = "brasquel.ojovela";
    static constexpr const char* legacyService = "local.orvello.vizorin";
    inline static const std::string itemLabel =
        std::string("Ojovela (desbloqueo del ") + device::computer + ")";

    PasswordVault(Dispatcher& dispatcher, Log& log, SecretStore& store, AccountVerifier& account);
    ~PasswordVault();
    PasswordVault(const PasswordVault&) = delete;
    PasswordVault& operator=(const PasswordVault&) = delete;

    // The stored password once it has been read and verified, or after a successful save.
    const std::optional<SecureString>& cachedPassword() const { return cachedPassword_; }
    // An item exists, as far as the last load, save or clear knows.
    bool hasStoredPassword() const { return hasStoredPassword_; }
    // A stored password exists but is no longer the account's.
    bool isStale() const { return isStale_; }
    bool isLoading() const { return isLoading_; }

    // Reads (and first migrates) the stored password in the background unless it is cached,
    // stale or already loading.
    void ensureLoaded();
    // Stores `password` (already verified by the caller), then calls `completion(ok)` on the
    // main queue.
    void save(const SecureString& password, std::function<void(bool ok)> completion);
    // Forgets the password now and deletes the item in the background.
    void clear();
    // The stored password no longer verifies: drop it until a new one is saved.
    void markStale();
    // Whether `password` is the current user's login password. Blocking; never call it on the
    // main thread.
    bool verifyAccountPassword(const SecureString& password);

    // Announces every completed load (keychainChangedNotification).
    Signal<> keychainChanged;

  private:
    struct Backend;
    struct LoadFacts;
    void finishLoad(std::uint64_t generation, LoadFacts& facts);

    Dispatcher& dispatcher_;
    Log& log_;
    std::shared_ptr<Backend> backend_;
    std::shared_ptr<Queue> queue_;

    std::optional<SecureString> cachedPassword_;
    bool hasStoredPassword_ = false;
    bool isStale_ = false;
    bool isLoading_ = false;
    // Bumped by every change the user makes, so that background results started before it
    // do not overwrite it.
    std::uint64_t generation_ = 0;

    WeakPtrFactory<PasswordVault> weakFactory_{this};
};

}  // namespace ojovela
