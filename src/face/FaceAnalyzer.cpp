#include "face/FaceAnalyzer.h"

#include <algorithm>
#include <cmath>

#include "base/Format.h"

namespace ojovela {

void FaceAnalyzer::Timing::record(bool counted, double detectSeconds, double restSeconds) {
    if (!counted) return;
    double detect = 0, rest = 0;
    {
        std::lock_guard guard(lock_);
        ++n_;
        detect_ += detectSeconds;
        rest_ += restSeconds;
        if (n_ < framesPerReport) return;
        detect = detect_;
        rest = rest_;
        n_ = 0;
        detect_ = 0;
        rest_ = 0;
    }
    // Logged outside the lock: the timing lock is never held together with another.
    const auto ms = [](double seconds) { return fixed(seconds / framesPerReport * 1000, 0); };
    log_.log("análisis: " + ms(detect + rest) + " ms por fotograma (cara " + ms(detect) +
             " + puntos y huella " + ms(rest) + ")");
}

Point FaceAnalyzer::centroid(const std::vector<Point>& points) {
    if (points.empty()) return {};
    double x = 0, y = 0;
    for (const auto& p : points) {
        x += p.x;
        y += p.y;
    }
    const auto count = static_cast<double>(points.size());
    return {x / count, y / count};
}

double FaceAnalyzer::heightToWidth(const std::vector<Point>& points) {
    if (points.empty()) return 0;
    auto [minX, maxX] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    auto [minY, maxY] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
    if (!(maxX->x > minX->x)) return 0;
    return (maxY->y - minY->y) / (maxX->x - minX->x);
}

FaceAnalyzer::Measures FaceAnalyzer::measure(const std::vector<Point>& leftEye,
                                             const std::vector<Point>& rightEye,
                                             const std::vector<Point>& nose,
                                             const std::vector<Point>& outerLips) {
    const Point l = centroid(leftEye), r = centroid(rightEye), n = centroid(nose),
                m = centroid(outerLips);
    const Point e{(l.x + r.x) * 0.5, (l.y + r.y) * 0.5};
    const double eyeDistance = std::hypot(r.x - l.x, r.y - l.y);
    const double mouthDrop = e.y - m.y;
    // Raised to a pixel: a degenerate face gives large values, never a division by zero.
    Measures result;
    result.turn = (n.x - e.x) / std::max(1.0, eyeDistance);
    result.tilt = (e.y - n.y) / std::max(1.0, mouthDrop);
    result.eyeOpenness = (heightToWidth(leftEye) + heightToWidth(rightEye)) * 0.5;
    // The eye line's slope as an angle, whichever eye an engine calls left: 0 when level.
    result.roll = std::atan((l.y - r.y) / ((l.x - r.x == 0) ? 1e-9 : (l.x - r.x)));
    result.faceHeight = mouthDrop / std::max(1.0, eyeDistance);
    return result;
}

std::optional<FaceSample> FaceAnalyzer::analyze(const Frame& frame, bool wantPrint) const {
    const Date t0 = clock_.now();
    const auto faces = engine_.detectFaces(frame);
    if (!faces || faces->empty()) return std::nullopt;

    // The widest face; the detector's earlier face wins a tie.
    const FaceObservation* chosen = &faces->front();
    for (const auto& face : *faces) {
        if (face.boundingBox.width > chosen->boundingBox.width) chosen = &face;
    }
    if (!(chosen->boundingBox.width > minimumFaceWidth)) return std::nullopt;

    const Date t1 = clock_.now();
    const auto details = engine_.describeFace(frame, *chosen, wantPrint);
    if (!details || !details->landmarks) return std::nullopt;
    const FaceLandmarks& marks = *details->landmarks;
    if (!marks.leftEye || !marks.rightEye || !marks.nose || !marks.outerLips) return std::nullopt;

    const Measures m = measure(*marks.leftEye, *marks.rightEye, *marks.nose, *marks.outerLips);
    FaceSample sample;
    sample.box = chosen->boundingBox;
    sample.turn = m.turn;
    sample.tilt = m.tilt;
    sample.yaw = chosen->yaw.value_or(0);
    sample.pitch = chosen->pitch.value_or(0);
    sample.eyeOpenness = m.eyeOpenness;
    sample.roll = m.roll;
    sample.faceHeight = m.faceHeight;
    sample.faces = static_cast<int>(faces->size());
    if (wantPrint) sample.print = details->print;

    timing_.record(wantPrint, t1 - t0, clock_.now() - t1);
    return sample;
}

}  // namespace ojovela
