#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/linux/face/DlibFaceEngine.h"
#include "platform/linux/face/ImageFrames.h"
#include "platform/sim/RecordingLog.h"

namespace ojovela::linux_platform::fixture {

// The real engine with the Debian landmark model and the recognition model the build converted,
// loaded once for all tests of a program (loading takes about a second).
inline FaceModels testModels() {
    return {"/usr/share/dlib/shape_predictor_68_face_landmarks.dat", OJOVELA_TEST_FACE_MODEL};
}

inline DlibFaceEngine& sharedEngine() {
    static sim::RecordingLog log;
    static DlibFaceEngine engine(testModels(), log);
    return engine;
}

// One of face-api's demo photos, scaled to cover a 720p frame like a camera picture.
inline Frame photo(const std::string& name) {
    std::string error;
    auto frame = readImageFrame(std::string(OJOVELA_TEST_FACE_PHOTOS) + "/" + name, error);
    EXPECT_TRUE(frame) << error << " (scripts/fetch-face-model.sh fetches the photos)";
    return frame ? coverFrame(*frame, 1280, 720) : Frame{};
}

// The frame with every pixel moved by (dx, dy) and its colours scaled, as the next picture of
// a camera might differ.
inline Frame shifted(const Frame& frame, int dx, int dy, double gain) {
    Frame out = frame;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.bytes->size());
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const int sx = std::clamp(x - dx, 0, frame.width - 1);
            const int sy = std::clamp(y - dy, 0, frame.height - 1);
            const auto* s = frame.row(sy) + sx * 4;
            auto* d = bytes->data() + frame.stride * y + x * 4;
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<std::uint8_t>(std::min(255.0, s[k] * gain));
            d[3] = 255;
        }
    out.bytes = std::move(bytes);
    return out;
}

inline Frame mirrored(const Frame& frame) {
    Frame out = frame;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.bytes->size());
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            std::copy_n(frame.row(y) + (frame.width - 1 - x) * 4, 4,
                        bytes->data() + frame.stride * y + x * 4);
    out.bytes = std::move(bytes);
    return out;
}

// The frame enlarged `factor` times around (cx, cy) in pixels, top left origin, as a face
// nearer the camera would be.
inline Frame zoomed(const Frame& frame, double cx, double cy, double factor) {
    Frame out = frame;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.bytes->size());
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const auto sx = static_cast<int>(cx + (x - frame.width / 2.0) / factor);
            const auto sy = static_cast<int>(cy + (y - frame.height / 2.0) / factor);
            std::copy_n(frame.row(std::clamp(sy, 0, frame.height - 1)) +
                            std::clamp(sx, 0, frame.width - 1) * 4,
                        4, bytes->data() + frame.stride * y + x * 4);
        }
    out.bytes = std::move(bytes);
    return out;
}

inline Point centroid(const std::vector<Point>& points) {
    Point c;
    for (const auto& p : points) c.x += p.x / points.size(), c.y += p.y / points.size();
    return c;
}

// How far the nose lies right of the eye midpoint, in eye distances.
inline double turnOf(const FaceLandmarks& landmarks) {
    const auto l = centroid(*landmarks.leftEye), r = centroid(*landmarks.rightEye);
    const auto n = centroid(*landmarks.nose);
    return (n.x - (l.x + r.x) / 2) / std::max(1.0, std::hypot(l.x - r.x, l.y - r.y));
}

}  // namespace ojovela::linux_platform::fixture
