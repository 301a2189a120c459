#include "platform/linux/face/V4l2Capture.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "face/Camera.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

using Mode = V4l2CaptureSystem::Mode;
constexpr auto yuyv = V4L2_PIX_FMT_YUYV;
constexpr auto mjpeg = V4L2_PIX_FMT_MJPEG;

TEST(V4l2CaptureTest, ClassifiesDevicesSoThePreferenceHolds) {
    struct Case {
        const char* bus;
        const char* driver;
        const char* removable;
        CaptureDeviceType type;
    };
    const std::vector<Case> cases = {
        {"usb-0000:00:14.0-5", "uvcvideo", "fixed", CaptureDeviceType::builtInWideAngle},
        {"usb-0000:00:14.0-2", "uvcvideo", "removable", CaptureDeviceType::external},
        {"usb-0000:00:14.0-2", "uvcvideo", "unknown", CaptureDeviceType::external},
        {"usb-0000:00:14.0-2", "uvcvideo", "", CaptureDeviceType::external},
        {"platform:fe801000.csi", "unicam", "", CaptureDeviceType::builtInWideAngle},
        {"PCI:0000:00:05.0", "ipu6", "", CaptureDeviceType::builtInWideAngle},
        {"platform:v4l2loopback-000", "v4l2 loopback", "", CaptureDeviceType::continuity},
        {"", "", "", CaptureDeviceType::continuity},
    };
    for (const auto& c : cases)
        EXPECT_EQ(V4l2CaptureSystem::classify(c.bus, c.driver, c.removable), c.type)
            << c.bus << " " << c.removable;
}

TEST(V4l2CaptureTest, ChoosesHdElseTheNearestHighSize) {
    struct Case {
        const char* what;
        std::vector<Mode> modes;
        bool want720p;
        Mode expected;
    };
    const std::vector<Case> cases = {
        {"720p in both formats at full rate: YUYV needs no decoding",
         {{mjpeg, 1280, 720, 30}, {yuyv, 1280, 720, 30}, {yuyv, 640, 480, 30}},
         true,
         {yuyv, 1280, 720, 30}},
        {"slow YUYV at 720p: MJPEG",
         {{yuyv, 1280, 720, 10}, {mjpeg, 1280, 720, 30}, {yuyv, 1920, 1080, 5}},
         true,
         {mjpeg, 1280, 720, 30}},
        {"rates above 30 are worth no more",
         {{mjpeg, 1280, 720, 60}, {yuyv, 1280, 720, 30}},
         true,
         {yuyv, 1280, 720, 30}},
        {"no 720p: the nearest size",
         {{yuyv, 640, 480, 30},
          {mjpeg, 1920, 1080, 30},
          {mjpeg, 1024, 768, 30},
          {yuyv, 320, 240, 30}},
         true,
         {mjpeg, 1024, 768, 30}},
        {"only small sizes: the largest",
         {{yuyv, 320, 240, 30}, {yuyv, 160, 120, 30}},
         true,
         {yuyv, 320, 240, 30}},
        {"near sizes beat small ones even when farther",
         {{yuyv, 640, 360, 30}, {mjpeg, 2560, 1440, 30}},
         true,
         {mjpeg, 2560, 1440, 30}},
        {"the high preset takes the nearest size, even with 720p offered",
         {{yuyv, 1280, 720, 10}, {mjpeg, 1280, 720, 30}, {mjpeg, 1920, 1080, 30}},
         false,
         {mjpeg, 1280, 720, 30}},
    };
    for (const auto& c : cases) {
        const auto chosen = V4l2CaptureSystem::chooseMode(c.modes, c.want720p);
        ASSERT_TRUE(chosen) << c.what;
        EXPECT_EQ(chosen->fourcc, c.expected.fourcc) << c.what;
        EXPECT_EQ(chosen->width, c.expected.width) << c.what;
        EXPECT_EQ(chosen->height, c.expected.height) << c.what;
    }
    EXPECT_FALSE(V4l2CaptureSystem::chooseMode({}, true));
}

class V4l2DevicesTest : public ::testing::Test {
  protected:
    test::TempDir dev, sys;
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    V4l2CaptureSystem capture{dispatcher, log, dev.path(), sys.path()};
};

TEST_F(V4l2DevicesTest, NoCameraMeansNothingToRefuseAndNothingToUse) {
    dispatcher.runUntilIdle();  // the first discovery
    EXPECT_TRUE(capture.devices().empty());
    EXPECT_EQ(capture.authorizationStatus(), CameraAuthorization::authorized);
    std::optional<bool> answer;
    capture.requestAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, true);

    // The camera reports it as it would on a machine without one.
    Camera camera(dispatcher, log, capture);
    camera.start();
    dispatcher.runUntilIdle();
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"cámara: no se encontró ninguna",
                                        "cámara: encendida = false, configurada = false"}));
}

TEST_F(V4l2DevicesTest, NodesThatAreNotCamerasAreLeftOut) {
    // A described node whose device file is missing, and one that is a plain file.
    test::writeFile(sys / "video0/name", "Integrated Camera\n");
    test::writeFile(sys / "video1/name", "Other\n");
    test::writeFile(dev / "video1", "not a device");
    test::writeFile(sys / "media0/name", "not video\n");
    EXPECT_TRUE(capture.devices().empty());
}

TEST_F(V4l2DevicesTest, OpeningExplainsWhyItFailed) {
    test::writeFile(dev / "video3", "not a device");
    struct Case {
        std::string node;
        std::string description;
    };
    const std::vector<Case> cases = {
        {(dev / "video9").string(), "la cámara ya no está conectada"},
        {(dev / "video3").string(), "no es una cámara que dé vídeo"},
    };
    for (const auto& c : cases) {
        const auto result = capture.openInput({c.node, CaptureDeviceType::external, "Cámara"});
        EXPECT_EQ(result.input, nullptr) << c.node;
        EXPECT_EQ(result.errorDescription, c.description) << c.node;
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
