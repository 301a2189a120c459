#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "base/Log.h"
#include "unlock/vault/SecretStore.h"

namespace ojovela::linux_platform {

// The user's keyring through the freedesktop Secret Service (GNOME Keyring, KWallet) over the
// session bus, with libsecret. Items carry the two string attributes "service" and "account"
// and are added to the default collection.
//
// Calls block, but never for longer than `timeout`: with no session bus, no Secret Service or
// a service that does not answer, they fail. After a call has timed out, the calls of the next
// `quietPeriod` fail at once, so a load of several calls against a stuck service costs one
// timeout. Problems are logged once, until a call reaches the service again, so a load that
// runs several calls against a missing keyring writes one line. It never prompts the user: a
// locked item or collection is reported as a failure.
class SecretServiceStore final : public SecretStore {
  public:
    static constexpr std::chrono::milliseconds defaultTimeout{5000};
    static constexpr std::chrono::seconds quietPeriod{30};

    explicit SecretServiceStore(Log& log, std::chrono::milliseconds timeout = defaultTimeout);

    SecretStatus remove(const SecretQuery& query) noexcept override;
    SecretStatus add(const SecretQuery& query, std::string_view label,
                     const SecureString& secret) noexcept override;
    SecretStatus replace(const SecretQuery& query, std::string_view label,
                         const SecureString& secret) noexcept override;
    SecretReadResult read(const SecretQuery& query) noexcept override;
    SecretStatus exists(const SecretQuery& query) noexcept override;

    // What went wrong in a call, for the single log line.
    enum class Problem { unreachable, timedOut, locked, noDefaultCollection, refused };

  private:
    struct Call;
    SecretStatus store(const SecretQuery& query, std::string_view label, const SecureString& secret,
                       bool overwrite) noexcept;
    // Logs `problem` unless it is the one logged last; `detail` completes the refused line.
    void report(Problem problem, const std::string& detail);
    void reachedService();
    void timedOut();
    bool keepingQuiet();

    Log& log_;
    const std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::optional<Problem> lastReported_;
    std::chrono::steady_clock::time_point quietUntil_{};
};

}  // namespace ojovela::linux_platform
