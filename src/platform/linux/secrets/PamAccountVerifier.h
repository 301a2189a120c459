#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "base/Log.h"
#include "unlock/vault/AccountVerifier.h"

namespace ojovela::linux_platform {

// Checks a password against a local account through PAM: authentication, then the account
// stack (expired or locked accounts fail). The conversation answers echo-off prompts with the
// password and nothing else.
//
// By default only the password is checked: the "ojovela" service holds the password module
// alone. The distribution's full stack may accept a fingerprint or a security key instead of
// the password, and then any password would verify. Accounts that only the full stack knows
// (SSSD, LDAP) need another service, named explicitly ("ojovela-sistema"); that choice is
// logged.
//
// Blocking: a wrong password usually costs the stack's failure delay (about two seconds with
// pam_unix). It refuses to run on a main queue.
class PamAccountVerifier final : public AccountVerifier {
  public:
    static constexpr const char* passwordService = "ojovela";
    static constexpr const char* defaultService = passwordService;
    static constexpr const char* systemService = "ojovela-sistema";
    static constexpr const char* fallbackService = "other";
    static constexpr const char* defaultConfigDir = "/etc/pam.d";

    // `service` names the PAM service file in `configDir`. Without the password service's file
    // nothing verifies. Another service whose file is missing (or a name that is not a plain
    // file name) is replaced by "other", the system's default stack.
    explicit PamAccountVerifier(Log& log, std::string service = defaultService,
                                std::filesystem::path configDir = defaultConfigDir);

    std::string loginName() noexcept override;
    bool verifyAccountPassword(std::string_view loginName,
                               const SecureString& password) noexcept override;

    // The service PAM is started with now; empty when none may be.
    std::string effectiveService();

  private:
    Log& log_;
    const std::string service_;
    const bool serviceNameValid_;
    const std::filesystem::path configDir_;
    std::atomic<bool> missingLogged_{false};
};

}  // namespace ojovela::linux_platform
