/*
 * Checks the file camera short of real playback: when a source shows up as a device, what the log
 * says if it cannot be opened, how the command-line flags are taken, and which pictures the
 * decoder accepts. No delivered frames are examined here, and camera work is driven by each test
 * through a virtual dispatcher. Messages are compared whole, so a change of wording in the code
 * under test has to be made here too.
 */
#include "platform/linux/face/FileCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>

#include "face/Camera.h"
#include "platform/linux/face/ImageFrames.h"
#include "platform/linux/face/V4l2Capture.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

class FileCaptureTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
};

// The same object is asked before and after the folder is created, so the source must be looked up
// on each call to devices() and not once in the constructor. Authorization does not depend on the
// source being there.
TEST_F(FileCaptureTest, OneBuiltInDeviceWhileTheSourceExists) {
    FileCaptureSystem missing(dispatcher, log, dir / "demo");
    EXPECT_TRUE(missing.devices().empty());
    EXPECT_EQ(missing.authorizationStatus(), CameraAuthorization::authorized);

    std::filesystem::create_directories(dir / "demo");
    const auto devices = missing.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].type, CaptureDeviceType::builtInWideAngle);
    EXPECT_EQ(devices[0].localizedName, "Archivo demo");
}

// Covers the three kinds of source: a folder without pictures, a picture that does not decode and
// a video that does not open. Each one exists on disk, so the camera finds a device and fails only
// on opening it.
TEST_F(FileCaptureTest, ACameraOnAnUnusableSourceSaysWhy) {
    std::filesystem::create_directories(dir / "empty");
    test::writeFile(dir / "empty/notes.txt", "no pictures here");
    test::writeFile(dir / "broken.png", "not a png");
    test::writeFile(dir / "clip.avi", "not a video");
    struct Case {
        std::filesystem::path source;
        std::string line;
    };
    const std::vector<Case> cases = {
        {dir / "empty", "cámara: no se pudo abrir Archivo empty: no hay imágenes legibles en " +
                            (dir / "empty").string()},
        {dir / "broken.png",
         "cámara: no se pudo abrir Archivo broken.png: no se pudo leer la imagen " +
             (dir / "broken.png").string()},
        {dir / "clip.avi", "cámara: no se pudo abrir Archivo clip.avi: no se pudo abrir el vídeo " +
                               (dir / "clip.avi").string()},
    };
    for (const auto& c : cases) {
        FileCaptureSystem capture(dispatcher, log, c.source);
        Camera camera(dispatcher, log, capture);
        camera.start();
        dispatcher.runUntilIdle();
        // The comparison covers the whole log, so take() must also empty it, or the lines of one
        // case would show up in the next.
        EXPECT_EQ(log.take(), (std::vector<std::string>{
                                  c.line, "cámara: encendida = false, configurada = false"}));
    }
}

// makeCaptureSystem is given no source, so playing a file has to be asked for by building a
// FileCaptureSystem directly.
TEST_F(FileCaptureTest, TheApplicationsCameraLayerIsAlwaysTheDevices) {
    EXPECT_NE(dynamic_cast<V4l2CaptureSystem*>(makeCaptureSystem(dispatcher, log).get()), nullptr);
}

// The flags may stand anywhere and in either order; they are removed and the other arguments keep
// their order. A refused flag is removed as well, and a refused rate leaves the default of 15. The
// lower bound is exclusive: 0 is refused, and so is a number with trailing text such as 5fps.
TEST(CameraFileFlagsTest, OnlyAToolsCommandLineAsksForTheFilePlayer) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::filesystem::path> source;
        double rate;
        std::string error;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {{"--frames=3"}, std::nullopt, 15, "", {"--frames=3"}},
        {{"a", "--camera-file=/tmp/demo", "b"}, "/tmp/demo", 15, "", {"a", "b"}},
        {{"--camera-file-rate=7.5", "--camera-file=v.avi"}, "v.avi", 7.5, "", {}},
        {{"--camera-file="}, "", 15, "--camera-file necesita una ruta", {}},
        {{"--camera-file=x", "--camera-file-rate=0"},
         "x",
         15,
         "--camera-file-rate necesita un número de fotogramas por segundo entre 0 y 240",
         {}},
        {{"--camera-file=x", "--camera-file-rate=5fps"},
         "x",
         15,
         "--camera-file-rate necesita un número de fotogramas por segundo entre 0 y 240",
         {}},
        {{"--camera-file-rate=5"},
         std::nullopt,
         5,
         "--camera-file-rate necesita --camera-file",
         {}},
        // Spelled otherwise, it is not the flag and stays for the program to refuse.
        {{"--camera-file", "/tmp/demo"}, std::nullopt, 15, "", {"--camera-file", "/tmp/demo"}},
    };
    for (const auto& c : cases) {
        // A copy, because takeCameraFileFlags edits the list it is given.
        auto arguments = c.arguments;
        const auto flags = takeCameraFileFlags(arguments);
        const std::string name = c.arguments.front();
        EXPECT_EQ(flags.source, c.source) << name;
        EXPECT_EQ(flags.framesPerSecond, c.rate) << name;
        EXPECT_EQ(flags.error, c.error) << name;
        EXPECT_EQ(arguments, c.rest) << name;
    }
}

// A picture file may claim far more pixels than a camera ever gives; it is refused before
// the decoder allocates them. Just above the limit, the picture itself is valid.
TEST(ImageFramesTest, PicturesAboveThePixelLimitAreRefusedAndOthersDecode) {
    std::vector<std::uint8_t> png;
    const cv::Mat small(3, 5, CV_8UC3, cv::Scalar(10, 20, 30));
    ASSERT_TRUE(cv::imencode(".png", small, png));
    std::string error;
    const auto frame = decodeImageFrame(png, error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(frame->width, 5);
    // Row 2 and column 4 are the last pixel of the 5 × 3 picture. At four bytes a pixel it starts
    // at byte 16, so byte 18 is red (30) and byte 19 the alpha that decoding adds. PNG is
    // lossless, so the values can be compared exactly.
    EXPECT_EQ(frame->row(2)[4 * 4 + 2], 30);
    EXPECT_EQ(frame->row(2)[4 * 4 + 3], 255);

    const int width = 10'000;
    // The division rounds down, so one more row is the smallest height that passes the limit at
    // this width, by 10,000 pixels at most.
    const int height = static_cast<int>(maxImagePixels / width) + 1;
    const cv::Mat large(height, width, CV_8UC1, cv::Scalar(0));
    ASSERT_TRUE(cv::imencode(".png", large, png, {cv::IMWRITE_PNG_COMPRESSION, 1}));
    EXPECT_FALSE(decodeImageFrame(png, error));

    // A small JPEG whose header claims 1800 × 33790: the general decoder would have decoded
    // it to 60 million pixels after libjpeg-turbo's own path had refused it (a fuzzer found it).
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", small, jpeg));
    const std::uint8_t frameHeader[] = {0xFF, 0xC0};
    // The marker FF C0 opens the baseline frame header. Two bytes of length and one of precision
    // follow it, which puts the height at offsets 5 and 6 and the width at 7 and 8.
    const auto sof =
        std::search(jpeg.begin(), jpeg.end(), std::begin(frameHeader), std::end(frameHeader));
    ASSERT_NE(sof, jpeg.end());
    const auto at = static_cast<std::size_t>(sof - jpeg.begin());
    // JPEG stores both sizes with the high byte first: 33790 becomes 131 and 254, as 131 × 256 +
    // 254 = 33790, and 1800 becomes 7 and 8.
    jpeg[at + 5] = 33790 >> 8, jpeg[at + 6] = 33790 & 0xFF;  // height
    jpeg[at + 7] = 1800 >> 8, jpeg[at + 8] = 1800 & 0xFF;    // width
    EXPECT_FALSE(decodeImageFrame(jpeg, error));
}

}  // namespace
}  // namespace ojovela::linux_platform
