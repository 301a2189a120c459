// The face-api weights: a manifest, a NUL byte, then the bytes every shard it names holds.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/linux/face/TfjsWeights.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ojovela::linux_platform::TfjsWeights;
    const char* text = reinterpret_cast<const char*>(data);
    const auto* nul = static_cast<const char*>(std::memchr(text, 0, size));
    const std::size_t manifestSize = nul != nullptr ? static_cast<std::size_t>(nul - text) : size;
    const std::vector<char> shard(nul != nullptr ? nul + 1 : text + size, text + size);
    std::string error;
    const auto weights = TfjsWeights::parse(
        std::string_view(text, manifestSize),
        [&](const std::string&) { return std::optional<std::vector<char>>(shard); }, error);
    if (weights) {
        for (const auto& [name, tensor] : weights->tensors) {
            std::size_t count = 1;
            for (long dim : tensor.shape) count *= static_cast<std::size_t>(dim);
            if (count != tensor.values.size()) __builtin_trap();
        }
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
