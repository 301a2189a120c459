#include "platform/linux/report/OpenCvReportCodec.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>

#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

struct Sent {
    int width = 0;
    int height = 0;
    cv::Vec3b centre;  // B, G, R
};

// What the service would see of a sent JPEG.
std::optional<Sent> decodeJpeg(const std::vector<std::uint8_t>& jpeg) {
    if (jpeg.size() < 3 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    const cv::Mat image = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    if (image.empty()) return std::nullopt;
    return Sent{image.cols, image.rows, image.at<cv::Vec3b>(image.rows / 2, image.cols / 2)};
}

class OpenCvReportCodecTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    OpenCvReportCodec codec;

    std::string write(const std::string& name, const cv::Mat& image) {
        const auto file = (dir / name).string();
        EXPECT_TRUE(cv::imwrite(file, image));
        return file;
    }
};

TEST_F(OpenCvReportCodecTest, PicturesAreSentAtMost2000PixelsWideOnWhite) {
    struct Case {
        const char* file;
        cv::Mat picture;
        int width, height;
        cv::Vec3b centre;
    };
    const Case cases[] = {
        {"grande.png",
         cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(200, 40, 10)),
         2000,
         1500,
         {200, 40, 10}},
        {"alta.jpg",
         cv::Mat(4001, 1000, CV_8UC3, cv::Scalar(10, 40, 200)),
         499,
         2000,
         {10, 40, 200}},
        {"media.png", cv::Mat(800, 1200, CV_8UC3, cv::Scalar(0, 128, 0)), 1200, 800, {0, 128, 0}},
        {"transparente.png",
         cv::Mat(300, 400, CV_8UC4, cv::Scalar(0, 0, 255, 0)),
         400,
         300,
         {255, 255, 255}},
        {"mitad.png",
         cv::Mat(300, 400, CV_8UC4, cv::Scalar(0, 0, 0, 128)),
         400,
         300,
         {127, 127, 127}},
        {"gris16.png", cv::Mat(50, 60, CV_16UC1, cv::Scalar(65535)), 60, 50, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        const auto loaded = codec.load(write(c.file, c.picture));
        ASSERT_TRUE(loaded) << c.file;
        const auto jpeg = codec.reportJPEG(*loaded);
        ASSERT_TRUE(jpeg) << c.file;
        const auto sent = decodeJpeg(*jpeg);
        ASSERT_TRUE(sent) << c.file;
        EXPECT_EQ(sent->width, c.width) << c.file;
        EXPECT_EQ(sent->height, c.height) << c.file;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(sent->centre[channel], c.centre[channel], 3) << c.file << " " << channel;
    }
}

TEST_F(OpenCvReportCodecTest, FilesThatAreNotPicturesAreSkipped) {
    test::writeFile(dir / "notas.png", "esto no es una imagen");
    test::writeFile(dir / "vacio.jpg", "");
    // A PNG header that claims 100000 x 100000 pixels is refused before decoding.
    std::string huge("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\x01\x86\xA0\0\x01\x86\xA0\x08\x06\0\0\0",
                     29);
    test::writeFile(dir / "enorme.png", huge);
    for (const char* name : {"notas.png", "vacio.jpg", "enorme.png", "no-existe.png"})
        EXPECT_FALSE(codec.load((dir / name).string())) << name;
    EXPECT_FALSE(codec.reportJPEG(RgbaImage{}));
    EXPECT_FALSE(codec.reportJPEG(RgbaImage{2, 2, std::vector<std::uint8_t>(3)}));
}

TEST_F(OpenCvReportCodecTest, ThumbnailsAreSmallAndNeverEnlarged) {
    const RgbaImage wide{1000, 500, std::vector<std::uint8_t>(1000 * 500 * 4, 255)};
    const RgbaImage thumb = codec.thumbnail(wide, 128);
    EXPECT_EQ(thumb.width, 128);
    EXPECT_EQ(thumb.height, 64);
    EXPECT_EQ(thumb.pixels.size(), 128u * 64 * 4);
    const RgbaImage small{10, 20, std::vector<std::uint8_t>(10 * 20 * 4, 255)};
    EXPECT_EQ(codec.thumbnail(small, 128).width, 10);
}

}  // namespace
}  // namespace ojovela::linux_platform
