// A camera buffer as a V4L2 driver fills it, with sizes that may not match the format it
// announced: YUYV or MJPEG into a BGRA frame of the announced size.
//
// Input: 1 byte format (even: YUYV, odd: MJPEG), 2 bytes width, 2 bytes height, 1 byte extra
// source stride, 1 byte destination stride shortfall, then the buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/face/PixelFormats.h"

namespace {

int dimension(const std::uint8_t* p) {
    return (p[0] | p[1] << 8) & 0x3FF;  // up to 1023: 4 MB of destination at most
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ojovela::linux_platform;
    constexpr std::size_t header = 7;
    if (size < header) return 0;
    const bool yuyv = data[0] % 2 == 0;
    const int width = dimension(data + 1);
    const int height = dimension(data + 3);
    const std::size_t sourceStride = static_cast<std::size_t>(width) * 2 + data[5];
    const std::size_t shortfall = data[6] % 8;
    const std::size_t fullStride = static_cast<std::size_t>(width) * 4;
    const std::size_t destinationStride = fullStride > shortfall ? fullStride - shortfall : 0;
    // Exactly as large as the destination claims, so that a write past it is caught.
    std::vector<std::uint8_t> destination(destinationStride * static_cast<std::size_t>(height));
    // The buffer alone on the heap, so that a read past it is caught.
    const std::vector<std::uint8_t> buffer(data + header, data + size);

    if (yuyv) {
        const bool converted = convertYuyv(buffer.data(), buffer.size(), sourceStride, width,
                                           height, destination.data(), destinationStride);
        if (converted && shortfall != 0) __builtin_trap();
    } else {
        static JpegDecoder decoder;
        std::string error;
        const bool decoded = decoder.decode(buffer.data(), buffer.size(), width, height,
                                            destination.data(), destinationStride, error);
        if (decoded && shortfall != 0) __builtin_trap();
        if (!decoded && error.empty()) __builtin_trap();
    }
    return 0;
}
