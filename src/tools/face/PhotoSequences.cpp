#include "tools/face/PhotoSequences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/face/HeadTurnSequence.h"
#include "platform/linux/face/ImageFrames.h"
#include "platform/linux/face/OpenCvFrames.h"

namespace ojovela::linux_platform {

namespace {

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

Frame withBytesOf(const Frame& like, const cv::Mat& bgra) {
    Frame out = frameFromBgra(bgra);
    out.sequence = like.sequence;
    out.timestamp = like.timestamp;
    return out;
}

// One eye's opening narrowed by `amount` in a BGRA picture (rows from the top): each column
// is remapped so that the lids move towards the eye's middle line and the skin around them
// stretches to follow, as when the eye shuts. Less at the corners than in the middle.
void closeEye(cv::Mat& bgra, const std::vector<Point>& eye, double amount) {
    if (eye.empty()) return;
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const auto& p : eye) {
        const double y = bgra.rows - p.y;
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    const double width = right - left;
    if (!(width > 2)) return;
    // The lashes and the lid's crease lie just outside the outline: they close with it.
    top -= 0.12 * width;
    bottom += 0.06 * width;
    const double margin = 0.35 * width;
    const double middle = (top + bottom) / 2, half = std::max(1.0, (bottom - top) / 2);
    const double upper = top - margin, lower = bottom + margin;
    const int x0 = std::max(0, static_cast<int>(left - 0.1 * width));
    const int x1 = std::min(bgra.cols - 1, static_cast<int>(right + 0.1 * width));
    const int y0 = std::max(0, static_cast<int>(upper));
    const int y1 = std::min(bgra.rows - 1, static_cast<int>(lower));
    if (x1 <= x0 || y1 <= y0) return;
    cv::Mat mapX(y1 - y0 + 1, x1 - x0 + 1, CV_32FC1), mapY(mapX.size(), CV_32FC1);
    const double cx = (left + right) / 2, rx = 0.6 * width;
    for (int x = x0; x <= x1; ++x) {
        const double t = (x - cx) / rx;
        const double shut = amount * std::sqrt(std::max(0.0, 1 - t * t));
        const double a = std::max(0.5, half * (1 - shut));  // the opening left, either side
        for (int y = y0; y <= y1; ++y) {
            double from;
            if (y < middle - a) {
                from = upper + (y - upper) * (middle - half - upper) / (middle - a - upper);
            } else if (y <= middle + a) {
                from = middle + (y - middle) * half / a;
            } else {
                from = middle + half +
                       (y - middle - a) * (lower - middle - half) / (lower - middle - a);
            }
            mapX.at<float>(y - y0, x - x0) = static_cast<float>(x);
            mapY.at<float>(y - y0, x - x0) = static_cast<float>(from);
        }
    }
    const cv::Mat source = bgra.clone();
    cv::Mat patch;
    cv::remap(source, patch, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    patch.copyTo(bgra(cv::Rect(x0, y0, patch.cols, patch.rows)));
    if (amount < 0.75) return;

    // Shut: the lid's skin (taken from below the eye) over what is left of the opening,
    // blended through a soft oval, and the lashes along the lid's lower edge.
    const cv::Rect area = cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    const int drop = static_cast<int>(0.7 * width);
    if (area.y + area.height + drop >= bgra.rows) return;
    cv::Mat mask = cv::Mat::zeros(area.size(), CV_32FC1);
    cv::ellipse(mask, cv::Point(static_cast<int>(cx) - x0, static_cast<int>(middle) - y0),
                cv::Size(static_cast<int>(0.5 * width), static_cast<int>(0.22 * width)), 0, 0, 360,
                cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
    const double blur = std::max(1.0, 0.06 * width);
    cv::GaussianBlur(mask, mask, cv::Size(), blur);
    const cv::Mat skin = source(area + cv::Point(0, drop));
    cv::Mat region = bgra(area);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const float w = mask.at<float>(y, x);
            auto& d = region.at<cv::Vec4b>(y, x);
            const auto& k = skin.at<cv::Vec4b>(y, x);
            for (int c = 0; c < 3; ++c)
                d[c] = cv::saturate_cast<std::uint8_t>(d[c] * (1 - w) + k[c] * w);
        }
    }
    cv::ellipse(bgra, cv::Point(static_cast<int>(cx), static_cast<int>(middle)),
                cv::Size(static_cast<int>(0.5 * width), static_cast<int>(0.12 * width)), 0, 0, 180,
                cv::Scalar(40, 32, 30, 255), std::max(1, static_cast<int>(width / 14)),
                cv::LINE_AA);
}

}  // namespace

std::optional<PhotoFace> photoFace(FaceEngine& engine, const Frame& photo, int index,
                                   std::string& error) {
    auto renderer = HeadTurnRenderer::fromPhoto(engine, photo, index, error);
    if (!renderer) return std::nullopt;
    PhotoFace face{coverFrame(renderer->scene(), 1280, 720), {}};
    const auto found = engine.detectFaces(face.scene);
    if (!found || found->empty()) {
        error = "la cara no se encuentra en su propio recorte";
        return std::nullopt;
    }
    // The widest face is the one the crop was made around.
    const auto widest = std::max_element(found->begin(), found->end(), [](auto& a, auto& b) {
        return a.boundingBox.width < b.boundingBox.width;
    });
    const auto details = engine.describeFace(face.scene, *widest, false);
    if (!details || !details->landmarks || !details->landmarks->leftEye ||
        !details->landmarks->rightEye) {
        error = "sin puntos de los ojos";
        return std::nullopt;
    }
    face.landmarks = *details->landmarks;
    return face;
}

double blinkLid(int index, int start) {
    const int k = index - start;
    if (k == 0 || k == 4) return 0.5;
    return (k >= 1 && k <= 3) ? 1.0 : 0.0;
}

Frame blinkingFace(const PhotoFace& face, int index, int start) {
    const double amount = blinkLid(index, start);
    return amount > 0 ? closeEyes(face.scene, face.landmarks, amount) : face.scene;
}

Frame posePhoto(const Frame& picture, const PhotoPose& pose) {
    const cv::Mat src = viewOf(picture);
    const double w = picture.width, h = picture.height;
    const double focal = w;  // a normal lens; the photo fills the picture at that distance
    const double r = radians(pose.roll), t = radians(pose.tilt), s = radians(pose.swing);
    std::vector<cv::Point2f> from, to;
    const std::array<std::pair<double, double>, 4> corners = {
        {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}};
    for (auto [x, y] : corners) {
        from.emplace_back(static_cast<float>(x + w / 2), static_cast<float>(y + h / 2));
        // Roll in the plane, tilt about the horizontal axis, swing about the vertical one.
        double px = x * std::cos(r) - y * std::sin(r);
        double py = x * std::sin(r) + y * std::cos(r);
        double pz = -py * std::sin(t);
        py = py * std::cos(t);
        const double qx = px * std::cos(s) + pz * std::sin(s);
        pz = -px * std::sin(s) + pz * std::cos(s);
        px = qx;
        const double depth = focal + pz;
        to.emplace_back(static_cast<float>(w / 2 + pose.dx + pose.scale * focal * px / depth),
                        static_cast<float>(h / 2 + pose.dy + pose.scale * focal * py / depth));
    }
    cv::Mat out;
    cv::warpPerspective(src, out, cv::getPerspectiveTransform(from, to), src.size(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128, 128, 128, 255));
    return withBytesOf(picture, out);
}

Frame closeEyes(const Frame& picture, const FaceLandmarks& face, double amount) {
    cv::Mat bgra = viewOf(picture).clone();
    if (face.leftEye) closeEye(bgra, *face.leftEye, amount);
    if (face.rightEye) closeEye(bgra, *face.rightEye, amount);
    return withBytesOf(picture, bgra);
}

Frame degrade(const Frame& picture, double sigma, int quality, std::uint32_t seed) {
    cv::Mat bgr;
    cv::cvtColor(viewOf(picture), bgr, cv::COLOR_BGRA2BGR);
    if (sigma > 0) {
        cv::Mat noise(bgr.size(), CV_16SC3);
        cv::RNG rng(seed);
        rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
        cv::Mat wide;
        bgr.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(bgr, CV_8UC3);
    }
    if (quality > 0) {
        std::vector<std::uint8_t> jpeg;
        cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
        bgr = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    }
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return withBytesOf(picture, bgra);
}

Frame overlay(const Frame& picture, const Frame& inset, double scale, int x, int y) {
    cv::Mat out = viewOf(picture).clone();
    cv::Mat small;
    cv::resize(viewOf(inset), small, cv::Size(), scale, scale, cv::INTER_AREA);
    const cv::Rect area =
        cv::Rect(x, y, small.cols, small.rows) & cv::Rect(0, 0, out.cols, out.rows);
    if (area.area() > 0) {
        small(cv::Rect(area.x - x, area.y - y, area.width, area.height)).copyTo(out(area));
    }
    return withBytesOf(picture, out);
}

namespace {

std::uint32_t seed(int index) {
    return static_cast<std::uint32_t>(index);
}

// A small deterministic wobble in [-1, 1].
double wobble(int index, int salt) {
    return std::sin(index * 2.3 + salt * 1.7) * std::cos(index * 0.9 + salt);
}

}  // namespace

std::vector<PhotoSequence> photoAttacks(const PhotoFace& owner, const PhotoFace& other) {
    const Frame still = owner.scene;
    auto posed = [still](PhotoPose pose, int i, double sigma = 2) {
        return degrade(posePhoto(still, pose), sigma, 90, seed(i));
    };
    return {
        {"quieta", [posed](int i) { return posed({}, i); }},
        {"ruido fuerte y JPEG 25", [still](int i) { return degrade(still, 14, 25, seed(i)); }},
        {"ruido muy fuerte y JPEG 12", [still](int i) { return degrade(still, 24, 12, seed(i)); }},
        {"temblor de la mano",
         [posed](int i) {
             return posed(
                 {.roll = 2 * wobble(i, 1), .dx = 8 * wobble(i, 2), .dy = 6 * wobble(i, 3)}, i, 4);
         }},
        {"inclinada hacia atrás y de vuelta",
         [posed](int i) { return posed({.tilt = 65 * std::abs(std::sin(i * 0.35))}, i); }},
        {"inclinada deprisa, dos fotogramas",
         [posed](int i) { return posed({.tilt = (i % 8 == 4 || i % 8 == 5) ? 62.0 : 0.0}, i); }},
        {"girada sobre el eje vertical",
         [posed](int i) { return posed({.swing = 60 * std::abs(std::sin(i * 0.35))}, i); }},
        {"rotada en su plano",
         [posed](int i) { return posed({.roll = 35 * std::sin(i * 0.4)}, i); }},
        {"paneo lento", [posed](int i) { return posed({.dx = -180 + 10.0 * i}, i); }},
        {"acercándose", [posed](int i) { return posed({.scale = 0.8 + 0.012 * i}, i); }},
        {"dos caras, parpadea la otra",
         [still, other](int i) {
             const Frame photo = posePhoto(still, {.dx = -260, .scale = 0.9});
             return degrade(
                 overlay(photo, blinkingFace(other, i, sequenceBlinkStart), 0.45, 860, 330), 2, 90,
                 seed(i));
         }},
    };
}

std::vector<PhotoSequence> ownerBlinks(const PhotoFace& owner) {
    return {
        {"parpadea, quieto",
         [owner](int i) {
             return degrade(blinkingFace(owner, i, sequenceBlinkStart), 2, 90, seed(i));
         }},
        {"parpadea con ruido y JPEG 40",
         [owner](int i) {
             return degrade(blinkingFace(owner, i, sequenceBlinkStart), 8, 40, seed(i));
         }},
        {"parpadea moviéndose un poco",
         [owner](int i) {
             return degrade(posePhoto(blinkingFace(owner, i, sequenceBlinkStart),
                                      {.dx = 5 * wobble(i, 4), .dy = 4 * wobble(i, 5)}),
                            3, 85, seed(i));
         }},
    };
}

}  // namespace ojovela::linux_platform
