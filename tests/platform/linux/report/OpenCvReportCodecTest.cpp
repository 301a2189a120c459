/*
 * Checks the codec that turns a picture file into an RGBA image, and that image into a report's
 * JPEG or a thumbnail. Generated pictures go through load and reportJPEG and are decoded again to
 * compare size and centre colour. The other tests feed it bad input: files that are not pictures,
 * pixel buffers that do not fit their size, and headers altered to claim huge dimensions, which
 * claimedSize must report and decode must refuse.
 */
#include "platform/linux/report/OpenCvReportCodec.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
    // imdecode recognises many formats, so without the check for the JPEG start bytes FF D8 a PNG
    // would pass as well.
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
        // ASSERT cannot be used here, as it needs a function that returns void.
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
    // The limit holds for the longer side, height included: 4000 x 3000 becomes 2000 x 1500, and
    // 1000 x 4001 becomes 499 x 2000, since 1000 * 2000 / 4001 = 499.9 loses its fraction. cv::Mat
    // takes rows first, the expected size width first. Transparency is blended onto white: black
    // with alpha 128 leaves 255 - 128 = 127. A 16-bit 65535 scales to 255.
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
        // JPEG is lossy, so each channel may differ by up to 3.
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
    // The explicit length of 29 above keeps the zero bytes, at which a plain C string would end.
    // Each size is the big-endian 00 01 86 A0, which is 100000.
    test::writeFile(dir / "enorme.png", huge);
    for (const char* name : {"notas.png", "vacio.jpg", "enorme.png", "no-existe.png"})
        EXPECT_FALSE(codec.load((dir / name).string())) << name;
    EXPECT_FALSE(codec.reportJPEG(RgbaImage{}));
    // A 2 x 2 RGBA image needs 16 bytes, and this one has 3.
    EXPECT_FALSE(codec.reportJPEG(RgbaImage{2, 2, std::vector<std::uint8_t>(3)}));
}

// Every accepted format's header is read for its size, and a small file that claims about a
// billion pixels (just under OpenCV's own limit) is refused before any decoder allocates.
TEST_F(OpenCvReportCodecTest, EveryFormatsClaimedSizeIsCheckedBeforeDecoding) {
    using Bytes = std::vector<std::uint8_t>;
    constexpr std::size_t big = 32000;  // 32000 x 32000: 1.02 billion pixels
    // Writes the low `size` bytes of a value in either byte order: 32000 is 0x7D00, so two bytes
    // become 7D 00 in big-endian order and 00 7D in little-endian.
    const auto put = [](Bytes& b, std::size_t at, std::size_t value, int size, bool little) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (little ? i : size - 1 - i);
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
        }
    };
    const auto find = [](const Bytes& b, std::initializer_list<std::uint8_t> what) {
        return static_cast<std::size_t>(std::search(b.begin(), b.end(), what.begin(), what.end()) -
                                        b.begin());
    };
    struct Case {
        const char* extension;
        std::function<void(Bytes&)> claimHuge;
    };
    const Case cases[] = {
        {".png",
         [&](Bytes& b) {
             // The 8-byte signature, the chunk length and the chunk type put the IHDR data at
             // offset 16: width, then height.
             put(b, 16, big, 4, false);
             put(b, 20, big, 4, false);
         }},
        {".jpg",
         [&](Bytes& b) {
             // FF C0 marks the baseline frame header. Two bytes of marker, two of length and one
             // of precision lead to the height at 5 and the width at 7.
             const std::size_t frame = find(b, {0xFF, 0xC0});
             put(b, frame + 5, big, 2, false);
             put(b, frame + 7, big, 2, false);
         }},
        {".webp",  // OpenCV writes lossless (VP8L) at its default quality
         [&](Bytes& b) {
             // Width minus one and height minus one take 14 bits each from byte 21 on, so 0x3FFF
             // claims 16384 x 16384, about 268 million pixels and the most this format can state.
             // The top four bits of byte 24 belong to other fields and are kept.
             const std::size_t version = b[24] & 0xF0u;
             put(b, 21, 0x3FFF | 0x3FFF << 14 | version << 24, 4, true);
         }},
        {".tiff",
         [&](Bytes& b) {
             // Bytes 4 to 7 hold the offset of the first directory, which opens with a two-byte
             // count of its entries.
             const std::size_t directory = b[4] | b[5] << 8 | b[6] << 16 | std::size_t{b[7]} << 24;
             const std::size_t entries = b[directory] | b[directory + 1] << 8;
             for (std::size_t i = 0; i < entries; ++i) {
                 // An entry is 12 bytes long: tag, type, count, and the value at offset 8. Tags
                 // 256 and 257 are width and height, and type 3 is a two-byte number.
                 const std::size_t at = directory + 2 + 12 * i;
                 const std::size_t tag = b[at] | b[at + 1] << 8;
                 const bool isShort = b[at + 2] == 3;
                 if (tag == 256 || tag == 257) put(b, at + 8, big, isShort ? 2 : 4, true);
             }
         }},
        {".bmp",
         [&](Bytes& b) {
             // The 14-byte file header and the 4-byte size of the next header come first, so width
             // is at 18 and height at 22.
             put(b, 18, big, 4, true);
             put(b, 22, big, 4, true);
         }},
        {".ppm",
         [&](Bytes& b) {
             // The sizes are decimal text here, so longer numbers would shift what follows and the
             // file is rebuilt whole. It carries 300 bytes of pixels where its header calls for
             // 3,072,000,000.
             const std::string header = "P6\n32000 32000\n255\n";
             b.assign(header.begin(), header.end());
             b.resize(b.size() + 300, 0x80);
         }},
    };
    const cv::Mat picture(30, 40, CV_8UC3, cv::Scalar(10, 120, 200));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        Bytes bytes;
        ASSERT_TRUE(cv::imencode(c.extension, picture, bytes));
        // The untouched file is read first, so a later refusal can be put down to the altered size
        // and not to a format that is not understood.
        EXPECT_EQ(OpenCvReportCodec::claimedSize(bytes),
                  (std::pair<std::size_t, std::size_t>{40, 30}));
        const auto decoded = OpenCvReportCodec::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 40);
        c.claimHuge(bytes);
        const auto claimed = OpenCvReportCodec::claimedSize(bytes);
        ASSERT_TRUE(claimed);
        EXPECT_GT(claimed->first * claimed->second, OpenCvReportCodec::maxPixels);
        EXPECT_FALSE(OpenCvReportCodec::decode(bytes));
    }
    // Bytes OpenCV would hand to another decoder than the one whose header was read: a PNM
    // magic without its blank, with a DICOM mark where that decoder looks (found by fuzzing).
    Bytes dicom{'P', '6', '6', '\n', '4', '0', ' ', '3', '0', '\n'};
    // A DICOM file has its DICM mark after a 128-byte preamble, hence this length before the mark
    // is added.
    dicom.resize(128, 0x80);
    for (char c : std::string("DICM")) dicom.push_back(static_cast<std::uint8_t>(c));
    dicom.resize(400, 0xFF);
    EXPECT_FALSE(OpenCvReportCodec::claimedSize(dicom));
    EXPECT_FALSE(OpenCvReportCodec::decode(dicom));
    // A format whose header is not read here is not decoded at all (Sun raster).
    Bytes raster;
    ASSERT_TRUE(cv::imencode(".ras", picture, raster));
    EXPECT_FALSE(OpenCvReportCodec::claimedSize(raster));
    EXPECT_FALSE(OpenCvReportCodec::decode(raster));
}

TEST_F(OpenCvReportCodecTest, ThumbnailsAreSmallAndNeverEnlarged) {
    const RgbaImage wide{1000, 500, std::vector<std::uint8_t>(1000 * 500 * 4, 255)};
    // The longer side is brought to 128 and the other follows: 500 * 128 / 1000 = 64. The 10 x 20
    // picture below already fits and keeps its width.
    const RgbaImage thumb = codec.thumbnail(wide, 128);
    EXPECT_EQ(thumb.width, 128);
    EXPECT_EQ(thumb.height, 64);
    EXPECT_EQ(thumb.pixels.size(), 128u * 64 * 4);
    const RgbaImage small{10, 20, std::vector<std::uint8_t>(10 * 20 * 4, 255)};
    EXPECT_EQ(codec.thumbnail(small, 128).width, 10);
}

}  // namespace
}  // namespace ojovela::linux_platform
