#include "tools/face/HeadTurnSequence.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "EngineFixture.h"
#include "face/FaceAnalyzer.h"
#include "store/FaceStore.h"

namespace ojovela::linux_platform {
namespace {

using fixture::sharedEngine;

struct Seen {
    Rect box;
    FaceAnalyzer::Measures measures;
    FacePrint print;
};

// What enrollment's analysis sees of a rendered scene, played by the file camera at 720p.
std::optional<Seen> see(const Frame& scene) {
    const Frame frame = coverFrame(scene, 1280, 720);
    auto& engine = sharedEngine();
    const auto faces = engine.detectFaces(frame);
    if (!faces || faces->empty()) return std::nullopt;
    const auto& face = *std::max_element(faces->begin(), faces->end(), [](auto& a, auto& b) {
        return a.boundingBox.width < b.boundingBox.width;
    });
    const auto details = engine.describeFace(frame, face, true);
    if (!details || !details->landmarks || !details->print) return std::nullopt;
    const auto& m = *details->landmarks;
    return Seen{face.boundingBox,
                FaceAnalyzer::measure(*m.leftEye, *m.rightEye, *m.nose, *m.outerLips),
                *details->print};
}

const Frame& sample6() {
    static const Frame frame = [] {
        std::string error;
        auto photo = readImageFrame(std::string(OJOVELA_TEST_FACE_PHOTOS) + "/sample6.jpg", error);
        EXPECT_TRUE(photo) << error;
        return photo ? *photo : Frame{};
    }();
    return frame;
}

const HeadTurnRenderer& renderer() {
    static const auto made = [] {
        std::string error;
        // The third woman from the left, who looks nearly straight at the camera.
        auto r = HeadTurnRenderer::fromPhoto(sharedEngine(), sample6(), 2, error);
        EXPECT_TRUE(r) << error;
        EXPECT_TRUE(r && r->straighten(sharedEngine()));
        return r;
    }();
    return *made;
}

TEST(HeadTurnSequenceTest, TheRenderedHeadTurnsAsTheAnalyzerMeasuresIt) {
    ASSERT_TRUE(sharedEngine().hasRecognition()) << "build target ojovela_face_model";
    const auto straight = see(renderer().render(0, 0));
    ASSERT_TRUE(straight);
    EXPECT_LT(std::abs(straight->measures.turn), 0.08) << "counts as looking straight";

    // Yaw moves the nose right (turn up), pitch moves it up (tilt down); each stays in the
    // enrollment's frame and stays nearer to her straight print than another person is.
    // The enrollment's head direction is (−turn, −tilt × 2.2) from the resting pose; on the
    // axes it must pass the ring's 0.12, on the diagonals at least point the right way.
    struct Case {
        double yaw, pitch;
        int turnSign, tiltSign;
        double reach;
    };
    const Case cases[] = {{30, 0, 1, 0, 0.12},   {-30, 0, -1, 0, 0.12},  {0, 20, 0, -1, 0.12},
                          {0, -20, 0, 1, 0.12},  {25, 15, 1, -1, 0.02},  {-25, -15, -1, 1, 0.02},
                          {25, -15, 1, 1, 0.02}, {-25, 15, -1, -1, 0.02}};
    // The woman next to her, for what another person's distance looks like.
    std::string error;
    const auto neighbour = HeadTurnRenderer::fromPhoto(sharedEngine(), sample6(), 1, error);
    ASSERT_TRUE(neighbour) << error;
    const auto other = see(neighbour->scene());
    ASSERT_TRUE(other);
    const float otherDistance = FaceStore::printDistance(other->print, straight->print);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << ", pitch " << c.pitch);
        const auto seen = see(renderer().render(c.yaw, c.pitch));
        ASSERT_TRUE(seen);
        const double turn = seen->measures.turn - straight->measures.turn;
        const double tilt = seen->measures.tilt - straight->measures.tilt;
        if (c.turnSign != 0) {
            EXPECT_GT(turn * c.turnSign, c.reach);
        }
        if (c.tiltSign != 0) {
            EXPECT_GT(tilt * c.tiltSign * 2.2, c.reach);
        }
        EXPECT_LT(std::abs(seen->box.midX() - 0.5), 0.22);
        EXPECT_LT(std::abs(seen->box.midY() - 0.5), 0.25);
        EXPECT_GT(seen->box.width, 0.14);
        EXPECT_LT(FaceStore::printDistance(seen->print, straight->print), otherDistance);
    }
}

TEST(HeadTurnSequenceTest, ACirclePlanHoldsStillThenGoesRoundEveryDirection) {
    const auto plan = circlePlan(4, 36, 2, 30, 12);
    ASSERT_FALSE(plan.empty());
    int still = 0;
    std::array<bool, 12> sectors{};
    for (const auto& d : plan) {
        if (d.yaw == 0 && d.pitch == 0) ++still;
        const double angle =
            std::fmod(std::atan2(d.yaw / 30, d.pitch / 12) * 180 / std::numbers::pi + 360, 360);
        if (std::hypot(d.yaw / 30, d.pitch / 12) > 0.9)
            sectors[static_cast<int>(angle / 30) % 12] = true;
        EXPECT_LE(std::abs(d.yaw), 30 + 1e-9);
        EXPECT_LE(std::abs(d.pitch), 12 + 1e-9);
    }
    EXPECT_GE(still, 8) << "each circle starts looking straight";
    for (int s = 0; s < 12; ++s) EXPECT_TRUE(sectors[s]) << "sector " << s;
    // No jump between neighbouring frames larger than a tenth of the circle.
    for (std::size_t i = 1; i < plan.size(); ++i) {
        EXPECT_LT(std::hypot((plan[i].yaw - plan[i - 1].yaw) / 30,
                             (plan[i].pitch - plan[i - 1].pitch) / 12),
                  2 * std::numbers::pi / 10 + 1e-9)
            << i;
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
