/*
 * Lends parked threads to capture loops and recycles frame buffers. `run` takes an idle worker or
 * makes one, starts the loop on it and wraps it in a lease; destroying the lease waits for the
 * loop and parks the worker again. Each lease shares ownership of the pool, so the pool outlives
 * its leases. Buffers return through their deleter instead, which holds the buffer pool only
 * weakly.
 */
#include "platform/linux/face/CaptureThreads.h"

namespace ojovela::linux_platform {

struct CaptureThreads::Lease::Worker {
    std::mutex mutex;  // guards loop, busy, quitting
    std::condition_variable wake;
    std::function<void()> loop;
    bool busy = false;
    bool quitting = false;
    // Declared last so that the mutex, the condition and the flags exist before `serve` runs on
    // the new thread.
    std::thread thread;

    Worker() : thread([this] { serve(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return loop || quitting; });
            // A loop already handed over still runs when quitting is set; the thread ends only
            // with none pending.
            if (!loop) return;
            auto current = std::move(loop);
            loop = nullptr;
            // The loop runs unlocked, so `wait` can take the mutex and sleep meanwhile.
            lock.unlock();
            current();
            current = nullptr;  // what the loop captured goes before the thread is idle
            lock.lock();
            busy = false;
            wake.notify_all();
        }
    }

    void start(std::function<void()> next) {
        {
            std::lock_guard lock(mutex);
            loop = std::move(next);
            // Set here rather than in `serve`, so a `wait` that comes before the thread has woken
            // still blocks.
            busy = true;
        }
        wake.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return !busy; });
    }
};

CaptureThreads::Lease::Lease(std::shared_ptr<CaptureThreads> owner, std::unique_ptr<Worker> worker)
    : owner_(std::move(owner)), worker_(std::move(worker)) {}

CaptureThreads::Lease::~Lease() {
    // Waiting first keeps `idle_` to workers whose loop has returned, which `run` relies on when
    // it reuses one.
    wait();
    owner_->giveBack(std::move(worker_));
}

void CaptureThreads::Lease::wait() {
    worker_->wait();
}

std::shared_ptr<CaptureThreads> CaptureThreads::make() {
    return std::shared_ptr<CaptureThreads>(new CaptureThreads());
}

CaptureThreads::~CaptureThreads() = default;

std::unique_ptr<CaptureThreads::Lease> CaptureThreads::run(std::function<void()> loop) {
    std::unique_ptr<Lease::Worker> worker;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            worker = std::move(idle_.back());
            idle_.pop_back();
        } else {
            // Never lowered, since workers are parked and not destroyed: the count covers busy and
            // idle threads alike.
            ++count_;
        }
    }
    if (!worker) worker = std::make_unique<Lease::Worker>();
    worker->start(std::move(loop));
    return std::unique_ptr<Lease>(new Lease(shared_from_this(), std::move(worker)));
}

std::size_t CaptureThreads::threadCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void CaptureThreads::giveBack(std::unique_ptr<Lease::Worker> worker) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(worker));
}

FrameBuffers::FrameBuffers(std::size_t keep) : pool_(std::make_shared<Pool>()) {
    pool_->keep = keep;
}

std::shared_ptr<std::vector<std::uint8_t>> FrameBuffers::take(std::size_t size) {
    std::unique_ptr<std::vector<std::uint8_t>> buffer;
    {
        std::lock_guard lock(pool_->mutex);
        if (!pool_->spare.empty()) {
            buffer = std::move(pool_->spare.back());
            pool_->spare.pop_back();
        }
    }
    if (!buffer) buffer = std::make_unique<std::vector<std::uint8_t>>();
    // A recycled block keeps its capacity, so a stream of equal-sized frames does not allocate
    // here again; old bytes may remain in it.
    buffer->resize(size);
    // The last holder, on whichever thread, hands the block back instead of freeing it.
    return std::shared_ptr<std::vector<std::uint8_t>>(
        buffer.release(), [pool = std::weak_ptr<Pool>(pool_)](std::vector<std::uint8_t>* b) {
            // Owned at once, so the block is freed if the pool is gone or full. With `keep` at 4
            // and no spares, five buffers released together leave four spares and free the fifth.
            std::unique_ptr<std::vector<std::uint8_t>> owned(b);
            if (auto p = pool.lock()) {
                std::lock_guard lock(p->mutex);
                if (p->spare.size() < p->keep) p->spare.push_back(std::move(owned));
            }
        });
}

}  // namespace ojovela::linux_platform
