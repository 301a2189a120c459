#include "windows/TestModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

using Reading = TestModel::Reading;
using Lines = std::vector<std::string>;

class TestModelTest : public ::testing::Test {
  protected:
    TestModelTest() {
        sim.capture.frameRate(10);
        subscription =
            model->reading.changed.connect([this](const Reading&, Animation) { ++readings; });
    }

    void enroll() { core.store().enroll({test::referencePrint}, {test::referencePrint}); }
    static sim::FacePose looking(FacePrint print) {
        sim::FacePose pose;
        pose.turn = 0.1;
        pose.pitch = 0.05;
        pose.print = std::move(print);
        return pose;
    }
    static Reading withDistance(float distance, bool match) {
        Reading r;
        r.face = true;
        r.distance = distance;
        r.match = match;
        return r;
    }
    Lines testLines() const {
        Lines found;
        for (const auto& line : log.lines()) {
            if (line.starts_with("prueba: ")) found.push_back(line);
        }
        return found;
    }
    int scanStarts() const {
        const auto lines = log.lines();
        return static_cast<int>(
            std::count(lines.begin(), lines.end(), "escaneo iniciado (prueba = true)"));
    }
    LockController& controller() {
        LockController& c = core.buildLockController();
        c.start();
        dispatcher.runUntilIdle();
        return c;
    }
    // Advances in small steps until the lock controller's scan has ended.
    void runUntilScanEnds(LockController& c) {
        for (int i = 0; i < 400 && c.scanState().scanning; ++i) dispatcher.advance(0.05);
        ASSERT_FALSE(c.scanState().scanning);
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    test::TempDir home;
    std::unique_ptr<sim::SimPlatform> platform = sim::makePlatform(dispatcher, log, home.path());
    sim::SimPlatform& sim = *platform;
    AppCore core{sim.platform()};
    std::unique_ptr<TestModel> model = std::make_unique<TestModel>(core);
    int readings = 0;
    Connection subscription;
};

TEST_F(TestModelTest, LiveReadingsGiveTheVerdictOfTheSameMatchingAsAnUnlock) {
    enroll();
    const auto around = test::printsAround(core.store().threshold());
    struct Case {
        const char* name;
        sim::Scene scene;
        bool face;
        bool hasDistance;
        bool match;
    };
    const Case cases[] = {
        {"the enrolled face", sim::Scene{{looking(test::referencePrint)}}, true, true, true},
        {"just inside the threshold", sim::Scene{{looking(around.below)}}, true, true, true},
        {"just outside it", sim::Scene{{looking(around.atOrAbove)}}, true, true, false},
        {"nobody", sim::Scene{}, false, false, false},
    };
    model->start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.engine.show(c.scene);
        dispatcher.advance(0.5);
        const Reading& r = model->reading;
        EXPECT_EQ(r.face, c.face);
        EXPECT_EQ(r.distance.has_value(), c.hasDistance);
        EXPECT_EQ(r.match, c.match);
    }
}

TEST_F(TestModelTest, TheLogIsThrottledToTwiceASecondAndSkipsReadingsWithoutADistance) {
    model->handleReading(withDistance(0.0834f, false));
    EXPECT_EQ(testLines(), Lines{"prueba: diferencia 0.083 / umbral 0.100 → no coincide"})
        << "the first reading is logged at once";

    dispatcher.advance(0.3);
    model->handleReading(withDistance(0.05f, true));
    EXPECT_EQ(testLines().size(), 1u) << "0.3 s after the last line";

    dispatcher.advance(0.3);
    model->handleReading(Reading{});  // no face: shown, not logged, clock not moved
    EXPECT_FALSE(model->reading.get().face);
    EXPECT_EQ(testLines().size(), 1u);

    model->handleReading(withDistance(0.05f, true));
    EXPECT_EQ(testLines().back(), "prueba: diferencia 0.050 / umbral 0.100 → coincide")
        << "0.6 s after the last line";
    EXPECT_EQ(readings, 4) << "every reading reaches the view";
}

TEST_F(TestModelTest, AFreshModelLogsItsFirstReadingAtOnce) {
    model->handleReading(withDistance(0.2f, false));
    model = std::make_unique<TestModel>(core);
    model->handleReading(withDistance(0.2f, false));
    EXPECT_EQ(testLines().size(), 2u);
}

TEST_F(TestModelTest, TheUnlockAnimationBorrowsTheCameraForOneTestScanAndResumesAfterIt) {
    enroll();
    sim.engine.show(looking(test::referencePrint));
    LockController& c = controller();
    model->start();
    dispatcher.advance(1);
    ASSERT_GT(readings, 0);

    model->playUnlockAnimation();
    const int before = readings;
    dispatcher.advance(0.2);
    EXPECT_FALSE(c.scanState().scanning) << "the scan waits 0.3 s for the camera";
    dispatcher.advance(0.2);
    ASSERT_TRUE(c.scanState().scanning);
    EXPECT_TRUE(c.scanState().dryRun);
    EXPECT_TRUE(c.scanState().wantsUnlock);
    EXPECT_NEAR(c.scanState().intentDeadline - dispatcher.now(), 5 - 0.1, 1e-6);

    runUntilScanEnds(c);
    EXPECT_EQ(readings, before) << "the window keeps its last reading while lending the camera";
    dispatcher.advance(1.4);
    EXPECT_EQ(readings, before);
    dispatcher.advance(0.5);
    EXPECT_GT(readings, before) << "live again 1.5 s after the scan";
    EXPECT_EQ(scanStarts(), 1);
}

TEST_F(TestModelTest, PressingDuringARunningScanStartsNoSecondOneAndResumesAfterIt) {
    enroll();
    sim.engine.showNobody();  // the running scan lasts until its deadline
    LockController& c = controller();
    model->start();
    c.simulate();
    ASSERT_TRUE(c.scanState().scanning);

    model->playUnlockAnimation();
    dispatcher.advance(0.4);
    EXPECT_EQ(scanStarts(), 1);
    const int before = readings;
    runUntilScanEnds(c);
    dispatcher.advance(1.6);
    EXPECT_GT(readings, before);
    EXPECT_EQ(scanStarts(), 1);
}

TEST_F(TestModelTest, ClosingDuringTheTestScanLeavesTheCameraOff) {
    enroll();
    sim.engine.show(looking(test::referencePrint));
    LockController& c = controller();
    model->start();
    model->playUnlockAnimation();
    dispatcher.advance(0.4);
    ASSERT_TRUE(c.scanState().scanning);
    model.reset();

    runUntilScanEnds(c);
    dispatcher.advance(3);
    EXPECT_FALSE(sim.capture.running());
}

TEST_F(TestModelTest, ARefusedTestScanLeavesTheCameraOffUntilTheWindowReopens) {
    // Nothing enrolled: the lock controller refuses to scan and never reports an end.
    LockController& c = controller();
    model->start();
    model->playUnlockAnimation();
    dispatcher.advance(3);
    EXPECT_FALSE(c.scanState().scanning);
    EXPECT_FALSE(sim.capture.running());
}

}  // namespace
}  // namespace ojovela
