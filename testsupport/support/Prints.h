#pragma once

#include <cmath>

#include "store/FaceStore.h"

namespace ojovela::test {

// Prints at chosen distances from `referencePrint`, for rules with a strict "below".
// A cosine distance near these limits is 1 minus a float in [0.5, 1), so it only takes
// multiples of 2^-24: a limit such as 0.15f itself is never reached, and the boundary is
// tested with the nearest distances on either side of it.
inline const FacePrint referencePrint = {1.0f, 0.0f};

struct PrintsAround {
    FacePrint below;      // the largest reachable distance under the limit
    FacePrint atOrAbove;  // the smallest reachable distance at or over it
};

// `print` with zeros appended up to `length` floats: the same distances, another length.
inline FacePrint padded(FacePrint print, std::size_t length) {
    if (print.size() < length) print.resize(length, 0.0f);
    return print;
}

inline PrintsAround printsAround(float limit, std::size_t length = 2) {
    const double angle = std::acos(1.0 - static_cast<double>(limit));
    PrintsAround result;
    float bestBelow = -1, bestAbove = 10;
    float x = static_cast<float>(std::cos(angle));
    for (int i = 0; i < 40; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i < 80; ++i, x = std::nextafter(x, 2.0f)) {
        const FacePrint candidate = {x, static_cast<float>(std::sin(angle))};
        const float d = FaceStore::printDistance(referencePrint, candidate);
        if (d < limit && d > bestBelow) bestBelow = d, result.below = candidate;
        if (d >= limit && d < bestAbove) bestAbove = d, result.atOrAbove = candidate;
    }
    result.below = padded(std::move(result.below), length);
    result.atOrAbove = padded(std::move(result.atOrAbove), length);
    return result;
}

}  // namespace ojovela::test
