#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ojovela::linux_platform {

// One tensor of a TensorFlow.js weights file, dequantised to 32-bit floats, in the file's own
// row-major order.
struct TfjsTensor {
    std::vector<long> shape;
    std::vector<float> values;
};

struct TfjsWeights {
    std::map<std::string, TfjsTensor> tensors;

    // Reads a weights manifest ("…-weights_manifest.json") and its shards, which sit next to
    // it. Float32 tensors are read as they are, uint8-quantised ones as q × scale + min.
    // nullopt with `error` set when the manifest or a shard is missing, malformed or short.
    static std::optional<TfjsWeights> read(const std::filesystem::path& manifest,
                                           std::string& error);
};

}  // namespace ojovela::linux_platform
