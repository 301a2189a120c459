// The camera adapter's pixel formats all the way to the mirrored preview.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <string>

#include "platform/linux/face/PixelFormats.h"
#include "ui/PreviewFeed.h"
#include "ui/PreviewFrames.h"
#include "ui/ViewWorld.h"

namespace ojovela {
namespace {

using linux_platform::JpegDecoder;

const QColor red(220, 30, 30);
const QColor blue(30, 30, 220);

Frame frameOf(std::vector<std::uint8_t> bgra, int width, int height, std::size_t stride) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    frame.bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(bgra));
    return frame;
}

std::uint8_t clampByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// Red then blue halves as a YUYV camera sends them (BT.601, limited range).
std::vector<std::uint8_t> yuyvHalves(int width, int height) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 2) {
            const QColor c = x < width / 2 ? red : blue;
            const double r = c.red(), g = c.green(), b = c.blue();
            const auto luma = clampByte(16 + 0.257 * r + 0.504 * g + 0.098 * b);
            bytes.push_back(luma);
            bytes.push_back(clampByte(128 - 0.148 * r - 0.291 * g + 0.439 * b));
            bytes.push_back(luma);
            bytes.push_back(clampByte(128 + 0.439 * r - 0.368 * g - 0.071 * b));
        }
    }
    return bytes;
}

QByteArray jpegHalves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, x < width / 2 ? red : blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return data;
}

TEST(PreviewFormatsTest, YuyvAndMjpegCameraFramesAreShownMirrored) {
    test::application();  // the JPEG writer is a Qt plug-in
    const int width = 64, height = 32, side = 32;
    const std::size_t stride = width * 4;

    std::vector<std::uint8_t> fromYuyv(stride * height);
    const auto yuyv = yuyvHalves(width, height);
    ASSERT_TRUE(linux_platform::convertYuyv(yuyv.data(), yuyv.size(), width * 2, width, height,
                                            fromYuyv.data(), stride));

    std::vector<std::uint8_t> fromJpeg(stride * height);
    const QByteArray jpeg = jpegHalves(width, height);
    ASSERT_FALSE(jpeg.isEmpty());
    JpegDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.decode(reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                               static_cast<std::size_t>(jpeg.size()), width, height,
                               fromJpeg.data(), stride, error))
        << error;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bgra;
        int tolerance;
    };
    const Case cases[] = {{"YUYV", std::move(fromYuyv), 4}, {"MJPEG", std::move(fromJpeg), 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = ui::previewImage(frameOf(c.bgra, width, height, stride), side);
        ASSERT_EQ(image.size(), QSize(side, side));
        for (int y : {2, 16, 29}) {
            EXPECT_TRUE(test::near(image.pixelColor(3, y), blue, c.tolerance))
                << "left of the mirror is the camera's right";
            EXPECT_TRUE(test::near(image.pixelColor(side - 4, y), red, c.tolerance));
        }
    }
}

}  // namespace
}  // namespace ojovela
