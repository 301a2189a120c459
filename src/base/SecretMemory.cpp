#include "base/SecretMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <utility>

#include "base/SecureString.h"

namespace ojovela {

namespace {

class PosixSecretMemory final : public SecretMemorySystem {
  public:
    void* map(std::size_t bytes) noexcept override {
        void* pages =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return pages == MAP_FAILED ? nullptr : pages;
    }
    void unmap(void* pages, std::size_t bytes) noexcept override { munmap(pages, bytes); }
    bool excludeFromDumps(void* pages, std::size_t bytes) noexcept override {
#ifdef MADV_DONTDUMP
        return madvise(pages, bytes, MADV_DONTDUMP) == 0;
#else
        (void)pages;
        (void)bytes;
        return false;
#endif
    }
    bool lock(void* pages, std::size_t bytes) noexcept override {
        return mlock(pages, bytes) == 0;
    }
    void unlock(void* pages, std::size_t bytes) noexcept override {
        munlock(pages, bytes);
    }
    std::size_t pageSize() const noexcept override {
        static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return size;
    }
};

std::atomic<SecretMemorySystem*> current{nullptr};

SecretMemorySystem& activeCalls() {
    SecretMemorySystem* chosen = current.load(std::memory_order_acquire);
    return chosen ? *chosen : realSecretMemory();
}

}  // namespace

SecretMemorySystem& realSecretMemory() {
    static PosixSecretMemory real;
    return real;
}

void useSecretMemory(SecretMemorySystem* replacement) {
    current.store(replacement, std::memory_order_release);
}

SecretBlock::SecretBlock(std::size_t capacity) {
    SecretMemorySystem& calls = activeCalls();
    const std::size_t page = calls.pageSize();
    const std::size_t bytes = (capacity + page - 1) / page * page;
    void* pages = calls.map(bytes);
    if (pages == nullptr) throw std::bad_alloc();
    calls.excludeFromDumps(pages, bytes);
    locked_ = calls.lock(pages, bytes);
    data_ = static_cast<char*>(pages);
    capacity_ = bytes;
}

SecretBlock::~SecretBlock() {
    release();
}

SecretBlock::SecretBlock(SecretBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      locked_(std::exchange(other.locked_, false)) {}

SecretBlock& SecretBlock::operator=(SecretBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        locked_ = std::exchange(other.locked_, false);
    }
    return *this;
}

void SecretBlock::release() noexcept {
    if (data_ == nullptr) return;
    secureWipe(data_, capacity_);
    SecretMemorySystem& calls = activeCalls();
    if (locked_) calls.unlock(data_, capacity_);
    calls.unmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    locked_ = false;
}

}  // namespace ojovela
