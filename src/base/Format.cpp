#include "base/Format.h"

#include <charconv>
#include <cstdio>

namespace ojovela {

std::string fixed(double value, int decimals) {
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (length < 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string shortest(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace ojovela
