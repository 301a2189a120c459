#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ojovela {

// Overwrites `size` bytes in a way the optimiser cannot drop.
void secureWipe(void* data, std::size_t size);

// A secret (a password) whose memory is wiped when it changes or goes away. Copies are
// explicit and each copy wipes its own buffer. It has no stream operator, so it cannot be
// logged by accident.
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

    std::string_view view() const { return value_; }
    const char* data() const { return value_.data(); }
    std::size_t size() const { return value_.size(); }
    bool empty() const { return value_.empty(); }
    void clear();

    friend bool operator==(const SecureString& a, const SecureString& b);

  private:
    // Reserved up front and never grown in place, so no stale copy is left behind by a
    // reallocation.
    std::string value_;
};

}  // namespace ojovela
