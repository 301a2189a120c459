#include "base/SecretRedactor.h"

namespace ojovela {

SecretRedactor& SecretRedactor::shared() {
    static auto* redactor = new SecretRedactor;  // outlives every logging thread
    return *redactor;
}

void SecretRedactor::remember(const SecureString& secret) {
    if (secret.size() < minimumLength) return;
    SecureString copy(secret);
    std::lock_guard lock(mutex_);
    secret_ = std::move(copy);
}

std::string SecretRedactor::redact(std::string_view text) const {
    std::lock_guard lock(mutex_);
    const std::string_view secret = secret_.view();
    if (secret.empty() || text.find(secret) == std::string_view::npos) return std::string(text);
    std::string result;
    std::size_t from = 0;
    for (auto at = text.find(secret); at != std::string_view::npos; at = text.find(secret, from)) {
        result.append(text.substr(from, at - from)).append(mark);
        from = at + secret.size();
    }
    result.append(text.substr(from));
    return result;
}

}  // namespace ojovela
