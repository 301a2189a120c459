/*
 * Checks how the media module is located, loaded and used. The path tests only compare computed
 * paths, while the others load the built module, send a picture through it and read the error text
 * left by a failed load.
 */
#include "platform/linux/media/MediaCodecs.h"
#include "platform/linux/media/Modules.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

namespace ojovela::linux_platform {
namespace {

// A program inside the build folder uses that folder's lib, however deep it lies:
// build/src/app/ojovela gives build/lib. Any other program goes from its own folder to the lib
// beside it: /opt/o/bin gives /opt/o/lib. The last case begins with the build folder's path but
// leaves it through "..", so it counts as outside, and the ".." stays in the result.
TEST(MediaCodecsTest, TheModuleIsFoundFromTheProgramsOwnPlace) {
    struct Case {
        const char* executable;
        const char* buildDir;
        const char* module;
    };
    const Case cases[] = {
        {"/usr/bin/ojovela", "/home/ana/ojovela/build",
         "/usr/lib/ojovela/modules/libojovela_media.so"},
        {"/opt/o/bin/ojovela-ctl", "", "/opt/o/lib/ojovela/modules/libojovela_media.so"},
        {"/home/ana/ojovela/build/src/app/ojovela", "/home/ana/ojovela/build",
         "/home/ana/ojovela/build/lib/ojovela/modules/libojovela_media.so"},
        // A sibling folder whose name only starts like the build folder is not inside it.
        {"/home/ana/ojovela/build2/bin/ojovela", "/home/ana/ojovela/build",
         "/home/ana/ojovela/build2/lib/ojovela/modules/libojovela_media.so"},
        {"/home/ana/ojovela/build/../evil/bin/ojovela", "/home/ana/ojovela/build",
         "/home/ana/ojovela/build/../evil/lib/ojovela/modules/libojovela_media.so"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mediaModulePath(c.executable, c.buildDir), std::filesystem::path(c.module))
            << c.executable;
    }
}

TEST(MediaCodecsTest, TheLoadedModuleEncodesDecodesAndRefusesWhatIsNoVideo) {
    std::string error;
    auto* codecs = mediaCodecs(&error);
    ASSERT_NE(codecs, nullptr) << error;
    // The error pointer is optional, and a second call returns the same object.
    EXPECT_EQ(mediaCodecs(), codecs) << "loaded once";

    cv::Mat image(4, 6, CV_8UC3, cv::Scalar(10, 200, 30));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(codecs->encode(".png", image, png, {}));
    // Wraps the bytes of png without copying them, so png must stay alive and unchanged while this
    // matrix is in use.
    const cv::Mat encoded(1, static_cast<int>(png.size()), CV_8UC1, png.data());
    const cv::Mat decoded = codecs->decode(encoded, cv::IMREAD_COLOR);
    // Must hold before the norm is taken, since cv::norm throws on matrices of different sizes.
    // PNG is lossless, so the largest difference is exactly 0.
    ASSERT_EQ(decoded.size(), image.size());
    EXPECT_EQ(cv::norm(decoded, image, cv::NORM_INF), 0.0);

    // Three bytes that form no picture give an empty matrix, not an exception.
    EXPECT_TRUE(codecs->decode(cv::Mat(1, 3, CV_8UC1, cv::Scalar(7)), cv::IMREAD_COLOR).empty());
    EXPECT_EQ(codecs->openVideo("/nonexistent/ojovela.avi"), nullptr);
}

TEST(MediaCodecsTest, AModuleThatCannotBeOpenedSaysWhy) {
    const std::filesystem::path modules = OJOVELA_TEST_MODULES;
    struct Case {
        std::filesystem::path path;
        const char* entry;
        // Compared as a prefix, since the reason that follows the path varies with the system's
        // loader.
        std::string error;  // its start
    };
    const Case cases[] = {
        {"/nonexistent/libojovela_engine.so", "ojovela_engine_module",
         "no se pudo cargar /nonexistent/libojovela_engine.so: "},
        {modules / "libojovela_media.so", "ojovela_engine_module",
         (modules / "libojovela_media.so").string() + " no tiene la entrada ojovela_engine_module"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(openModuleEntryAt(c.path, c.entry, error), nullptr) << c.path;
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
    // The same file opens with its real entry name, so the second case above failed because of the
    // name and not the file.
    std::string error;
    EXPECT_NE(openModuleEntryAt(modules / "libojovela_media.so", "ojovela_media_pictures", error),
              nullptr)
        << error;
}

}  // namespace
}  // namespace ojovela::linux_platform
