/*
 * Checks that two threads calling one shared engine at once get exactly the prints that the same
 * photos give when analysed one after the other.
 */
#include <gtest/gtest.h>

#include <thread>

#include "EngineFixture.h"

namespace ojovela::linux_platform {
namespace {

// Two analyzers on two camera queues use one engine at the same time; each gets the answer it
// would get alone.
TEST(DlibFaceEngineThreadTest, OverlappingCallsGiveTheirOwnAnswers) {
    auto& engine = fixture::sharedEngine();
    const Frame frames[2] = {fixture::photo("sample2.jpg"), fixture::photo("sample4.jpg")};
    std::vector<FacePrint> alone;
    for (const auto& frame : frames) {
        const auto faces = engine.detectFaces(frame);
        ASSERT_TRUE(faces && !faces->empty());
        alone.push_back(*engine.describeFace(frame, faces->front(), true)->print);
    }

    std::vector<FacePrint> together[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it while threads run; each
        // thread appends only to its own list, so no lock is needed.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                const auto faces = engine.detectFaces(frames[t]);
                // Leaving early makes the list too short, which the size check after joining
                // reports from the main thread.
                if (!faces || faces->empty()) return;
                if (auto details = engine.describeFace(frames[t], faces->front(), true);
                    details && details->print)
                    together[t].push_back(*details->print);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(together[t].size(), 2u);
        for (const auto& print : together[t]) EXPECT_EQ(print, alone[t]);
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
