#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

// The distance between two face prints, shared by the store's precomputed norms and its
// on-the-fly comparisons so that both give the same bits.
namespace ojovela::printmaths {

inline constexpr float minimumDenominator = 1.1920929e-7f;  // 2^-23

struct Sums {
    float dot = 0;
    float normA = 0;
    float normB = 0;
};

// Eight independent lanes let the compiler vectorise the loop. Every dot product and norm
// goes through here, so a precomputed norm is bit for bit the one computed on the fly.
inline float dot(const float* a, const float* b, std::size_t n) {
    constexpr std::size_t lanes = 8;
    float lane[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (std::size_t l = 0; l < lanes; ++l) lane[l] += a[i + l] * b[i + l];
    }
    float sum = 0;
    for (std::size_t l = 0; l < lanes; ++l) sum += lane[l];
    for (; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

inline Sums sums(const float* a, const float* b, std::size_t n) {
    return {dot(a, b, n), dot(a, a, n), dot(b, b, n)};
}

inline float cosineDistance(const Sums& s) {
    const float denominator = std::max(std::sqrt(s.normA * s.normB), minimumDenominator);
    return 1.0f - s.dot / denominator;
}

}  // namespace ojovela::printmaths
