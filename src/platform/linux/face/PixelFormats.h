#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ojovela::linux_platform {

// Packed YUYV 4:2:2 (BT.601, limited range) to opaque BGRA. `width` must be even.
void yuyvToBgra(const std::uint8_t* source, std::size_t sourceStride, int width, int height,
                std::uint8_t* destination, std::size_t destinationStride);

// The bytes a YUYV picture needs in a buffer: every row but the last at `stride`, the last
// row's pixels. 0 when no buffer can hold it: an odd, zero or negative size, or rows shorter
// than their pixels.
std::size_t yuyvBytesNeeded(std::size_t stride, int width, int height);

// yuyvToBgra for a buffer of `size` bytes that a driver filled: false, touching nothing, when
// the buffer or the destination rows are too short for width × height.
bool convertYuyv(const std::uint8_t* source, std::size_t size, std::size_t sourceStride, int width,
                 int height, std::uint8_t* destination, std::size_t destinationStride);

// Grey pictures of infrared cameras: 8 bits a pixel, or 16 bits little-endian holding 10 or
// 16 significant bits.
enum class GreyDepth { bits8, bits10, bits16 };

// The grey picture as opaque BGRA with equal channels: false, touching nothing, when the
// buffer of `size` bytes or the destination rows are too short for width × height.
bool convertGrey(GreyDepth depth, const std::uint8_t* source, std::size_t size,
                 std::size_t sourceStride, int width, int height, std::uint8_t* destination,
                 std::size_t destinationStride);

// Decodes MJPEG / JPEG frames to opaque BGRA with libjpeg-turbo. One decoder per thread.
class JpegDecoder {
  public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // False (with `error`) when the data is not a JPEG picture of exactly width × height, or
    // the destination rows are shorter than width BGRA pixels.
    bool decode(const std::uint8_t* data, std::size_t size, int width, int height,
                std::uint8_t* destination, std::size_t destinationStride, std::string& error);

  private:
    void* handle_;
};

}  // namespace ojovela::linux_platform
