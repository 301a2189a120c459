/*
 * Runs the authenticator on real threads: a producer pushes frames without pause while the main
 * thread runs its loop and takes the readings. The reading callback drives the run itself,
 * stopping the scan at every tenth reading, posting the restart, and ending the loop after the
 * third scan. The counters are checked once the loop has returned and the producer is joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"
#include "face/FaceAuthenticator.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/ScriptedFaceEngine.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

using Reading = FaceAuthenticator::Reading;

TEST(FaceAuthenticatorThreadTest, ReadingsArriveOnTheMainThreadAndStopAtStop) {
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    sim::RecordingLog log;
    test::TempDir home;
    FaceStore store(home.path(), log, MatchProfile::original());
    store.enroll({test::referencePrint}, {test::referencePrint});
    sim::ScriptedCaptureSystem capture(dispatcher);
    capture.frameRate(0);
    sim::ScriptedFaceEngine engine(dispatcher.clock());
    sim::FacePose pose;
    pose.print = test::referencePrint;
    engine.show(pose);
    FaceAnalyzer::Timing timing(log);
    FaceAuthenticator authenticator(dispatcher, log, capture, engine, timing, store);

    std::atomic<bool> producing{true};
    std::thread producer([&] {
        while (producing) {
            capture.pushFrame();
            std::this_thread::yield();
        }
    });

    const std::thread::id mainThread = std::this_thread::get_id();
    int scans = 0, readings = 0, late = 0, offMain = 0, matches = 0;
    bool stopped = false;
    authenticator.onReading = [&](const Reading& reading) {
        if (std::this_thread::get_id() != mainThread) ++offMain;
        if (stopped) ++late;
        matches += reading.match ? 1 : 0;
        if (++readings % 10 != 0) return;
        // Every tenth reading ends the scan; the reading check happens before anything that
        // was still in flight can arrive.
        authenticator.stop();
        stopped = true;
        if (++scans == 3) {
            // Let every frame already queued finish, then leave the loop.
            dispatcher.global(QoS::utility).async([&] {
                // Waiting on a utility queue leaves the main loop free. The quit is posted only
                // after the camera queue has drained, so a reading those frames had posted would
                // run first and be counted as late.
                authenticator.camera().queue().sync([] {});
                main.post([&] { main.quit(); });
            });
            return;
        }
        // Posted, not called directly: readings already waiting on the main queue run before this,
        // while `stopped` is still true, and so show up in `late`.
        main.post([&] {
            stopped = false;
            authenticator.start();
        });
    };
    main.post([&] { authenticator.start(); });
    main.run();
    producing = false;
    producer.join();

    EXPECT_EQ(readings, 30);
    EXPECT_EQ(matches, 30);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(offMain, 0);
}

}  // namespace
}  // namespace ojovela
