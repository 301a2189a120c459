#pragma once

#include <memory>
#include <string>

#include "base/Log.h"
#include "platform/linux/secrets/PamAccountVerifier.h"
#include "unlock/vault/AccountVerifier.h"
#include "unlock/vault/SecretStore.h"

namespace ojovela::linux_platform {

// The password vault's collaborators on a Linux desktop: the session's Secret Service keyring
// and the PAM account check. `pamService` comes from the settings: the password module alone
// unless the user chose the full system stack (PamAccountVerifier::systemService).
std::unique_ptr<SecretStore> makeSecretStore(Log& log);
std::unique_ptr<AccountVerifier> makeAccountVerifier(
    Log& log, std::string pamService = PamAccountVerifier::defaultService);

}  // namespace ojovela::linux_platform
