#pragma once

#include <cstddef>

namespace ojovela {

// The system calls behind secret memory; tests put a recording one in place.
class SecretMemorySystem {
  public:
    virtual ~SecretMemorySystem() = default;
    // Whole private pages, or nullptr.
    virtual void* map(std::size_t bytes) noexcept = 0;
    virtual void unmap(void* pages, std::size_t bytes) noexcept = 0;
    // Leaves the pages out of core dumps (MADV_DONTDUMP); false when refused.
    virtual bool excludeFromDumps(void* pages, std::size_t bytes) noexcept = 0;
    // Keeps the pages in memory, out of swap (mlock); false when refused, as past the
    // locked-memory limit.
    virtual bool lock(void* pages, std::size_t bytes) noexcept = 0;
    virtual void unlock(void* pages, std::size_t bytes) noexcept = 0;
    virtual std::size_t pageSize() const noexcept = 0;
};

// The system's own calls.
SecretMemorySystem& realSecretMemory();
// Replaces the calls for the whole process (tests only); nullptr puts the real ones back.
// Memory taken before must be given back under the same calls.
void useSecretMemory(SecretMemorySystem* system);

// A block for one secret: whole pages of their own, never in a core dump and, while the
// locked-memory limit allows, never swapped out. A refused lock still leaves the block usable:
// the limit is the user's to raise, and a secret out of dumps is still worth having.
class SecretBlock {
  public:
    SecretBlock() = default;
    // Throws std::bad_alloc when no pages can be had.
    explicit SecretBlock(std::size_t capacity);
    ~SecretBlock();
    SecretBlock(SecretBlock&& other) noexcept;
    SecretBlock& operator=(SecretBlock&& other) noexcept;
    SecretBlock(const SecretBlock&) = delete;
    SecretBlock& operator=(const SecretBlock&) = delete;

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    bool locked() const { return locked_; }

  private:
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t capacity_ = 0;  // usable bytes: the whole pages
    bool locked_ = false;
};

}  // namespace ojovela
