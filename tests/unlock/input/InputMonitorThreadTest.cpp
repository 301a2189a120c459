#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimSystemState.h"
#include "platform/sim/VirtualDispatcher.h"
#include "unlock/input/InputMonitor.h"

namespace ojovela {
namespace {

TEST(InputMonitorThreadTest, TrackpadFramesOnTheirOwnThreadReachTheMainQueueIntact) {
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    sim::SimSystemState state;
    SystemProbes probes(state, dispatcher.clock());
    sim::SimInputTaps taps;
    sim::SimTrackpad trackpad;
    sim::SimDesktop desktop;
    InputMonitor monitor(dispatcher, log, probes, taps, trackpad, desktop);
    int tapCount = 0;
    monitor.onTap = [&] { ++tapCount; };
    monitor.startEventTaps();
    monitor.startTrackpad();

    constexpr int touches = 500;
    std::atomic<bool> done{false};
    std::thread device([&] {
        double time = 0;
        for (int i = 0; i < touches; ++i) {
            trackpad.frame({{4, 0.5f, 0.5f}}, time += 0.01);
            trackpad.frame({}, time += 0.01);
        }
        done = true;
    });
    // The main thread reads the touch time while the device thread writes it.
    while (!done.load()) {
        const Date seen = monitor.lastTouch();
        EXPECT_TRUE(seen.isDistantPast() || seen == dispatcher.now());
    }
    device.join();
    dispatcher.runUntilIdle();

    EXPECT_EQ(tapCount, touches);
    EXPECT_EQ(monitor.lastTouch(), dispatcher.now());
}

}  // namespace
}  // namespace ojovela
