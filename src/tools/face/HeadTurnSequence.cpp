#include "tools/face/HeadTurnSequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "face/FaceAnalyzer.h"
#include "platform/linux/face/ImageFrames.h"
#include "platform/linux/face/OpenCvFrames.h"

namespace ojovela::linux_platform {

namespace {

constexpr double degrees = std::numbers::pi / 180;
// Shape of the surface, in face half-widths: how far the middle of the face stands out from
// its outline, and how far the nose ridge stands out from that, at its tip.
constexpr double faceDepth = 0.6;
constexpr double noseDepth = 0.4;
constexpr double noseWidth = 0.2;  // the ridge's spread (standard deviation) across
constexpr double noseEnds = 0.12;  // and beyond its two ends
// Beyond the outline the warp fades out, to nothing at this many radii.
constexpr double blendOut = 1.4;
// Well inside the analyzer's "looking straight" (0.08).
constexpr double straightTurn = 0.03;

Point centroid(const std::vector<Point>& points) {
    Point c;
    for (const auto& p : points) c.x += p.x / points.size(), c.y += p.y / points.size();
    return c;
}

// Pixels with the origin top left, from the engine's lower-left ones.
Point topLeft(Point p, int height) {
    return {p.x, height - p.y};
}

std::optional<FaceLandmarks> landmarksOf(FaceEngine& engine, const Frame& frame,
                                         const FaceObservation& face);

// The analyzer's turn of the widest face in `frame`, at the size the file camera plays it.
std::optional<double> turnIn(FaceEngine& engine, const Frame& scene) {
    const Frame frame = coverFrame(scene, 1280, 720);
    const auto faces = engine.detectFaces(frame);
    if (!faces || faces->empty()) return std::nullopt;
    const auto widest = std::max_element(faces->begin(), faces->end(), [](auto& a, auto& b) {
        return a.boundingBox.width < b.boundingBox.width;
    });
    const auto marks = landmarksOf(engine, frame, *widest);
    if (!marks) return std::nullopt;
    return FaceAnalyzer::measure(*marks->leftEye, *marks->rightEye, *marks->nose, *marks->outerLips)
        .turn;
}

std::optional<FaceLandmarks> landmarksOf(FaceEngine& engine, const Frame& frame,
                                         const FaceObservation& face) {
    auto details = engine.describeFace(frame, face, false);
    if (!details || !details->landmarks) return std::nullopt;
    const auto& marks = *details->landmarks;
    if (!marks.leftEye || !marks.rightEye || !marks.nose || marks.nose->size() < 4 ||
        !marks.outerLips)
        return std::nullopt;
    return marks;
}

double smoothStep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

std::optional<HeadTurnRenderer> HeadTurnRenderer::fromPhoto(FaceEngine& engine, const Frame& photo,
                                                            int face, std::string& error) {
    auto faces = engine.detectFaces(photo);
    if (!faces || face < 0 || face >= static_cast<int>(faces->size())) {
        error = "la foto no tiene la cara " + std::to_string(face) + " (tiene " +
                std::to_string(faces ? faces->size() : 0) + ")";
        return std::nullopt;
    }
    std::sort(faces->begin(), faces->end(),
              [](auto& a, auto& b) { return a.boundingBox.x < b.boundingBox.x; });
    const Rect box = (*faces)[face].boundingBox;

    // A 16:9 cut three face widths wide around the face; the photo's edge repeats where the cut
    // reaches past it.
    const double faceWidth = box.width * photo.width;
    const double cutWidth = faceWidth * 3, cutHeight = cutWidth * sceneHeight / sceneWidth;
    const double cx = box.midX() * photo.width, cy = (1 - box.midY()) * photo.height;
    const int margin = static_cast<int>(std::ceil(cutWidth));
    cv::Mat padded;
    cv::copyMakeBorder(viewOf(photo), padded, margin, margin, margin, margin, cv::BORDER_REPLICATE);
    const cv::Rect cut(static_cast<int>(std::lround(cx - cutWidth / 2)) + margin,
                       static_cast<int>(std::lround(cy - cutHeight / 2)) + margin,
                       static_cast<int>(std::lround(cutWidth)),
                       static_cast<int>(std::lround(cutHeight)));
    cv::Mat scene;
    cv::resize(padded(cut), scene, cv::Size(sceneWidth, sceneHeight), 0, 0, cv::INTER_AREA);
    Frame sceneFrame = frameFromBgra(scene);

    auto found = engine.detectFaces(sceneFrame);
    if (!found || found->empty()) {
        error = "no se encuentra la cara recortada";
        return std::nullopt;
    }
    const auto widest = std::max_element(found->begin(), found->end(), [](auto& a, auto& b) {
        return a.boundingBox.width < b.boundingBox.width;
    });
    const auto marks = landmarksOf(engine, sceneFrame, *widest);
    if (!marks) {
        error = "la cara recortada no tiene puntos";
        return std::nullopt;
    }
    return HeadTurnRenderer(std::move(sceneFrame), *marks);
}

HeadTurnRenderer::HeadTurnRenderer(Frame scene, const FaceLandmarks& landmarks)
    : scene_(std::move(scene)) {
    const int h = scene_.height;
    const Point left = topLeft(centroid(*landmarks.leftEye), h);
    const Point right = topLeft(centroid(*landmarks.rightEye), h);
    const Point mouth = topLeft(centroid(*landmarks.outerLips), h);
    const Point eyes{(left.x + right.x) / 2, (left.y + right.y) / 2};
    const double eyeDistance = std::hypot(right.x - left.x, right.y - left.y);
    // Proportions of an average face: its oval is about 2.4 eye distances wide and 3.1 high,
    // centred a quarter of the way from the eyes to the mouth.
    halfWidth_ = 1.2 * eyeDistance;
    halfHeight_ = 1.55 * eyeDistance;
    centre_ = {eyes.x + (mouth.x - eyes.x) / 4, eyes.y + (mouth.y - eyes.y) / 4};
    nasion_ = topLeft((*landmarks.nose)[0], h);
    noseTip_ = topLeft((*landmarks.nose)[3], h);
}

bool HeadTurnRenderer::straighten(FaceEngine& engine) {
    // Secant steps on the measured turn; the turn follows the yaw almost linearly.
    constexpr double probe = 10;
    double yaw = yawOffset_;
    auto turn = turnIn(engine, render(0, 0));
    if (!turn) return false;
    for (int step = 0; step < 4 && std::abs(*turn) > straightTurn; ++step) {
        yawOffset_ = yaw + probe;
        const auto probed = turnIn(engine, render(0, 0));
        if (!probed || *probed == *turn) return false;
        yaw -= *turn * probe / (*probed - *turn);
        yawOffset_ = yaw;
        turn = turnIn(engine, render(0, 0));
        if (!turn) return false;
    }
    return std::abs(*turn) <= straightTurn;
}

Frame HeadTurnRenderer::render(double yaw, double pitch, double gain) const {
    yaw += yawOffset_;
    const int w = scene_.width, h = scene_.height;
    const double a = halfWidth_;
    const double cosY = std::cos(yaw * degrees), sinY = std::sin(yaw * degrees);
    const double cosP = std::cos(pitch * degrees), sinP = std::sin(pitch * degrees);
    const double ridgeX = noseTip_.x - nasion_.x, ridgeY = noseTip_.y - nasion_.y;
    const double ridgeLength = std::max(1.0, std::hypot(ridgeX, ridgeY));

    // Where each point of the photo moves to, as an offset.
    cv::Mat moveX(h, w, CV_32F), moveY(h, w, CV_32F), gridX(h, w, CV_32F), gridY(h, w, CV_32F);
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const double x = u - centre_.x, y = v - centre_.y;
            const double r = std::hypot(x / a, y / halfHeight_);
            double z = r < 1 ? faceDepth * a * (1 - r * r) : 0;
            // The nose: a ridge from between the eyes to the tip, rising towards the tip.
            const double along =
                ((u - nasion_.x) * ridgeX + (v - nasion_.y) * ridgeY) / (ridgeLength * ridgeLength);
            const double across =
                std::abs((u - nasion_.x) * ridgeY - (v - nasion_.y) * ridgeX) / ridgeLength;
            const double past = (along < 0 ? -along : along > 1 ? along - 1 : 0) * ridgeLength;
            const double rise = 0.35 + 0.65 * std::clamp(along, 0.0, 1.0);
            z += noseDepth * a * rise * std::exp(-past * past / (2 * noseEnds * noseEnds * a * a)) *
                 std::exp(-across * across / (2 * noseWidth * noseWidth * a * a));
            // Turned about the vertical axis, then the horizontal one, seen from far away.
            const double x1 = x * cosY + z * sinY;
            const double z1 = -x * sinY + z * cosY;
            const double y1 = y * cosP - z1 * sinP;
            const double weight = 1 - smoothStep((r - 1) / (blendOut - 1));
            moveX.at<float>(v, u) = static_cast<float>((x1 - x) * weight);
            moveY.at<float>(v, u) = static_cast<float>((y1 - y) * weight);
            gridX.at<float>(v, u) = static_cast<float>(u);
            gridY.at<float>(v, u) = static_cast<float>(v);
        }
    }
    // The inverse, for each output pixel the photo's point that lands there: q = p + move(p)
    // solved by fixed-point steps p ← q − move(p), which converge while the surface is not
    // steeper than the turn can fold.
    cv::Mat mapX = gridX.clone(), mapY = gridY.clone(), atX, atY;
    for (int step = 0; step < 8; ++step) {
        cv::remap(moveX, atX, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::remap(moveY, atY, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        mapX = gridX - atX;
        mapY = gridY - atY;
    }
    cv::Mat turned;
    cv::remap(viewOf(scene_), turned, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    if (gain != 1) {
        std::vector<cv::Mat> channels;
        cv::split(turned, channels);
        for (int c = 0; c < 3; ++c) channels[c].convertTo(channels[c], -1, gain);
        cv::merge(channels, turned);
    }
    return frameFromBgra(turned);
}

std::vector<HeadDirection> circlePlan(int still, int perCircle, int circles, double yaw,
                                      double pitch) {
    // Eases from the centre to the top of the circle and back, as a head does not jump.
    const int ease = std::max(1, perCircle / 10);
    std::vector<HeadDirection> plan;
    for (int c = 0; c < circles; ++c) {
        plan.insert(plan.end(), static_cast<std::size_t>(std::max(0, still)), HeadDirection{});
        for (int k = 1; k <= ease; ++k) plan.push_back({0, pitch * k / ease});
        for (int k = 1; k <= perCircle; ++k) {
            const double turn = 2 * std::numbers::pi * k / perCircle;
            plan.push_back({yaw * std::sin(turn), pitch * std::cos(turn)});
        }
        for (int k = ease - 1; k >= 0; --k) plan.push_back({0, pitch * k / ease});
    }
    return plan;
}

}  // namespace ojovela::linux_platform
