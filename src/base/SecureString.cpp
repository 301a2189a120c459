#include "base/SecureString.h"

#include <cstring>
#include <utility>

namespace ojovela {

void secureWipe(void* data, std::size_t size) {
    if (data == nullptr || size == 0) return;
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
    // Keeps the stores above from being treated as dead.
    asm volatile("" : : "r"(data) : "memory");
}

namespace {

// Wipes the whole capacity, including short-string storage.
void wipeString(std::string& text) {
    secureWipe(text.data(), text.capacity());
    text.clear();
}

}  // namespace

SecureString::SecureString(std::string_view text) {
    value_.reserve(text.size());
    value_.assign(text.data(), text.size());
}

SecureString::~SecureString() {
    wipeString(value_);
}

SecureString::SecureString(const SecureString& other) : SecureString(other.view()) {}

SecureString& SecureString::operator=(const SecureString& other) {
    if (this != &other) {
        wipeString(value_);
        value_.shrink_to_fit();
        value_.reserve(other.size());
        value_.assign(other.data(), other.size());
    }
    return *this;
}

// A moved string hands over its heap buffer, but a short string is copied, so the source's
// inline bytes are wiped too.
SecureString::SecureString(SecureString&& other) noexcept : SecureString(other.view()) {
    wipeString(other.value_);
}

SecureString& SecureString::operator=(SecureString&& other) noexcept {
    if (this != &other) {
        *this = static_cast<const SecureString&>(other);
        wipeString(other.value_);
    }
    return *this;
}

SecureString SecureString::adopt(std::string& text) {
    SecureString secret(text);
    wipeString(text);
    return secret;
}

void SecureString::clear() {
    wipeString(value_);
}

bool operator==(const SecureString& a, const SecureString& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a.value_[i] ^ b.value_[i]);
    }
    return difference == 0;
}

}  // namespace ojovela
