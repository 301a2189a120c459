#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "base/SecureString.h"

namespace ojovela {

// The last line of defence for texts a user may copy or send (the diagnostics file that
// `ojovela-ctl registro` prints, a problem report): every occurrence of the password the
// process knows is replaced, whatever put it there. Safe from any thread.
class SecretRedactor {
  public:
    static constexpr const char* mark = "[contraseña omitida]";
    // Shorter secrets are not searched for: they would wreck ordinary words and numbers.
    static constexpr std::size_t minimumLength = 4;

    // The process-wide one.
    static SecretRedactor& shared();

    // The password to keep out from now on (the last one known stays until replaced).
    void remember(const SecureString& secret);
    std::string redact(std::string_view text) const;

  private:
    mutable std::mutex mutex_;
    SecureString secret_;
};

}  // namespace ojovela
