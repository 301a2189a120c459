#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "face/Frame.h"

namespace ojovela::test {

// A BGRA frame painted by `colourAt(x, y)`, with a few bytes of row padding as drivers leave.
inline Frame paintedFrame(int width, int height, const std::function<QColor(int, int)>& colourAt,
                          std::uint64_t sequence = 1) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4 + 8;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QColor c = colourAt(x, y);
            std::uint8_t* p = bytes->data() + stride * y + x * 4;
            p[0] = static_cast<std::uint8_t>(c.blue());
            p[1] = static_cast<std::uint8_t>(c.green());
            p[2] = static_cast<std::uint8_t>(c.red());
            p[3] = 255;
        }
    }
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    frame.bytes = std::move(bytes);
    frame.sequence = sequence;
    return frame;
}

// Red on the camera's left half, blue on its right: a mirror shows them the other way round.
inline Frame halvesFrame(int width, int height, std::uint64_t sequence = 1) {
    return paintedFrame(
        width, height,
        [width](int x, int) { return x < width / 2 ? QColor(220, 30, 30) : QColor(30, 30, 220); },
        sequence);
}

inline bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace ojovela::test
