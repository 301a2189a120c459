/*
 * Reads a TensorFlow.js weights manifest and the shards it lists into named float tensors. `read`
 * takes the files from disk and gives `parse` a function that fetches shards from the manifest's
 * folder. `parse` joins a group's shards into one stream and cuts the tensors from it in manifest
 * order, expanding quantised ones to floats. It marks manifest and shard errors with a prefix,
 * which `read` replaces with the file concerned. The first error discards everything read so far.
 */
#include "platform/linux/face/TfjsWeights.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/JsonNesting.h"

namespace ojovela::linux_platform {

namespace {

// nullopt means the file could not be opened; an empty file gives an empty vector.
std::optional<std::vector<char>> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The number of values of a shape; throws on negative, fractional or overflowing dimensions
// (the data check that follows must not be fooled by a product that wrapped around).
std::size_t valueCount(const nlohmann::json& shape, std::vector<long>& dims) {
    // Starting at 1 makes an empty shape a scalar with one value. [7, 7, 3, 32] gives 4704.
    std::size_t count = 1;
    for (const auto& dim : shape) {
        if (!dim.is_number_integer()) throw std::runtime_error("dimensión no entera");
        const long value = dim.get<long>();
        if (value < 0) throw std::runtime_error("dimensión negativa");
        const auto size = static_cast<std::size_t>(value);
        // Dividing the limit avoids the overflow being tested for, and the 4 leaves room for the
        // later count * 4 bytes. A zero dimension skips the division and makes the count 0.
        if (size != 0 && count > std::numeric_limits<std::size_t>::max() / 4 / size) {
            throw std::runtime_error("tensor demasiado grande");
        }
        count *= size;
        dims.push_back(value);
    }
    return count;
}

}  // namespace

std::optional<TfjsWeights> TfjsWeights::read(const std::filesystem::path& manifest,
                                             std::string& error) {
    auto text = readAll(manifest);
    if (!text) {
        error = "no se pudo leer " + manifest.string();
        return std::nullopt;
    }
    const auto folder = manifest.parent_path();
    auto weights = parse(
        std::string_view(text->data(), text->size()),
        [&](const std::string& shard) { return readAll(folder / shard); }, error);
    // Errors about a single tensor have neither prefix and pass through unchanged, already
    // starting with the tensor's name.
    if (!weights && error.starts_with(manifestErrorPrefix)) {
        error = manifest.filename().string() + ": " + error.substr(manifestErrorPrefix.size());
    } else if (!weights && error.starts_with(shardErrorPrefix)) {
        error = "no se pudo leer " + (folder / error.substr(shardErrorPrefix.size())).string();
    }
    return weights;
}

std::optional<TfjsWeights> TfjsWeights::parse(std::string_view manifest, const ShardReader& shards,
                                              std::string& error) {
    // Checked on the raw text, before the JSON parser sees it.
    if (!jsonNestingAtMost(manifest, 16)) {
        error = std::string(manifestErrorPrefix) + "anidado demasiado hondo";
        return std::nullopt;
    }
    // A missing key, a value of the wrong type and the errors of `valueCount` all arrive as
    // exceptions and become manifest errors in the handler below.
    try {
        const auto groups = nlohmann::json::parse(manifest);
        TfjsWeights result;
        for (const auto& group : groups) {
            // A group's shards form one byte stream; its tensors follow each other in it.
            std::vector<char> bytes;
            for (const auto& shard : group.at("paths")) {
                const auto name = shard.get<std::string>();
                // Shards sit next to the manifest: a path elsewhere is not one of them.
                auto data = name.find('/') == std::string::npos && name != ".." && name != "."
                                ? shards(name)
                                : std::nullopt;
                // A refused name and a shard the reader could not supply end in the same error.
                if (!data) {
                    error = std::string(shardErrorPrefix) + name;
                    return std::nullopt;
                }
                bytes.insert(bytes.end(), data->begin(), data->end());
            }
            // Stays at or below bytes.size(), which keeps the subtraction in the size check from
            // wrapping around.
            std::size_t offset = 0;
            for (const auto& entry : group.at("weights")) {
                TfjsTensor tensor;
                const std::size_t count = valueCount(entry.at("shape"), tensor.shape);
                const auto name = entry.at("name").get<std::string>();
                if (entry.at("dtype").get<std::string>() != "float32") {
                    error = name + ": tipo no admitido";
                    return std::nullopt;
                }
                const bool quantised = entry.contains("quantization");
                if (quantised &&
                    entry.at("quantization").at("dtype").get<std::string>() != "uint8") {
                    error = name + ": cuantización no admitida";
                    return std::nullopt;
                }
                // Checked before anything is allocated: a shape may claim far more than the
                // shards hold.
                const std::size_t size = quantised ? count : count * 4;
                if (bytes.size() - offset < size) {
                    error = name + ": faltan datos";
                    return std::nullopt;
                }
                tensor.values.resize(count);
                if (quantised) {
                    const auto& q = entry.at("quantization");
                    const float scale = q.at("scale").get<float>();
                    const float min = q.at("min").get<float>();
                    for (std::size_t i = 0; i < count; ++i) {
                        // The cast to uint8_t comes first because char may be signed, and bytes
                        // from 128 up would turn negative. With scale 0.01 and min −1, byte 200
                        // becomes 200 · 0.01 − 1 = 1.
                        tensor.values[i] =
                            static_cast<float>(static_cast<std::uint8_t>(bytes[offset + i])) *
                                scale +
                            min;
                    }
                } else if (count > 0) {
                    // Copied bytewise because `offset` need not be a multiple of 4 after a
                    // quantised tensor. The bytes are taken in the machine's own order.
                    std::memcpy(tensor.values.data(), bytes.data() + offset, size);
                }
                offset += size;
                result.tensors.emplace(name, std::move(tensor));
            }
        }
        return result;
    } catch (const std::exception& e) {
        error = std::string(manifestErrorPrefix) + e.what();
        return std::nullopt;
    }
}

}  // namespace ojovela::linux_platform
