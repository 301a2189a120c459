#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sim/SimSystemState.h"
#include "platform/sim/VirtualDispatcher.h"
#include "unlock/lockstate/SystemProbes.h"

namespace ojovela {
namespace {

TEST(SystemProbesThreadTest, DeclarationsOnBackgroundThreadsAndReadsElsewhereDoNotRace) {
    sim::VirtualDispatcher dispatcher;
    sim::SimSystemState state;
    state.setScreenLocked(true);
    SystemProbes probes(state, dispatcher.clock());

    std::atomic<bool> done{false};
    std::vector<std::thread> declarers;
    for (int i = 0; i < 3; ++i) {
        declarers.emplace_back([&] {
            for (int n = 0; n < 2'000; ++n) probes.declareUserActivity();
        });
    }
    std::thread reader([&] {
        while (!done.load()) {
            const Date seen = probes.lastUserActivityDeclared();
            EXPECT_TRUE(seen.isDistantPast() || seen == dispatcher.now());
            EXPECT_TRUE(probes.isScreenLocked());
        }
    });
    for (auto& thread : declarers) thread.join();
    done = true;
    reader.join();

    EXPECT_EQ(state.declarations(), 6'000);
    EXPECT_EQ(probes.lastUserActivityDeclared(), dispatcher.now());
}

}  // namespace
}  // namespace ojovela
