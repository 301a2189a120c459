/*
 * Runs the real dlib engine on still photos and checks that its boxes, head pose, landmarks and
 * prints agree with what the pictures show. Detection gives normalised boxes, and one of them goes
 * back with the same frame to be described in pixels, with or without a print. Most tests share
 * one engine, which remembers between frames where a face was, so the stream tests give their
 * frames rising timestamps. Where models must be missing or an independent answer is needed, a
 * test builds its own engine.
 */
#include "platform/linux/face/DlibFaceEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "store/FaceStore.h"
#include "store/MatchProfile.h"

namespace ojovela::linux_platform {
namespace {

using fixture::photo;
using fixture::sharedEngine;

// Needs a non-empty list, since the result of max_element is dereferenced at once. The reference
// points into the argument, so a caller that passes a temporary must copy the box within the same
// expression.
const FaceObservation& widest(const std::vector<FaceObservation>& faces) {
    return *std::max_element(faces.begin(), faces.end(), [](auto& a, auto& b) {
        return a.boundingBox.width < b.boundingBox.width;
    });
}

TEST(DlibFaceEngineTest, ARealPhotoGivesTheFaceItsLandmarksPoseAndPrint) {
    auto& engine = sharedEngine();
    ASSERT_TRUE(engine.hasLandmarks());
    ASSERT_TRUE(engine.hasRecognition()) << "build target ojovela_face_model";
    const Frame frame = photo("sample2.jpg");  // one face, upper right, looking down

    const auto faces = engine.detectFaces(frame);
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->size(), 1u);
    const auto& face = faces->front();
    // Normalised, origin lower left: the face is in the upper right quarter.
    EXPECT_NEAR(face.boundingBox.x, 0.745, 0.02);
    EXPECT_NEAR(face.boundingBox.y, 0.76, 0.02);
    EXPECT_NEAR(face.boundingBox.width, 0.114, 0.02);
    // The box is square in pixels, not in normalised units: a width of 0.114 is about 146 pixels,
    // which is 0.203 of the 720 rows.
    EXPECT_NEAR(face.boundingBox.height, face.boundingBox.width * 1280 / 720, 0.01);
    ASSERT_TRUE(face.yaw && face.pitch);
    EXPECT_LT(*face.pitch, -0.3) << "she looks down";

    const auto details = engine.describeFace(frame, face, true);
    ASSERT_TRUE(details && details->landmarks);
    const auto& landmarks = *details->landmarks;
    // The counts follow the 68-point landmark layout: six points for each eye, nine for bridge and
    // base of the nose, twelve for the outer lip line.
    EXPECT_EQ(landmarks.leftEye->size(), 6u);
    EXPECT_EQ(landmarks.rightEye->size(), 6u);
    EXPECT_EQ(landmarks.nose->size(), 9u);
    EXPECT_EQ(landmarks.outerLips->size(), 12u);
    // Pixels with the origin lower left: the eyes lie above the nose, the nose above the lips,
    // all inside the box; "left" is the eye on the picture's left.
    const auto eyes = fixture::centroid(*landmarks.leftEye),
               right = fixture::centroid(*landmarks.rightEye);
    const auto nose = fixture::centroid(*landmarks.nose),
               lips = fixture::centroid(*landmarks.outerLips);
    EXPECT_LT(eyes.x, right.x);
    EXPECT_GT(eyes.y, nose.y);
    EXPECT_GT(nose.y, lips.y);
    // Dividing by the frame size brings pixels back to the box's units; half a box of tolerance on
    // either side means the nose lies within the box.
    EXPECT_NEAR(nose.x / 1280, face.boundingBox.midX(), face.boundingBox.width / 2);
    EXPECT_NEAR(nose.y / 720, face.boundingBox.midY(), face.boundingBox.height / 2);

    ASSERT_TRUE(details->print);
    EXPECT_EQ(details->print->size(), 128u);
    for (float v : *details->print) EXPECT_TRUE(std::isfinite(v));

    const auto withoutPrint = engine.describeFace(frame, face, false);
    ASSERT_TRUE(withoutPrint && withoutPrint->landmarks);
    EXPECT_FALSE(withoutPrint->print);
    // Leaving out the print must not change the landmarks, so they are compared exactly, without a
    // tolerance.
    EXPECT_EQ(withoutPrint->landmarks->nose, landmarks.nose);
}

TEST(DlibFaceEngineTest, TurnAndYawArePositiveWhenTheNoseMovesRight) {
    auto& engine = sharedEngine();
    // Both women in this photo turn so that their noses point to the picture's left.
    const Frame frame = photo("sample4.jpg");
    const Frame mirror = fixture::mirrored(frame);
    for (const Frame* f : {&frame, &mirror}) {
        const bool isMirror = f == &mirror;
        const auto faces = engine.detectFaces(*f);
        ASSERT_TRUE(faces && !faces->empty());
        const auto& face = widest(*faces);
        const auto details = engine.describeFace(*f, face, false);
        ASSERT_TRUE(details && details->landmarks);
        const double turn = fixture::turnOf(*details->landmarks);
        // The sign folds both pictures into one check: a turn of -0.2 as taken and one of 0.2 in
        // the mirror both become 0.2 and pass the same limit.
        const double sign = isMirror ? 1 : -1;
        EXPECT_GT(turn * sign, 0.15) << (isMirror ? "mirrored" : "as taken");
        ASSERT_TRUE(face.yaw);
        EXPECT_GT(*face.yaw * sign, 0.3) << (isMirror ? "mirrored" : "as taken");
    }
    // The mirror image puts the box on the other side.
    const auto a = widest(*engine.detectFaces(frame)).boundingBox;
    const auto b = widest(*engine.detectFaces(mirror)).boundingBox;
    // Mirroring turns the right edge into the left one: a box at 0.6 with width 0.1 ends at 0.7
    // and so starts at 0.3 in the mirror.
    EXPECT_NEAR(b.x, 1 - a.x - a.width, 0.02);
    EXPECT_NEAR(b.y, a.y, 0.02);
}

TEST(DlibFaceEngineTest, TwoPicturesOfOnePersonAreNearerThanTwoPeople) {
    auto& engine = sharedEngine();
    const auto profile = MatchProfile::resnet128();
    // Three women side by side; the second picture is moved and brighter.
    const Frame first = photo("sample3.jpg");
    const Frame second = fixture::shifted(first, 9, -6, 1.15);

    auto printsOf = [&](const Frame& frame) {
        auto faces = *engine.detectFaces(frame);
        // Sorted from left to right, so that index i means the same woman in both pictures
        // whatever order the detector reports; a shift of 9 pixels does not change who stands left
        // of whom.
        std::sort(faces.begin(), faces.end(),
                  [](auto& a, auto& b) { return a.boundingBox.x < b.boundingBox.x; });
        std::vector<FacePrint> prints;
        for (const auto& face : faces)
            prints.push_back(*engine.describeFace(frame, face, true)->print);
        return prints;
    };
    const auto a = printsOf(first), b = printsOf(second);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // All nine pairs are compared: the three with equal indices must stay under the floor, the six
    // others must reach the cap.
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            const float d = FaceStore::printDistance(a[i], b[j]);
            if (i == j)
                EXPECT_LT(d, profile.thresholdFloor) << "the same woman " << i;
            else
                EXPECT_GE(d, profile.thresholdCap) << "women " << i << " and " << j;
        }
    }
}

// A camera stream: after a full search, the next frames are searched near the face. The face
// is followed as it drifts; one that leaves the searched part, or vanishes, is searched for
// over the whole frame at once.
TEST(DlibFaceEngineTest, AStreamFollowsItsFaceAndFindsItAnywhereOnceLost) {
    auto& engine = sharedEngine();
    Frame first = photo("sample2.jpg");  // one face, upper right
    first.timestamp = Date(5000);
    const auto start = engine.detectFaces(first);
    ASSERT_TRUE(start && start->size() == 1u);
    const Rect box = start->front().boundingBox;

    Frame grey = first;
    // Copying a frame shares its pixels, so the grey picture gets a buffer of its own; filling the
    // shared one would wipe out the face in the first frame too.
    grey.bytes = std::make_shared<std::vector<std::uint8_t>>(first.bytes->size(), 128);
    // The order matters, as each case starts from what the engine remembers of the one before. The
    // shifts are measured from the first frame, so going from 12 pixels left to 20 right is a move
    // of 32 pixels between neighbouring frames.
    const struct {
        const char* what;
        Frame frame;
        std::optional<double> x;  // the box's left edge, none for no face
    } cases[] = {
        {"drifts left", fixture::shifted(first, -12, 0, 1), box.x - 12.0 / 1280},
        {"drifts right", fixture::shifted(first, 20, 4, 1.1), box.x + 20.0 / 1280},
        {"jumps to the other side", fixture::mirrored(first), 1 - box.x - box.width},
        {"comes back", first, box.x},
        {"vanishes", grey, std::nullopt},
        {"reappears", first, box.x},
    };
    double at = 5000;
    for (const auto& c : cases) {
        Frame frame = c.frame;
        frame.timestamp = Date(at += 1.0 / 15);
        const auto faces = engine.detectFaces(frame);
        ASSERT_TRUE(faces) << c.what;
        // An empty list is the answer for a frame that was searched without success; a missing
        // result, ruled out above, would mean that the search itself failed.
        if (!c.x) {
            EXPECT_TRUE(faces->empty()) << c.what;
            continue;
        }
        ASSERT_EQ(faces->size(), 1u) << c.what;
        EXPECT_NEAR(faces->front().boundingBox.x, *c.x, 0.01) << c.what;
        EXPECT_NEAR(faces->front().boundingBox.width, box.width, 0.015) << c.what;
    }
}

// Near the camera the face is searched on a shrunk copy of the part around it: it must be
// found where a search of the whole frame finds it, as wide within one level of the detector's
// pyramid (a full search itself flips between two levels when the face's size lies between).
TEST(DlibFaceEngineTest, AFollowedFaceIsFoundWhereAFullSearchFindsItAtEveryDistance) {
    auto& tracking = sharedEngine();
    // Declared before the engine, which writes to it when models load at first use, so the log has
    // to outlive it.
    sim::RecordingLog log;
    DlibFaceEngine searching(fixture::testModels(), log, DlibFaceEngine::defaultShrink, 1);
    const Frame original = photo("sample2.jpg");
    const auto start = searching.detectFaces(original);
    ASSERT_TRUE(start && start->size() == 1u);
    const Rect box = start->front().boundingBox;
    // Boxes count y from the bottom while zooming counts rows from the top, hence the flip: a
    // centre at 0.86 is row 101 of 720.
    const double cx = box.midX() * original.width, cy = (1 - box.midY()) * original.height;

    // One clock runs through all sixteen frames, so each change of size also reaches the shared
    // engine as the next picture of the same stream.
    double at = 7000;
    // The face is about 146 pixels wide at first and close to 500 at the last factor.
    for (const double factor : {1.0, 1.8, 2.6, 3.4}) {
        SCOPED_TRACE("enlarged " + std::to_string(factor) + " times");
        const Frame near = fixture::zoomed(original, cx, cy, factor);
        for (int step = 0; step < 4; ++step) {
            Frame frame = fixture::shifted(near, 8 * step, -4 * step, 1);
            frame.timestamp = Date(at += 1.0 / 15);
            const auto followed = tracking.detectFaces(frame);
            const auto searched = searching.detectFaces(frame);
            ASSERT_TRUE(followed && searched);
            ASSERT_EQ(searched->size(), 1u) << "step " << step;
            ASSERT_EQ(followed->size(), 1u) << "step " << step;
            const Rect a = followed->front().boundingBox, b = searched->front().boundingBox;
            EXPECT_NEAR(a.midX(), b.midX(), 0.02) << "step " << step;
            EXPECT_NEAR(a.midY(), b.midY(), 0.02) << "step " << step;
            // Neighbouring levels of dlib's face pyramid differ by 6 to 5, so a box one level off
            // gives a ratio of 1.2 or 0.83; both lie within 0.21 of 1.
            EXPECT_NEAR(a.width / b.width, 1, 0.21) << "step " << step;
        }
    }
}

TEST(DlibFaceEngineTest, FramesWithoutFaces) {
    auto& engine = sharedEngine();
    Frame grey;
    grey.width = 640;
    grey.height = 360;
    grey.stride = 640 * 4;
    grey.bytes = std::make_shared<std::vector<std::uint8_t>>(grey.stride * grey.height, 128);
    const auto faces = engine.detectFaces(grey);
    ASSERT_TRUE(faces);
    EXPECT_TRUE(faces->empty());

    // A frame without pixels gives no result at all, unlike the grey picture above, whose result
    // is an empty list.
    EXPECT_FALSE(engine.detectFaces(Frame{}));
    EXPECT_FALSE(engine.describeFace(Frame{}, FaceObservation{}, true));
}

TEST(DlibFaceEngineTest, MissingModelsLeaveTheRestWorking) {
    sim::RecordingLog log;
    DlibFaceEngine noPrints({fixture::testModels().landmarks, "/nonexistent/net.dat"}, log);
    EXPECT_TRUE(log.lines().empty()) << "the models load at the first use";
    // The question itself triggers loading, which is why the log line appears only after it.
    // Taking the lines empties the log, so the later check for an empty log catches a repeated
    // message.
    EXPECT_FALSE(noPrints.hasRecognition());
    EXPECT_THAT(log.take(),
                ::testing::ElementsAre("análisis: sin modelo de huellas (no existe "
                                       "/nonexistent/net.dat); las muestras irán sin huella"));
    const Frame frame = photo("sample2.jpg");
    const auto faces = noPrints.detectFaces(frame);
    ASSERT_TRUE(faces && faces->size() == 1);
    const auto details = noPrints.describeFace(frame, faces->front(), true);
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->landmarks);
    EXPECT_FALSE(details->print);
    EXPECT_TRUE(log.lines().empty()) << "said once";

    DlibFaceEngine nothing({"/nonexistent/landmarks.dat", "/nonexistent/net.dat"}, log);
    nothing.prepare();
    const auto found = nothing.detectFaces(frame);
    EXPECT_THAT(log.take(),
                ::testing::ElementsAre("análisis: no se pudo cargar el modelo de puntos "
                                       "/nonexistent/landmarks.dat; no se describirá ninguna cara",
                                       "análisis: sin modelo de huellas (no existe "
                                       "/nonexistent/net.dat); las muestras irán sin huella"));
    ASSERT_TRUE(found && found->size() == 1) << "detection needs no model file";
    // Without the landmark model the box is still found but carries no yaw, and describing the
    // face still returns a result, only with nothing in it for landmarks.
    EXPECT_FALSE(found->front().yaw);
    const auto bare = nothing.describeFace(frame, found->front(), true);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->landmarks);
}

}  // namespace
}  // namespace ojovela::linux_platform
