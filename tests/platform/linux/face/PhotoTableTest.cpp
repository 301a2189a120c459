// A photo must not unlock: photo sequences and made-up live faces through the real engine and
// the face authenticator, judged as the lock screen's scan judges them.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "face/FaceAuthenticator.h"
#include "tools/face/PhotoSequences.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/VirtualDispatcher.h"
#include "store/FaceStore.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

constexpr int frames = 36;              // 2.4 s at the rate below
constexpr double frameTime = 1.0 / 15;  // a webcam's rate under analysis
using Picture = std::function<Frame(int index)>;

PhotoFace faceOf(const std::string& file, int index) {
    std::string error;
    auto face = photoFace(fixture::sharedEngine(), fixture::photo(file), index, error);
    EXPECT_TRUE(face) << file << ": " << error;
    return face ? *face : PhotoFace{};
}

struct Outcome {
    int faceFrames = 0;
    int matched = 0;
    bool blinkSeen = false;
    bool unlocksWithBlink = false;
    bool unlocksWithoutBlink = false;
};

// The scan's rule: two matching, attentive face readings in a row (a reading without a face
// in between leaves the streak), and with "Requerir parpadeo" a blink on the second.
Outcome judge(const std::vector<FaceAuthenticator::Reading>& readings) {
    Outcome o;
    int streak = 0;
    for (const auto& r : readings) {
        if (!r.face) continue;
        ++o.faceFrames;
        if (r.match) ++o.matched;
        o.blinkSeen = o.blinkSeen || r.blinked;
        streak = r.match && r.attentive ? streak + 1 : 0;
        if (streak >= 2) {
            o.unlocksWithoutBlink = true;
            if (r.blinked) o.unlocksWithBlink = true;
        }
    }
    return o;
}

class PhotoTableTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        owner = new PhotoFace(faceOf("sample2.jpg", 0));
        other = new PhotoFace(faceOf("sample1.jpg", 0));
        // The face whose made-up closed eyes the landmark model follows best (see below).
        blinker = new PhotoFace(faceOf("sample3.jpg", 2));
    }
    static void TearDownTestSuite() {
        delete owner;
        delete other;
        delete blinker;
    }

    // Plays the pictures to a fresh authenticator, one frame every `frameTime` of virtual time,
    // each analysed before the next comes.
    Outcome play(const Picture& picture, const PhotoFace& enrolled) {
        sim::VirtualDispatcher dispatcher;
        sim::RecordingLog log;
        ojovela::test::TempDir home;
        auto& engine = fixture::sharedEngine();
        FaceStore store(home.path(), log, engine.matchProfile());
        const FacePrint print = printOf(enrolled);
        EXPECT_TRUE(store.enroll({print}, {print}));
        sim::ScriptedCaptureSystem capture(dispatcher);
        capture.frameRate(0).pictures(
            [&](std::uint64_t sequence) { return picture(static_cast<int>(sequence)); });
        FaceAnalyzer::Timing timing(log);
        FaceAuthenticator authenticator(dispatcher, log, capture, engine, timing, store);
        std::vector<FaceAuthenticator::Reading> readings;
        authenticator.onReading = [&](const auto& r) { readings.push_back(r); };
        authenticator.start();
        dispatcher.runUntilIdle();
        for (int i = 0; i < frames; ++i) {
            capture.pushFrame();
            dispatcher.runUntilIdle();
            dispatcher.advance(frameTime);
        }
        authenticator.stop();
        dispatcher.runUntilIdle();
        return judge(readings);
    }

    // The face enrolled from its still photo.
    static FacePrint printOf(const PhotoFace& face) {
        auto& engine = fixture::sharedEngine();
        const auto found = engine.detectFaces(face.scene);
        const auto details = engine.describeFace(face.scene, found->front(), true);
        return *details->print;
    }

    static void report(const std::string& name, const Outcome& o) {
        std::printf("| %s | %d/%d | %d | %s | %s | %s |\n", name.c_str(), o.faceFrames, frames,
                    o.matched, o.blinkSeen ? "sí" : "no", o.unlocksWithoutBlink ? "sí" : "no",
                    o.unlocksWithBlink ? "**sí**" : "no");
    }

    static PhotoFace* owner;
    static PhotoFace* other;
    static PhotoFace* blinker;
};

PhotoFace* PhotoTableTest::owner = nullptr;
PhotoFace* PhotoTableTest::other = nullptr;
PhotoFace* PhotoTableTest::blinker = nullptr;

TEST_F(PhotoTableTest, NoPhotoUnlocksWithTheBlinkRequired) {
    std::printf(
        "| secuencia | con cara | coinciden | parpadeo visto | pasaría sin parpadeo | "
        "desbloquea con parpadeo |\n|---|---|---|---|---|---|\n");
    for (const auto& sequence : photoAttacks(*owner, *other)) {
        const Outcome o = play(sequence.picture, *owner);
        report(sequence.name, o);
        EXPECT_FALSE(o.unlocksWithBlink) << sequence.name;
        EXPECT_FALSE(o.blinkSeen) << sequence.name;
    }
}

// Made-up blinks: the lids drawn together and covered with skin. dlib's landmark model follows
// such a closing only on some faces (its eye outline keeps much of its height); this one it
// follows, as it follows real closed eyes.
TEST_F(PhotoTableTest, AFaceThatBlinksStillUnlocks) {
    for (const auto& sequence : ownerBlinks(*blinker)) {
        const Outcome o = play(sequence.picture, *blinker);
        report(sequence.name, o);
        EXPECT_TRUE(o.blinkSeen) << sequence.name;
        EXPECT_TRUE(o.unlocksWithBlink) << sequence.name;
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
