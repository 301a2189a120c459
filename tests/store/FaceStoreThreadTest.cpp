#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "store/FaceStore.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

// Readers on camera queues call `distance` and `threshold` while the main thread learns views
// and re-enrolls; each reading must come from one whole state.
TEST(FaceStoreThreadTest, ReadersAlwaysSeeAWholeStoreWhileTheMainThreadChangesIt) {
    test::TempDir home;
    sim::RecordingLog log;
    FaceStore store(home / "Vizorin", log, MatchProfile::original());
    // Every state the writer produces holds the probe itself, so the distance is 0 whenever
    // the reader sees a complete list.
    const FacePrint probe = {0.3f, 0.4f, 0.5f, 0.6f};
    store.enroll({probe}, {probe});

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                if (store.distance(probe) > 1e-6f) ++wrong;
                const float t = store.threshold();
                if (!(t >= 0.1f && t <= 0.12f)) ++wrong;
                const auto contents = store.contents();
                if (contents->prints.size() < static_cast<std::size_t>(contents->enrolledCount)) {
                    ++wrong;
                }
            }
        });
    }
    for (int i = 0; i < 150; ++i) {
        store.learnView({static_cast<float>(i), 1.0f, 0.0f, 0.0f});
        if (i % 25 == 0) {
            store.enroll({probe, {1, 0, 0, 0}}, {{0, 1, 0, static_cast<float>(i)}});
        }
    }
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ojovela
