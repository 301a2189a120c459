#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dlib/matrix.h>
#include <dlib/pixel.h>

namespace ojovela::linux_platform {

// dlib's ResNet face recogniser: a 150 × 150 aligned RGB face chip in, 128 floats out. The
// network lives in this one translation unit; it is heavy to compile.
class RecognitionNet {
  public:
    static constexpr long chipSize = 150;
    static constexpr double chipPadding = 0.25;
    static constexpr std::size_t printLength = 128;

    // Loads a network file written by `convertTfjs`. nullptr with `error` set when the file
    // is missing or is not such a network.
    static std::unique_ptr<RecognitionNet> load(const std::filesystem::path& file,
                                                std::string& error);

    // Converts face-api's TensorFlow.js weights of this network into the dlib network file.
    // `inputDivisor` is the divisor the weights were trained for (dlib's layer divides the
    // mean-centred pixels by 256; other values are folded into the first convolution).
    // Returns an error text, empty on success.
    static std::string convertTfjs(const std::filesystem::path& manifest,
                                   const std::filesystem::path& output, double inputDivisor = 256);

    ~RecognitionNet();
    RecognitionNet(const RecognitionNet&) = delete;
    RecognitionNet& operator=(const RecognitionNet&) = delete;

    // Thread-safe; concurrent callers each get a network of their own.
    std::vector<float> compute(const dlib::matrix<dlib::rgb_pixel>& chip);

  private:
    struct Impl;
    explicit RecognitionNet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
