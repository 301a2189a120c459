/*
 * Feeds small hand-made pictures to the YUYV, JPEG and grey converters and checks the BGRA bytes
 * that come out. Source and destination strides are often longer than a row, so that a converter
 * which mixes up stride and width shows itself. Buffers prefilled with a marker value reveal
 * writes outside the picture. The other half of the checks is refusal: sizes that do not fit must
 * give false, and the JPEG decoder must also say why.
 */
#include "platform/linux/face/PixelFormats.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace ojovela::linux_platform {
namespace {

TEST(PixelFormatsTest, YuyvGivesOpaqueBt601Colours) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 3> yuv;
        std::array<int, 3> bgr;
    };
    // Luma runs from 16 to 235 and chroma is centred on 128, so grey 126 becomes (126 - 16) × 255
    // / 219, about 128. Expected colours are in BGR order, which is why red is {0, 0, 255}.
    const std::vector<Case> cases = {
        {"black", {16, 128, 128}, {0, 0, 0}},       {"white", {235, 128, 128}, {255, 255, 255}},
        {"grey", {126, 128, 128}, {128, 128, 128}}, {"red", {81, 90, 240}, {0, 0, 255}},
        {"green", {145, 54, 34}, {0, 255, 0}},      {"blue", {41, 240, 110}, {255, 0, 0}},
    };
    for (const auto& c : cases) {
        // Two rows of 4 pixels in a padded source, into a padded destination.
        const std::size_t sourceStride = 12, destinationStride = 20;
        // A row holds 4 pixels of 2 bytes, so 8 of its 12 bytes are picture. In the destination 16
        // of 20 are.
        std::vector<std::uint8_t> source(sourceStride * 2, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; x += 2) {
                // Two pixels share four bytes, Y U Y V, so x moves by 2 and the pair starts at
                // byte x × 2. Both lumas are equal, which gives one expected colour for the whole
                // row.
                auto* p = &source[sourceStride * y + x * 2];
                p[0] = p[2] = c.yuv[0];
                p[1] = c.yuv[1];
                p[3] = c.yuv[2];
            }
        // The 7 marks bytes nobody wrote; the padding check below looks for it.
        std::vector<std::uint8_t> out(destinationStride * 2, 7);
        yuyvToBgra(source.data(), sourceStride, 4, 2, out.data(), destinationStride);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                const auto* p = &out[destinationStride * y + x * 4];
                // A tolerance of 3 leaves room for rounding in integer arithmetic.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(p[k], c.bgr[k], 3) << c.what << " channel " << k;
                EXPECT_EQ(p[3], 255) << c.what;
            }
            // Byte 16 is the first one after four BGRA pixels; in the second row that is index 36.
            EXPECT_EQ(out[destinationStride * y + 16], 7) << "padding untouched";
        }
    }
}

// Compresses packed BGRA with 4:2:2 chroma at quality 95. With a null pointer and size 0 TurboJPEG
// allocates the output itself, so the bytes are copied into the vector before tjFree releases
// them.
std::vector<unsigned char> encodeJpeg(const std::vector<std::uint8_t>& bgra, int width,
                                      int height) {
    tjhandle handle = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle, bgra.data(), width, width * 4, height, TJPF_BGRA, &data, &size,
                          TJSAMP_422, 95, 0),
              0);
    std::vector<unsigned char> result(data, data + size);
    tjFree(data);
    tjDestroy(handle);
    return result;
}

TEST(PixelFormatsTest, JpegFramesDecodeToOpaqueBgra) {
    const int width = 64, height = 32;
    std::vector<std::uint8_t> picture(width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &picture[(y * width + x) * 4];
            // The steps keep both ramps within a byte: 63 × 4 is 252 and 31 × 8 is 248. Smooth
            // ramps also survive the lossy compression with small errors.
            p[0] = static_cast<std::uint8_t>(x * 4);  // blue rises to the right
            p[1] = 100;
            p[2] = static_cast<std::uint8_t>(y * 8);  // red rises downwards
            p[3] = 255;
        }
    const auto jpeg = encodeJpeg(picture, width, height);

    JpegDecoder decoder;
    std::string error;
    // Each output row is 264 bytes for 256 of picture, so a decoder that ignored the stride would
    // shift every row after the first.
    const std::size_t stride = width * 4 + 8;
    std::vector<std::uint8_t> out(stride * height, 0);
    ASSERT_TRUE(decoder.decode(jpeg.data(), jpeg.size(), width, height, out.data(), stride, error))
        << error;
    // JPEG is lossy and 4:2:2 halves the horizontal chroma resolution, so the largest colour error
    // is bounded instead of asking for equal bytes. Alpha is not in the JPEG and must be exactly
    // 255.
    double worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < 3; ++k)
                worst = std::max<double>(worst, std::abs(out[y * stride + x * 4 + k] -
                                                         picture[(y * width + x) * 4 + k]));
            EXPECT_EQ(out[y * stride + x * 4 + 3], 255);
        }
    EXPECT_LT(worst, 16);

    // The same valid JPEG, asked for at another size. The message names the size found first and
    // the requested one second.
    EXPECT_FALSE(decoder.decode(jpeg.data(), jpeg.size(), 32, 32, out.data(), stride, error));
    EXPECT_EQ(error, "fotograma JPEG de 64×32 en lugar de 32×32");
    const std::vector<unsigned char> garbage(100, 0x42);
    EXPECT_FALSE(
        decoder.decode(garbage.data(), garbage.size(), width, height, out.data(), stride, error));
    // Searching backwards from position 0 matches a prefix only; what follows it is left open.
    EXPECT_EQ(error.rfind("fotograma JPEG ilegible: ", 0), 0u) << error;
}

// A driver may announce one size and deliver another: a conversion never reads past the
// buffer it got nor writes past the rows it was given.
TEST(PixelFormatsTest, YuyvBuffersOfTheWrongSizeAreRefused) {
    struct Case {
        const char* what;
        std::size_t size, stride;
        int width, height;
        std::size_t destinationStride;
        bool converts;
    };
    // 4 × 2 pixels: rows of 8 bytes; with a stride of 12 the last row needs only its 8.
    const Case cases[] = {
        {"exact, padded rows", 20, 12, 4, 2, 16, true},
        {"one byte short", 19, 12, 4, 2, 16, false},
        {"stride shorter than a row", 64, 6, 4, 2, 16, false},
        {"odd width", 64, 12, 3, 2, 16, false},
        {"no rows", 64, 12, 4, 0, 16, false},
        {"negative width", 64, 12, -4, 2, 16, false},
        {"destination rows too short", 64, 12, 4, 2, 12, false},
    };
    for (const Case& c : cases) {
        // Allocated exactly, so that the sanitizer build sees a read or write past the end.
        const std::vector<std::uint8_t> source(c.size, 128);
        // Room for two rows at the case's own stride, so with a stride of 12 it has 24 bytes where
        // the picture would need 32.
        std::vector<std::uint8_t> out(c.destinationStride * 2);
        EXPECT_EQ(convertYuyv(source.data(), source.size(), c.stride, c.width, c.height, out.data(),
                              c.destinationStride),
                  c.converts)
            << c.what;
    }
    // The last row needs no padding: 12 × (2 - 1) + 4 × 2 = 20. This is why 20 bytes convert above
    // and 19 do not.
    EXPECT_EQ(yuyvBytesNeeded(12, 4, 2), 20u);
}

TEST(PixelFormatsTest, JpegIntoRowsShorterThanThePictureIsRefused) {
    const std::vector<std::uint8_t> picture(16 * 8 * 4, 90);
    const auto jpeg = encodeJpeg(picture, 16, 8);
    JpegDecoder decoder;
    std::string error;
    std::vector<std::uint8_t> out(16 * 4 * 8);
    // The buffer has room for the whole picture, 512 bytes; the refusal comes from the stride of
    // 60, which is less than the 64 bytes of a row.
    EXPECT_FALSE(decoder.decode(jpeg.data(), jpeg.size(), 16, 8, out.data(), 16 * 4 - 4, error));
    EXPECT_EQ(error, "fotograma JPEG sin sitio: 16×8");
}

}  // namespace
}  // namespace ojovela::linux_platform

namespace ojovela::linux_platform {
namespace {

// An infrared camera's grey levels, at each depth, become equal BGR channels; a buffer or a
// destination too short for the picture is refused untouched.
TEST(PixelFormatsTest, GreyPicturesOfEveryDepthBecomeOpaqueGreyBgra) {
    struct Case {
        const char* name;
        GreyDepth depth;
        std::vector<std::uint8_t> source;  // two pixels, one row
        std::uint8_t first, second;
    };
    // Wider samples are little-endian and keep their top 8 bits. At 10 bits, FF 03 is 1023 and
    // 1023 / 4 gives 255, while 40 00 is 64 and gives 0x10. At 16 bits, 00 80 is 0x8000 and gives
    // 0x80.
    const std::vector<Case> cases = {
        {"8 bits", GreyDepth::bits8, {0x10, 0xF0}, 0x10, 0xF0},
        {"10 bits in 16", GreyDepth::bits10, {0xFF, 0x03, 0x40, 0x00}, 0xFF, 0x10},
        {"16 bits", GreyDepth::bits16, {0x00, 0x80, 0xFF, 0xFF}, 0x80, 0xFF},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(8, 7);
        // With a single row the source's size is also its stride, hence the same argument twice.
        ASSERT_TRUE(convertGrey(c.depth, c.source.data(), c.source.size(), c.source.size(), 2, 1,
                                out.data(), 8))
            << c.name;
        EXPECT_EQ(out, (std::vector<std::uint8_t>{c.first, c.first, c.first, 255, c.second,
                                                  c.second, c.second, 255}))
            << c.name;
        std::vector<std::uint8_t> untouched(8, 7);
        // One byte short of the row while the stride still claims all of it.
        EXPECT_FALSE(convertGrey(c.depth, c.source.data(), c.source.size() - 1, c.source.size(), 2,
                                 1, untouched.data(), 8))
            << c.name;
        // Two BGRA pixels need 8 bytes, so a destination stride of 7 is refused although the
        // buffer itself has 8.
        EXPECT_FALSE(convertGrey(c.depth, c.source.data(), c.source.size(), c.source.size(), 2, 1,
                                 untouched.data(), 7))
            << c.name;
        EXPECT_EQ(untouched, std::vector<std::uint8_t>(8, 7)) << c.name;
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
