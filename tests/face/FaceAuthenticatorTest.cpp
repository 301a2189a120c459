#include "face/FaceAuthenticator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/ScriptedFaceEngine.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

using Reading = FaceAuthenticator::Reading;
using sim::FacePose;
using test::referencePrint;

class FaceAuthenticatorTest : public ::testing::Test {
  protected:
    explicit FaceAuthenticatorTest(MatchProfile profile = MatchProfile::original())
        : store(home.path(), log, profile),
          enrolled(test::padded(referencePrint, profile.printLength)) {}

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    test::TempDir home;
    FaceStore store;
    const FacePrint enrolled;  // the reference print at the model's length
    sim::ScriptedCaptureSystem capture{dispatcher};
    sim::ScriptedFaceEngine engine{dispatcher.clock()};
    FaceAnalyzer::Timing timing{log};
    FaceAuthenticator authenticator{dispatcher, log, capture, engine, timing, store};
    std::vector<Reading> readings;
    bool onMain = true;

    void SetUp() override {
        ASSERT_TRUE(store.enroll({enrolled}, {enrolled}));
        authenticator.onReading = [this](const Reading& reading) {
            onMain = onMain && dispatcher.main().isCurrent();
            readings.push_back(reading);
        };
    }

    static FacePose looking(double openness, FacePrint print = referencePrint) {
        FacePose pose;
        pose.eyeOpenness = openness;
        pose.turn = 0.1;
        pose.pitch = 0.05;
        pose.print = std::move(print);
        return pose;
    }

    // Shows `pose` to the camera until the next reading arrives.
    Reading readingOf(const sim::Scene& scene) {
        engine.show(scene);
        const auto before = readings.size();
        for (int i = 0; i < 10 && readings.size() == before; ++i) dispatcher.runNext();
        EXPECT_EQ(readings.size(), before + 1);
        return readings.empty() ? Reading{} : readings.back();
    }
    Reading readingOf(const FacePose& pose) { return readingOf(sim::Scene{{pose}}); }
    Reading readingOf(double openness) { return readingOf(looking(openness)); }

    // A fresh start, then one reading per openness value; returns the last.
    Reading afterOpenness(const std::vector<double>& values) {
        authenticator.stop();
        authenticator.start();
        Reading last;
        for (double v : values) last = readingOf(v);
        return last;
    }
};

TEST_F(FaceAuthenticatorTest, BlinkAndAttentionFollowTheOpenEyeBaseline) {
    struct Case {
        const char* name;
        std::vector<double> openness;
        bool blinked, attentive;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"closing below 0.55 of the baseline",
         {0.20, 0.28, 0.30, 0.31, 0.16},
         false,
         false,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.16/0.30"},
        {"reopening above 0.8 for two frames after two closed completes the blink",
         {0.20, 0.28, 0.30, 0.31, 0.16, 0.15, 0.26, 0.27},
         true,
         true,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.27/0.30"},
        {"one closed frame is not a blink",
         {0.20, 0.28, 0.30, 0.31, 0.16, 0.26, 0.27},
         false,
         true,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.27/0.30"},
        {"no reopening without a closing",
         {0.20, 0.28, 0.30, 0.31, 0.26},
         false,
         true,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.26/0.30"},
        {"not above 0.6 of the baseline",
         {0.20, 0.28, 0.30, 0.31, 0.17},
         false,
         false,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.17/0.30"},
        {"just above 0.6 of the baseline",
         {0.20, 0.28, 0.30, 0.31, 0.19},
         false,
         true,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.19/0.30"},
        {"the first frame is its own baseline",
         {0.05},
         false,
         true,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.05/0.05"},
        {"eyes closed from the start never blink",
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.3},
         false,
         true,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.30/0.10"},
        // Fifteen values: the baseline is the twelfth smallest, so 4 open frames of the last 15
        // are needed for a closing to count.
        {"three open frames in fifteen are not enough",
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.3, 0.3, 0.3, 0.06, 0.06, 0.3,
          0.3},
         false,
         true,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.30/0.30"},
        {"four open frames in fifteen are",
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.3, 0.3, 0.3, 0.3, 0.06, 0.06, 0.3,
          0.3},
         true,
         true,
         "yaw 0.00 pitch 0.05 giro 0.10 ojos 0.30/0.30"},
    };
    for (const auto& c : cases) {
        const Reading r = afterOpenness(c.openness);
        EXPECT_TRUE(r.face) << c.name;
        EXPECT_EQ(r.blinked, c.blinked) << c.name;
        EXPECT_EQ(r.attentive, c.attentive) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
    EXPECT_TRUE(onMain);
}

TEST_F(FaceAuthenticatorTest, ABlinkBelongsToTheFaceThatWasFollowed) {
    ASSERT_TRUE(afterOpenness({0.3, 0.3, 0.3, 0.3, 0.1, 0.1, 0.3, 0.3}).blinked);
    EXPECT_TRUE(readingOf(0.3).blinked);

    const Reading none = readingOf(sim::Scene{});
    EXPECT_FALSE(none.face);
    EXPECT_FALSE(none.blinked);
    EXPECT_FALSE(none.attentive);
    EXPECT_FALSE(none.match);
    EXPECT_FALSE(none.distance);
    EXPECT_FALSE(none.print);
    EXPECT_EQ(none.detail, "");
    EXPECT_FALSE(readingOf(0.3).blinked) << "a lost face takes its blink with it";

    ASSERT_TRUE(afterOpenness({0.3, 0.3, 0.3, 0.3, 0.1, 0.1, 0.3, 0.3}).blinked);
    authenticator.stop();
    authenticator.start();
    EXPECT_FALSE(readingOf(0.3).blinked);
}

// A photo held up to the camera supplies the match; a live face beside it, or the same photo
// moved about, must not supply the blink.
TEST_F(FaceAuthenticatorTest, OnlyTheMatchingFaceCanBlinkForIt) {
    const FacePrint stranger = test::printsAround(0.5f).atOrAbove;
    FacePose photo = looking(0.3);
    photo.box = {0.05, 0.2, 0.5, 0.6};  // the widest face: the one analysed
    FacePose live = looking(0.3, stranger);
    live.box = {0.6, 0.3, 0.3, 0.4};
    auto withLive = [&](double openness) {
        FacePose blinking = live;
        blinking.eyeOpenness = openness;
        return sim::Scene{{photo, blinking}};
    };

    authenticator.start();
    for (double openness : {0.3, 0.3, 0.3, 0.1, 0.1, 0.3, 0.3, 0.3}) {
        const Reading r = readingOf(withLive(openness));
        EXPECT_TRUE(r.match);
        EXPECT_FALSE(r.blinked) << "the live face's blink";
    }
    // The live face leaves: the photo alone has not blinked.
    EXPECT_FALSE(readingOf(photo).blinked);

    // The photo tipped away from the camera narrows its eyes, and its whole face with them.
    FacePose tipped = photo;
    tipped.eyeOpenness = 0.12;
    tipped.box.height *= 0.45;
    Reading last;
    for (const FacePose& pose : {photo, photo, tipped, tipped, photo, photo}) {
        last = readingOf(pose);
    }
    EXPECT_FALSE(last.blinked);
}

TEST_F(FaceAuthenticatorTest, ABlinkIsWorthSomethingOnlyForAWhile) {
    ASSERT_TRUE(afterOpenness({0.3, 0.3, 0.3, 0.3, 0.1, 0.1, 0.3, 0.3}).blinked);
    engine.show(looking(0.3));
    dispatcher.advance(FaceTrack::blinkWindow - 0.1);
    EXPECT_TRUE(readings.back().blinked);
    dispatcher.advance(0.2);
    EXPECT_FALSE(readings.back().blinked);
}

TEST_F(FaceAuthenticatorTest, AttentionNeedsTheFaceTowardsTheScreen) {
    struct Case {
        double turn, pitch;
        bool attentive;
    };
    const std::vector<Case> cases = {
        {0.29, 0.0, true}, {-0.29, 0.0, true}, {0.31, 0.0, false}, {-0.31, 0.0, false},
        {0.0, 0.59, true}, {0.0, -0.59, true}, {0.0, 0.61, false}, {0.0, -0.61, false},
    };
    authenticator.start();
    for (const auto& c : cases) {
        FacePose pose = looking(0.3);
        pose.turn = c.turn;
        pose.pitch = c.pitch;
        EXPECT_EQ(readingOf(pose).attentive, c.attentive) << c.turn << " " << c.pitch;
    }
}

TEST_F(FaceAuthenticatorTest, MatchesStrictlyBelowTheStoreThreshold) {
    const float threshold = store.threshold();
    const auto around = test::printsAround(threshold);
    authenticator.start();
    struct Case {
        FacePrint print;
        bool match;
    };
    for (const auto& c :
         {Case{referencePrint, true}, Case{around.below, true}, Case{around.atOrAbove, false}}) {
        const Reading r = readingOf(looking(0.3, c.print));
        ASSERT_TRUE(r.distance);
        EXPECT_EQ(*r.distance, store.distance(c.print));
        EXPECT_EQ(r.match, c.match) << *r.distance << " against " << threshold;
        EXPECT_EQ(r.print, c.print);
    }

    // Without a print the face is seen but never matches.
    engine.setPrintModelAvailable(false);
    const Reading r = readingOf(0.3);
    EXPECT_TRUE(r.face);
    EXPECT_FALSE(r.distance);
    EXPECT_FALSE(r.match);
    EXPECT_FALSE(r.print);
}

// An infrared camera's readings are measured against the infrared prints alone, and the
// colour camera's against the colour ones: the same face print matches only its own kind.
TEST_F(FaceAuthenticatorTest, ReadingsCompareOnlyPrintsOfTheScanningCamerasKind) {
    const FacePrint infraredPrint = {0.0f, 1.0f};  // far from the colour print
    ASSERT_TRUE(store.enroll({infraredPrint}, {infraredPrint}, CameraKind::infrared));
    struct Case {
        CaptureDevice device;
        CameraKind kind;
        FacePrint matching;
        FacePrint other;
    };
    const Case cases[] = {
        {sim::ScriptedCaptureSystem::builtIn(), CameraKind::colour, referencePrint, infraredPrint},
        {sim::ScriptedCaptureSystem::infrared(), CameraKind::infrared, infraredPrint,
         referencePrint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.localizedName);
        capture.devices({c.device});
        authenticator.stop();
        dispatcher.runUntilIdle();
        authenticator.camera().choose(c.device.localizedName);
        authenticator.start();
        Reading r = readingOf(looking(0.3, c.matching));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_TRUE(r.match);
        r = readingOf(looking(0.3, c.other));
        EXPECT_FALSE(r.match) << "a print of the other kind";
        EXPECT_GT(*r.distance, 0.9f);
    }
}

// The model on Linux: its prints are 128 floats and its distances half the original model's.
class ResNetAuthenticatorTest : public FaceAuthenticatorTest {
  protected:
    ResNetAuthenticatorTest() : FaceAuthenticatorTest(MatchProfile::resnet128()) {}
};

TEST_F(ResNetAuthenticatorTest, OnlyPrintsWithinTheResNetThresholdMatch) {
    const float threshold = store.threshold();
    EXPECT_EQ(threshold, 0.05f);
    const auto around = test::printsAround(threshold, 128);
    // The closest two different people measured with this model were 0.067 apart: under the
    // original model's threshold (0.1 and more) they would unlock for each other.
    const auto stranger = test::printsAround(0.067f, 128).atOrAbove;
    struct Case {
        const char* name;
        FacePrint print;
        bool match;
    };
    const Case cases[] = {
        {"the enrolled face", enrolled, true},
        {"just below the threshold", around.below, true},
        {"at the threshold", around.atOrAbove, false},
        {"the closest stranger", stranger, false},
        {"another model's print", referencePrint, false},
    };
    authenticator.start();
    for (const auto& c : cases) {
        const Reading r = readingOf(looking(0.3, c.print));
        ASSERT_TRUE(r.distance) << c.name;
        EXPECT_EQ(*r.distance, store.distance(c.print)) << c.name;
        EXPECT_EQ(r.match, c.match) << c.name << ": " << *r.distance;
    }
}

TEST_F(FaceAuthenticatorTest, ThereAreNoReadingsBeforeStartOrAfterStop) {
    engine.show(looking(0.3));
    dispatcher.advance(1);
    EXPECT_TRUE(readings.empty());

    authenticator.start();
    dispatcher.advance(1);
    EXPECT_EQ(readings.size(), 30u);
    authenticator.stop();
    dispatcher.advance(1);
    EXPECT_EQ(readings.size(), 30u);
}

TEST_F(FaceAuthenticatorTest, ReadingsInFlightAtStopNeverArrive) {
    capture.frameRate(0);  // frames come only when pushed
    engine.show(looking(0.3));
    authenticator.start();
    dispatcher.runUntilIdle();

    // A frame analysed before `stop`: its reading is already on the main queue.
    capture.pushFrame();
    authenticator.camera().queue().sync([] {});
    authenticator.stop();
    dispatcher.runUntilIdle();
    EXPECT_TRUE(readings.empty());

    // A frame still waiting on the camera queue when `stop` comes.
    authenticator.start();
    dispatcher.runUntilIdle();
    capture.pushFrame();
    authenticator.stop();
    dispatcher.runUntilIdle();
    EXPECT_TRUE(readings.empty());

    // A reading of before a stop and a new start belongs to the earlier scan: dropped too.
    authenticator.start();
    dispatcher.runUntilIdle();
    capture.pushFrame();
    authenticator.camera().queue().sync([] {});
    authenticator.stop();
    authenticator.start();
    dispatcher.runUntilIdle();
    EXPECT_TRUE(readings.empty());

    capture.pushFrame();
    dispatcher.runUntilIdle();
    EXPECT_EQ(readings.size(), 1u);
}

}  // namespace
}  // namespace ojovela
