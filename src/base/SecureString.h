#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/SecretMemory.h"

namespace ojovela {

// Overwrites `size` bytes in a way the optimiser cannot drop.
void secureWipe(void* data, std::size_t size);

// A secret (a password) whose memory is wiped when it changes or goes away, and which lives in
// a SecretBlock: never in a core dump nor, within the locked-memory limit, in swap. Copies are
// explicit and each copy has its own block. It has no stream operator, so it cannot be logged
// by accident.
class SecureString {
  public:
    SecureString() = default;
    explicit SecureString(std::string_view text);
    ~SecureString();

    SecureString(const SecureString& other);
    SecureString& operator=(const SecureString& other);
    SecureString(SecureString&& other) noexcept;
    SecureString& operator=(SecureString&& other) noexcept;

    // Takes over `text` and wipes the source string's buffer.
    static SecureString adopt(std::string& text);

    std::string_view view() const { return {data(), size_}; }
    // Followed by a NUL, for the C interfaces that want one.
    const char* data() const { return block_.data() ? block_.data() : ""; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();

    friend bool operator==(const SecureString& a, const SecureString& b);

  private:
    // Sized once and never grown, so no stale copy is left behind by a reallocation.
    SecretBlock block_;
    std::size_t size_ = 0;
};

}  // namespace ojovela
