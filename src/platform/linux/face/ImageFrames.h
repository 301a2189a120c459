#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "face/Frame.h"

namespace ojovela::linux_platform {

// Decodes an image file (JPEG, PNG and the other formats OpenCV reads) into an opaque BGRA
// frame. nullopt with `error` set when the file cannot be read or decoded.
std::optional<Frame> readImageFrame(const std::filesystem::path& file, std::string& error);
// The same from the file's bytes. Pictures larger than maxImagePixels are refused before
// anything is decoded: a header may claim far more than the file holds.
std::optional<Frame> decodeImageFrame(const std::vector<std::uint8_t>& data, std::string& error);
inline constexpr std::size_t maxImagePixels = 50'000'000;

// The frame resized to exactly width × height, keeping its proportions: it is scaled to cover
// the new size and the overflow is cut equally from both sides.
Frame coverFrame(const Frame& frame, int width, int height);

}  // namespace ojovela::linux_platform
