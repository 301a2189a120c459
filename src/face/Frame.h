#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Date.h"
#include "store/FacePrint.h"

namespace ojovela {

// One camera picture: 32-bit BGRA pixels (bytes B, G, R, A), rows top to bottom, not mirrored,
// in the camera's native orientation. The bytes are shared and never change once delivered,
// so a frame is cheap to copy and safe to read from any thread.
struct Frame {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes per row, at least width * 4
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // Counts the frames of one capture stream; gaps show frames the camera discarded.
    std::uint64_t sequence = 0;
    // When the picture was taken, on the dispatcher's clock.
    Date timestamp;
    // The camera's kind: an infrared camera's grey picture, converted, is still infrared.
    CameraKind kind = CameraKind::colour;

    static constexpr int bytesPerPixel = 4;

    // False for a delivery that carries no picture; such deliveries are dropped.
    bool hasImage() const {
        return bytes && width > 0 && height > 0 &&
               stride >= static_cast<std::size_t>(width) * bytesPerPixel &&
               bytes->size() >= stride * static_cast<std::size_t>(height);
    }
    // The first byte of row `y` (0 is the top row). Only for frames that have an image.
    const std::uint8_t* row(int y) const { return bytes->data() + stride * y; }
};

}  // namespace ojovela
