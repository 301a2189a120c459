#pragma once

#include <opencv2/core.hpp>

#include "face/Frame.h"

namespace ojovela::linux_platform {

// A copy of a BGRA picture as a frame of its own.
Frame frameFromBgra(const cv::Mat& bgra);
// The frame's pixels as a BGRA picture, without a copy: valid while the frame's bytes live.
cv::Mat viewOf(const Frame& frame);

}  // namespace ojovela::linux_platform
