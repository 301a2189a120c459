// A picture attached to a problem report, as the user's file gives it: the header's size check,
// the decoder, then the JPEG that is sent and the thumbnail.
#include <cstdint>
#include <vector>

#include "platform/linux/report/OpenCvReportCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ojovela::linux_platform::OpenCvReportCodec;
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto image = OpenCvReportCodec::decode(bytes);
    if (!image) return 0;
    const auto pixels = static_cast<std::size_t>(image->width) * image->height;
    if (image->width <= 0 || image->height <= 0 || pixels > OpenCvReportCodec::maxPixels ||
        image->pixels.size() != pixels * 4) {
        __builtin_trap();
    }
    OpenCvReportCodec codec;
    const auto thumb = codec.thumbnail(*image, 128);
    if (thumb.width > 128 || thumb.height > 128) __builtin_trap();
    // The sent JPEG is bounded by the largest side; small inputs keep this quick.
    if (pixels <= 4'000'000) codec.reportJPEG(*image);
    return 0;
}
