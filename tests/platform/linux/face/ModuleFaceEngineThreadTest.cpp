/*
 * Checks the face engine that loads its implementation from a module at run time. One test gives
 * it an opener that fails and follows the calls a scan makes, another compares the built module's
 * readings with those of the engine linked into the test, and the last takes a file-backed capture
 * system from the module. The log is part of each result: one line when loading fails, none about
 * the engine when it works.
 */
#include "platform/linux/face/ModuleFaceEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "EngineFixture.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela::linux_platform {
namespace {

Frame greyFrame(int width, int height) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    // Four bytes per pixel and no row padding: 64×48 gives a stride of 256 and 12288 bytes in all.
    frame.stride = static_cast<std::size_t>(width) * 4;
    frame.bytes = std::make_shared<std::vector<std::uint8_t>>(frame.stride * height, 128);
    return frame;
}

TEST(ModuleFaceEngineThreadTest, WithoutItsModuleTheEngineSeesNoFaceAndSaysWhyOnce) {
    sim::RecordingLog log;
    std::atomic<int> opens{0};
    {
        // The opener signals failure with a null module and a text in error; that text reappears
        // in parentheses in the log line expected below.
        ModuleFaceEngine engine(fixture::testModels(), log, [&](std::string& error) {
            ++opens;
            error = "no existe /x/libojovela_engine.so";
            return static_cast<EngineModule*>(nullptr);
        });
        EXPECT_EQ(opens, 0) << "nothing opens before the first use";
        EXPECT_STREQ(engine.matchProfile().name, MatchProfile::resnet128().name);
        EXPECT_EQ(opens, 0) << "the profile needs no module";

        engine.prepare();
        // A second prepare must not try the module again, and neither may the two calls that
        // follow: opens is still 1 at the end.
        engine.prepare();
        const Frame frame = greyFrame(64, 48);
        const auto faces = engine.detectFaces(frame);
        ASSERT_TRUE(faces) << "no failure either: the scan just sees nobody";
        EXPECT_TRUE(faces->empty());
        // The box is made up, since the scan found no face to pass on. The answer must be a value
        // whose parts are empty, not a failure.
        FaceObservation face;
        face.boundingBox = {0.2, 0.2, 0.5, 0.5};
        const auto details = engine.describeFace(frame, face, true);
        ASSERT_TRUE(details);
        EXPECT_FALSE(details->landmarks);
        EXPECT_FALSE(details->print);
    }
    // Checked after the engine is destroyed, so its destructor may not open or log anything more
    // either.
    EXPECT_EQ(opens, 1);
    EXPECT_THAT(log.lines(),
                ::testing::ElementsAre("motor facial: no se pudo cargar el módulo (no existe "
                                       "/x/libojovela_engine.so); no se verá ninguna cara"));
}

// The module the build puts beside the programs: the same readings as the engine linked in.
TEST(ModuleFaceEngineThreadTest, TheModulesEngineReadsAsTheLinkedOne) {
    sim::RecordingLog log;
    ModuleFaceEngine engine(fixture::testModels(), log);
    engine.prepare();
    auto& linked = fixture::sharedEngine();
    const Frame frame = fixture::photo("sample2.jpg");

    const auto faces = engine.detectFaces(frame);
    const auto expected = linked.detectFaces(frame);
    ASSERT_TRUE(faces && expected);
    ASSERT_EQ(faces->size(), 1u);
    ASSERT_EQ(expected->size(), 1u);
    // Box and yaw must agree exactly, while the print's numbers may differ by 1e-5.
    EXPECT_EQ(faces->front().boundingBox, expected->front().boundingBox);
    EXPECT_EQ(faces->front().yaw, expected->front().yaw);

    const auto details = engine.describeFace(frame, faces->front(), true);
    const auto linkedDetails = linked.describeFace(frame, expected->front(), true);
    ASSERT_TRUE(details && details->landmarks && details->print);
    ASSERT_TRUE(linkedDetails && linkedDetails->print);
    ASSERT_EQ(details->print->size(), linkedDetails->print->size());
    for (std::size_t i = 0; i < details->print->size(); ++i)
        EXPECT_NEAR((*details->print)[i], (*linkedDetails->print)[i], 1e-5) << i;
    // The load failure line starts with these words, so their absence shows that the readings came
    // from a loaded module.
    EXPECT_FALSE(log.contains("motor facial"));
}

TEST(ModuleFaceEngineThreadTest, TheFilePlayerComesFromTheModule) {
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    auto capture = makeFileCaptureSystem(dispatcher, log, OJOVELA_TEST_FACE_PHOTOS, 15);
    const auto devices = capture->devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].localizedName, "Archivo demo");
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace ojovela::linux_platform
