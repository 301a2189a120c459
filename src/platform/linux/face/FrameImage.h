#pragma once

#include <cstdint>

#include <dlib/array2d.h>
#include <dlib/image_processing/generic_image.h>
#include <dlib/pixel.h>

#include "face/Frame.h"

namespace ojovela::linux_platform {

// A camera frame seen as a dlib image of BGRA pixels, without copying. The frame's bytes must
// outlive the view. Frames are opaque (alpha 255), so dlib reads the colours as they are.
struct FrameImage {
    explicit FrameImage(const Frame& frame)
        : data(const_cast<std::uint8_t*>(frame.bytes->data())),
          rows(frame.height),
          columns(frame.width),
          stride(static_cast<long>(frame.stride)) {}

    std::uint8_t* data;
    long rows;
    long columns;
    long stride;
};

// A grey copy of the frame, shrunk by an integer factor by averaging factor × factor blocks
// (ITU-R 601 luma weights). Edge pixels that do not fill a block are left out.
void shrinkToGray(const Frame& frame, int factor, dlib::array2d<unsigned char>& out);

// dlib's generic image interface, found by argument-dependent lookup.
inline long num_rows(const FrameImage& img) {
    return img.rows;
}
inline long num_columns(const FrameImage& img) {
    return img.columns;
}
inline void* image_data(FrameImage& img) {
    return img.data;
}
inline const void* image_data(const FrameImage& img) {
    return img.data;
}
inline long width_step(const FrameImage& img) {
    return img.stride;
}

}  // namespace ojovela::linux_platform

namespace dlib {

template <>
struct image_traits<ojovela::linux_platform::FrameImage> {
    using pixel_type = bgr_alpha_pixel;
};
template <>
struct image_traits<const ojovela::linux_platform::FrameImage> {
    using pixel_type = bgr_alpha_pixel;
};

}  // namespace dlib
