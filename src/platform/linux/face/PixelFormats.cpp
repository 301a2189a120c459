/*
 * Turns YUYV, grey and JPEG camera pictures into BGRA rows with alpha 255. `convertYuyv` and
 * `convertGrey` check the buffer and row sizes before the first write, while `yuyvToBgra` checks
 * nothing and relies on its caller. JpegDecoder keeps one libjpeg-turbo handle for its lifetime
 * and compares the header's size with the expected one before any pixel is written.
 */
#include "platform/linux/face/PixelFormats.h"

#include <algorithm>

#include <turbojpeg.h>

namespace ojovela::linux_platform {

namespace {

inline std::uint8_t clamp8(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

void yuyvToBgra(const std::uint8_t* source, std::size_t sourceStride, int width, int height,
                std::uint8_t* destination, std::size_t destinationStride) {
    // Fixed point, 8 fractional bits: R = 1.164 (Y − 16) + 1.596 (V − 128), and so on.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = source + sourceStride * y;
        std::uint8_t* d = destination + destinationStride * y;
        // Four source bytes, Y0 U Y1 V, make two pixels that share U and V.
        for (int x = 0; x + 1 < width; x += 2, s += 4, d += 8) {
            const int u = s[1] - 128, v = s[3] - 128;
            // The added 128 is half of 256, so the shift below rounds to nearest.
            const int ruv = 409 * v + 128;
            const int guv = -100 * u - 208 * v + 128;
            const int buv = 516 * u + 128;
            for (int i = 0; i < 2; ++i) {
                // With U = V = 128, Y = 235 gives c = 298 · 219 = 65262 and (65262 + 128) >> 8 =
                // 255. Y = 255 would give 278 and Y below 16 a negative value, hence the clamping.
                const int c = 298 * (s[i * 2] - 16);
                d[i * 4 + 0] = clamp8((c + buv) >> 8);
                d[i * 4 + 1] = clamp8((c + guv) >> 8);
                d[i * 4 + 2] = clamp8((c + ruv) >> 8);
                d[i * 4 + 3] = 255;
            }
        }
    }
}

// The last row needs no padding after it. 640 × 480 at a stride of 1344 needs 1344 · 479 + 1280 =
// 645056 bytes, not 645120.
std::size_t yuyvBytesNeeded(std::size_t stride, int width, int height) {
    if (width <= 0 || height <= 0 || width % 2 != 0) return 0;
    const std::size_t row = static_cast<std::size_t>(width) * 2;
    if (stride < row) return 0;
    return stride * static_cast<std::size_t>(height - 1) + row;
}

bool convertYuyv(const std::uint8_t* source, std::size_t size, std::size_t sourceStride, int width,
                 int height, std::uint8_t* destination, std::size_t destinationStride) {
    const std::size_t needed = yuyvBytesNeeded(sourceStride, width, height);
    // The zero must be tested by itself: any `size` would pass the comparison with it.
    if (needed == 0 || size < needed) return false;
    if (destinationStride < static_cast<std::size_t>(width) * 4) return false;
    yuyvToBgra(source, sourceStride, width, height, destination, destinationStride);
    return true;
}

bool convertGrey(GreyDepth depth, const std::uint8_t* source, std::size_t size,
                 std::size_t sourceStride, int width, int height, std::uint8_t* destination,
                 std::size_t destinationStride) {
    if (width <= 0 || height <= 0) return false;
    const std::size_t bytesPerPixel = depth == GreyDepth::bits8 ? 1 : 2;
    const std::size_t row = static_cast<std::size_t>(width) * bytesPerPixel;
    // The same rule as `yuyvBytesNeeded`, except that odd widths are fine because grey pixels
    // share nothing with their neighbours.
    if (sourceStride < row || size < sourceStride * static_cast<std::size_t>(height - 1) + row) {
        return false;
    }
    if (destinationStride < static_cast<std::size_t>(width) * 4) return false;
    // The top 8 of the significant bits.
    const int shift = depth == GreyDepth::bits10 ? 2 : 8;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = source + sourceStride * static_cast<std::size_t>(y);
        std::uint8_t* d = destination + destinationStride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x, d += 4) {
            std::uint8_t v;
            if (depth == GreyDepth::bits8) {
                v = s[x];
            } else {
                const int wide = s[2 * x] | (s[2 * x + 1] << 8);
                // A 10-bit sample with higher bits set would exceed a byte, as 4096 >> 2 = 1024
                // does; clamping makes it white instead of letting it wrap to black.
                v = clamp8(wide >> shift);
            }
            d[0] = d[1] = d[2] = v;
            d[3] = 255;
        }
    }
    return true;
}

// The handle is null when the library cannot create one; the constructor does not report it,
// `decode` does.
JpegDecoder::JpegDecoder() : handle_(tjInitDecompress()) {}
JpegDecoder::~JpegDecoder() {
    if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegDecoder::decode(const std::uint8_t* data, std::size_t size, int width, int height,
                         std::uint8_t* destination, std::size_t destinationStride,
                         std::string& error) {
    auto* handle = static_cast<tjhandle>(handle_);
    if (!handle) {
        error = "no se pudo preparar el decodificador JPEG";
        return false;
    }
    if (width <= 0 || height <= 0 || destinationStride < static_cast<std::size_t>(width) * 4) {
        error = "fotograma JPEG sin sitio: " + std::to_string(width) + "×" + std::to_string(height);
        return false;
    }
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &w, &h, &subsampling,
                            &colorspace) != 0) {
        error = std::string("fotograma JPEG ilegible: ") + tjGetErrorStr2(handle);
        return false;
    }
    // `destination` is laid out for width × height, and tjDecompress2 would scale a picture of
    // another size rather than reject it.
    if (w != width || h != height) {
        error = "fotograma JPEG de " + std::to_string(w) + "×" + std::to_string(h) +
                " en lugar de " + std::to_string(width) + "×" + std::to_string(height);
        return false;
    }
    // TJPF_BGRA fills the fourth byte with 255.
    if (tjDecompress2(handle, data, static_cast<unsigned long>(size), destination, width,
                      static_cast<int>(destinationStride), height, TJPF_BGRA,
                      TJFLAG_FASTDCT) != 0 &&
        tjGetErrorCode(handle) == TJERR_FATAL) {
        // tjDecompress2 also returns nonzero for warnings, for example when the data ends early.
        // Those count as success, and the picture stays as far as it was decoded.
        error = std::string("fotograma JPEG ilegible: ") + tjGetErrorStr2(handle);
        return false;
    }
    return true;
}

}  // namespace ojovela::linux_platform
