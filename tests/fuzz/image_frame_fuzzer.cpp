// A picture file of the file camera (JPEG through libjpeg-turbo, PNG and the rest through
// OpenCV), decoded to a BGRA frame.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/face/ImageFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ojovela::linux_platform;
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::string error;
    const auto frame = decodeImageFrame(bytes, error);
    if (!frame) return 0;
    if (!frame->hasImage() ||
        static_cast<std::size_t>(frame->width) * frame->height > maxImagePixels) {
        __builtin_trap();
    }
    // Every pixel is readable.
    unsigned sum = 0;
    for (int y = 0; y < frame->height; ++y) sum += frame->row(y)[frame->width * 4 - 1];
    return static_cast<int>(sum & 0);
}
