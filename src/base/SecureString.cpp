/*
 * Holds a password in its own block and wipes the plain string it was adopted from. Text is copied
 * in once at construction; copying an object fills a fresh block, while moving hands the block
 * over and leaves the source with size zero.
 */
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
    if (text.empty()) return;
    // One byte more than the text, for the NUL that `data` promises: "hola" takes a block of 5
    // while `size_` is 4.
    block_ = SecretBlock(text.size() + 1);
    std::memcpy(block_.data(), text.data(), text.size());
    size_ = text.size();
}

SecureString::~SecureString() = default;  // the block wipes itself

SecureString::SecureString(const SecureString& other) : SecureString(other.view()) {}

SecureString& SecureString::operator=(const SecureString& other) {
    // The copy is complete before it is moved in, so the old secret is given up only then.
    if (this != &other) *this = SecureString(other);
    return *this;
}

SecureString::SecureString(SecureString&& other) noexcept
    : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}

SecureString& SecureString::operator=(SecureString&& other) noexcept {
    if (this != &other) {
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecureString SecureString::adopt(std::string& text) {
    SecureString secret(text);
    // Must follow the copy, as it empties `text`.
    wipeString(text);
    return secret;
}

void SecureString::clear() {
    block_ = SecretBlock();
    size_ = 0;
}

bool operator==(const SecureString& a, const SecureString& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // Differences gather without an early exit, so the time taken does not tell where the first
    // mismatch lies.
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a.data()[i] ^ b.data()[i]);
    }
    return difference == 0;
}

}  // namespace ojovela
