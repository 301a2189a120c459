#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ojovela::linux_platform {

// Long-lived threads for the cameras' capture loops. A camera started anew reuses an idle
// thread instead of making one: each new thread would land in another allocator arena, which
// keeps the freed frames of its stream, so the process would grow with every scan.
class CaptureThreads : public std::enable_shared_from_this<CaptureThreads> {
  public:
    // One thread lent to a running loop; `wait` blocks until the loop has returned, and the
    // thread then goes back to the idle ones.
    class Lease {
      public:
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        void wait();

      private:
        friend class CaptureThreads;
        struct Worker;
        Lease(std::shared_ptr<CaptureThreads> owner, std::unique_ptr<Worker> worker);
        std::shared_ptr<CaptureThreads> owner_;
        std::unique_ptr<Worker> worker_;
    };

    static std::shared_ptr<CaptureThreads> make();
    ~CaptureThreads();
    CaptureThreads(const CaptureThreads&) = delete;
    CaptureThreads& operator=(const CaptureThreads&) = delete;

    // Runs `loop` on an idle thread, or on a new one when all are busy.
    std::unique_ptr<Lease> run(std::function<void()> loop);
    std::size_t threadCount() const;

  private:
    CaptureThreads() = default;
    void giveBack(std::unique_ptr<Lease::Worker> worker);

    mutable std::mutex mutex_;  // guards idle_ and count_
    std::vector<std::unique_ptr<Lease::Worker>> idle_;
    std::size_t count_ = 0;
};

// Frame buffers handed out again once every frame that used them is gone: a stream's
// pictures then reuse a few blocks instead of allocating one per picture. Delivered bytes
// never change, since a buffer returns only when nothing else holds it.
class FrameBuffers {
  public:
    explicit FrameBuffers(std::size_t keep = 4);
    // A buffer of `size` bytes (contents unspecified).
    std::shared_ptr<std::vector<std::uint8_t>> take(std::size_t size);

  private:
    struct Pool {
        std::mutex mutex;  // guards spare
        std::vector<std::unique_ptr<std::vector<std::uint8_t>>> spare;
        std::size_t keep;
    };
    std::shared_ptr<Pool> pool_;
};

}  // namespace ojovela::linux_platform
