/*
 * Makes the small grey picture in one pass over the frame's BGRA rows, adding up weighted pixels
 * per block and dividing once at the end.
 */
#include "platform/linux/face/FrameImage.h"

#include <vector>

namespace ojovela::linux_platform {

void shrinkToGray(const Frame& frame, int factor, dlib::array2d<unsigned char>& out) {
    if (factor < 1) factor = 1;
    const int width = frame.width / factor;
    const int height = frame.height / factor;
    out.set_size(height, width);
    // Luma in 8.8 fixed point: 0.299 R + 0.587 G + 0.114 B, summed over the block.
    constexpr std::uint32_t wb = 29, wg = 150, wr = 77;
    // The weights add up to 256, so this is 256 times the pixels in a block: 1024 for factor 2.
    // Four white pixels sum to 261120, which gives 255 again.
    const std::uint32_t divisor = 256u * static_cast<std::uint32_t>(factor * factor);
    std::vector<std::uint32_t> sums(width);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < factor; ++dy) {
            const std::uint8_t* p = frame.row(y * factor + dy);
            for (int x = 0; x < width; ++x) {
                std::uint32_t sum = 0;
                // The pointer runs on along the row, so each block starts where the previous one
                // ended.
                for (int dx = 0; dx < factor; ++dx, p += 4)
                    sum += wb * p[0] + wg * p[1] + wr * p[2];
                sums[x] += sum;
            }
        }
        unsigned char* row = &out[y][0];
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<unsigned char>((sums[x] + divisor / 2) / divisor);
    }
}

}  // namespace ojovela::linux_platform
