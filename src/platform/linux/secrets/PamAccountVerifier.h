#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "base/Log.h"
#include "unlock/AccountVerifier.h"

namespace ojovela::linux_platform {

// Checks a password against a local account through PAM: authentication, then the account
// stack (expired or locked accounts fail). The conversation answers echo-off prompts with the
// password and nothing else.
//
// Blocking: a wrong password usually costs the stack's failure delay (about two seconds with
// pam_unix). It refuses to run on a main queue.
class PamAccountVerifier final : public AccountVerifier {
  public:
    static constexpr const char* defaultService = "ojovela";
    static constexpr const char* fallbackService = "other";
    static constexpr const char* defaultConfigDir = "/etc/pam.d";

    // `service` names the PAM service file in `configDir`; when that file is missing (or the
    // name is not a plain file name) the "other" service is used.
    explicit PamAccountVerifier(Log& log, std::string service = defaultService,
                                std::filesystem::path configDir = defaultConfigDir);

    std::string loginName() noexcept override;
    bool verifyAccountPassword(std::string_view loginName,
                               const SecureString& password) noexcept override;

    // The service PAM is started with now.
    std::string effectiveService();

  private:
    Log& log_;
    const std::string service_;
    const bool serviceNameValid_;
    const std::filesystem::path configDir_;
    std::atomic<bool> fallbackLogged_{false};
};

}  // namespace ojovela::linux_platform
