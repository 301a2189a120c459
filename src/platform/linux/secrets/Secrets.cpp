#include "platform/linux/secrets/Secrets.h"

#include "platform/linux/secrets/SecretServiceStore.h"

namespace ojovela::linux_platform {

std::unique_ptr<SecretStore> makeSecretStore(Log& log) {
    return std::make_unique<SecretServiceStore>(log);
}

std::unique_ptr<AccountVerifier> makeAccountVerifier(Log& log, std::string pamService) {
    return std::make_unique<PamAccountVerifier>(log, std::move(pamService));
}

}  // namespace ojovela::linux_platform
