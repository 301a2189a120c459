#include "platform/linux/face/TfjsWeights.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace ojovela::linux_platform {

namespace {

std::optional<std::vector<char>> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::optional<TfjsWeights> TfjsWeights::read(const std::filesystem::path& manifest,
                                             std::string& error) {
    auto text = readAll(manifest);
    if (!text) {
        error = "no se pudo leer " + manifest.string();
        return std::nullopt;
    }
    try {
        const auto groups = nlohmann::json::parse(text->begin(), text->end());
        TfjsWeights result;
        for (const auto& group : groups) {
            // A group's shards form one byte stream; its tensors follow each other in it.
            std::vector<char> bytes;
            for (const auto& shard : group.at("paths")) {
                auto data = readAll(manifest.parent_path() / shard.get<std::string>());
                if (!data) {
                    error = "no se pudo leer " +
                            (manifest.parent_path() / shard.get<std::string>()).string();
                    return std::nullopt;
                }
                bytes.insert(bytes.end(), data->begin(), data->end());
            }
            std::size_t offset = 0;
            for (const auto& entry : group.at("weights")) {
                TfjsTensor tensor;
                std::size_t count = 1;
                for (const auto& dim : entry.at("shape")) {
                    tensor.shape.push_back(dim.get<long>());
                    if (tensor.shape.back() < 0) throw std::runtime_error("dimensión negativa");
                    count *= static_cast<std::size_t>(tensor.shape.back());
                }
                const auto name = entry.at("name").get<std::string>();
                if (entry.at("dtype").get<std::string>() != "float32") {
                    error = name + ": tipo no admitido";
                    return std::nullopt;
                }
                tensor.values.resize(count);
                if (entry.contains("quantization")) {
                    const auto& q = entry.at("quantization");
                    if (q.at("dtype").get<std::string>() != "uint8") {
                        error = name + ": cuantización no admitida";
                        return std::nullopt;
                    }
                    if (offset > bytes.size() || bytes.size() - offset < count) {
                        error = name + ": faltan datos";
                        return std::nullopt;
                    }
                    const float scale = q.at("scale").get<float>();
                    const float min = q.at("min").get<float>();
                    for (std::size_t i = 0; i < count; ++i) {
                        tensor.values[i] =
                            static_cast<float>(static_cast<std::uint8_t>(bytes[offset + i])) *
                                scale +
                            min;
                    }
                    offset += count;
                } else {
                    if (offset > bytes.size() || bytes.size() - offset < count * 4) {
                        error = name + ": faltan datos";
                        return std::nullopt;
                    }
                    std::memcpy(tensor.values.data(), bytes.data() + offset, count * 4);
                    offset += count * 4;
                }
                result.tensors.emplace(name, std::move(tensor));
            }
        }
        return result;
    } catch (const std::exception& e) {
        error = manifest.filename().string() + ": " + e.what();
        return std::nullopt;
    }
}

}  // namespace ojovela::linux_platform
