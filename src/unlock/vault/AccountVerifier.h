#pragma once

#include <string>
#include <string_view>

#include "base/SecureString.h"

namespace ojovela {

// The user's login account.
class AccountVerifier {
  public:
    virtual ~AccountVerifier() = default;

    // The current user's short login name; empty when it cannot be found.
    virtual std::string loginName() noexcept = 0;
    // Whether `password` is the login password of `loginName`. Blocking (may take seconds);
    // never called on the main thread. Every failure (no such user, service unavailable,
    // wrong password) answers false; nothing throws.
    virtual bool verifyAccountPassword(std::string_view loginName,
                                       const SecureString& password) noexcept = 0;
};

}  // namespace ojovela
