#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

    // The same from the manifest's text, with the shards (plain file names) from `shards`.
    // `error` then starts with manifestErrorPrefix or shardErrorPrefix followed by the shard's
    // name, which `read` turns into the manifest's or the shard's path.
    using ShardReader = std::function<std::optional<std::vector<char>>(const std::string& name)>;
    static std::optional<TfjsWeights> parse(std::string_view manifest, const ShardReader& shards,
                                            std::string& error);
    static constexpr std::string_view manifestErrorPrefix = "manifiesto: ";
    static constexpr std::string_view shardErrorPrefix = "no se pudo leer ";
};

}  // namespace ojovela::linux_platform
