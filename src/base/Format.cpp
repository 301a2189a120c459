#include "base/Format.h"

#include <algorithm>
#include <charconv>

namespace ojovela {

// std::to_chars ignores the process locale, which a toolkit may set to one that writes "0,30".
std::string fixed(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 100);
    // The largest double has 309 integer digits.
    char buffer[320 + 100];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

std::string shortest(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace ojovela
