#include "platform/linux/face/CaptureThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace ojovela::linux_platform {
namespace {

TEST(CaptureThreadsThreadTest, RestartedLoopsReuseTheirThreadsAndOnlyOverlapsAddOne) {
    auto threads = CaptureThreads::make();
    std::thread::id first, again;
    threads->run([&] { first = std::this_thread::get_id(); })->wait();
    threads->run([&] { again = std::this_thread::get_id(); }).reset();  // returns once done
    EXPECT_EQ(first, again);
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(threads->threadCount(), 1u);

    // Two loops at once get two threads; both then stay for later loops.
    std::atomic<bool> release{false};
    auto blocked = threads->run([&] {
        while (!release) std::this_thread::yield();
    });
    std::thread::id beside;
    threads->run([&] { beside = std::this_thread::get_id(); })->wait();
    EXPECT_NE(beside, first);
    release = true;
    blocked.reset();
    EXPECT_EQ(threads->threadCount(), 2u);
    std::set<std::thread::id> later;
    for (int i = 0; i < 4; ++i)
        threads->run([&] { later.insert(std::this_thread::get_id()); }).reset();
    EXPECT_EQ(threads->threadCount(), 2u);
    EXPECT_TRUE(later.count(first) || later.count(beside));
}

TEST(CaptureThreadsThreadTest, FrameBuffersComeBackOnlyOnceNothingHoldsThem) {
    FrameBuffers buffers(2);
    auto held = buffers.take(1000);
    const auto* address = held->data();
    auto copy = held;  // a frame still in use elsewhere
    held.reset();
    auto other = buffers.take(1000);
    EXPECT_NE(other->data(), address) << "a buffer in use is never handed out";
    other.reset();

    // The last holder lets go on another thread; the block then serves the next picture.
    std::thread([c = std::move(copy)]() mutable { c.reset(); }).join();
    std::set<const std::uint8_t*> next{buffers.take(1000)->data()};
    auto a = buffers.take(1000);
    auto b = buffers.take(1000);
    next.insert(a->data());
    next.insert(b->data());
    EXPECT_TRUE(next.count(address));
    EXPECT_EQ(buffers.take(64)->size(), 64u);
}

}  // namespace
}  // namespace ojovela::linux_platform
