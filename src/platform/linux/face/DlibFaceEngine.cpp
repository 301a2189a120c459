#include "platform/linux/face/DlibFaceEngine.h"

#include <atomic>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/interpolation.h>

#include "platform/linux/face/FrameImage.h"
#include "platform/linux/face/HeadPose.h"
#include "platform/linux/face/RecognitionNet.h"

namespace ojovela::linux_platform {

namespace {

// The landmarks found by the last `detectFaces` on this thread, so that the detail step of
// the same frame does not fit them again. Holding the bytes keeps their address unique.
struct RecentShapes {
    std::uint64_t engine = 0;  // which engine fitted them
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::vector<std::pair<Rect, dlib::full_object_detection>> shapes;
};
thread_local RecentShapes recentShapes;

// The face box the last detection on this thread found, in the shrunk picture, so that the
// next frame of the same stream is searched only around it.
struct FaceTrack {
    bool valid = false;
    int width = 0, height = 0;  // of the frame it was found in
    Date at;
    dlib::rectangle box;  // the widest face
    int sinceFull = 0;    // frames searched near the box since the last full search
};
thread_local std::map<std::uint64_t, FaceTrack> faceTracks;  // by engine

// A track older than this belongs to an earlier scan: its face may be anywhere now.
constexpr double kTrackLifetime = 0.5;
// How far around the last box the next frame is searched, in box widths on each side: a head
// moving fast at 15 frames per second stays well inside.
constexpr double kTrackMargin = 0.5;

constexpr double kTrackScaleTolerance = 0.1;

const dlib::rectangle& widest(const std::vector<dlib::rectangle>& boxes) {
    return *std::max_element(boxes.begin(), boxes.end(),
                             [](const auto& a, const auto& b) { return a.width() < b.width(); });
}

// The part of a `width` × `height` picture searched for a face last seen at `box`, its corner
// on the detector's 8-pixel cell grid so that the cells fall as in a full search.
dlib::rectangle trackRegion(const dlib::rectangle& box, long width, long height) {
    const long margin = std::lround(box.width() * kTrackMargin);
    const long left = std::max(0L, (box.left() - margin) / 8 * 8);
    const long top = std::max(0L, (box.top() - margin) / 8 * 8);
    return dlib::rectangle(left, top, std::min(width - 1, box.right() + margin),
                           std::min(height - 1, box.bottom() + margin));
}

// The detector's window is 80 pixels and each level of its pyramid is 5/6 of the one above, so
// a face `width` wide is found on the level where it is about 80. The searched region is
// shrunk to the level above that one: the levels finer than it cannot find that face, and
// they are most of the work. Boxes then keep the sizes a full search gives them.
double trackScale(long width) {
    constexpr double window = 80, step = 6.0 / 5.0;
    const long level = std::lround(std::log(std::max(1.0, width / window)) / std::log(step));
    return level <= 1 ? 1.0 : std::pow(1 / step, static_cast<double>(level - 1));
}

// The faces in `region` of `gray`, searched on a copy of it shrunk by `scale`, as boxes of
// `gray`.
std::vector<dlib::rectangle> facesIn(dlib::frontal_face_detector& detector,
                                     const dlib::array2d<unsigned char>& gray,
                                     const dlib::rectangle& region, double scale) {
    dlib::array2d<unsigned char> part(region.height(), region.width());
    for (long y = 0; y < part.nr(); ++y)
        for (long x = 0; x < part.nc(); ++x) part[y][x] = gray[region.top() + y][region.left() + x];
    std::vector<dlib::rectangle> found;
    if (scale == 1.0) {
        for (const auto& r : detector(part))
            found.push_back(dlib::translate_rect(r, region.tl_corner()));
        return found;
    }
    dlib::array2d<unsigned char> shrunk(std::lround(part.nr() * scale),
                                        std::lround(part.nc() * scale));
    dlib::resize_image(part, shrunk);
    const auto back = [&](long v) { return std::lround(static_cast<double>(v) / scale); };
    for (const auto& r : detector(shrunk)) {
        found.push_back(dlib::translate_rect(
            dlib::rectangle(back(r.left()), back(r.top()), back(r.right()), back(r.bottom())),
            region.tl_corner()));
    }
    return found;
}
std::atomic<std::uint64_t> engineCount{0};

Point lowerLeft(const dlib::point& p, long height) {
    return {static_cast<double>(p.x()), static_cast<double>(height - p.y())};
}

std::vector<Point> region(const dlib::full_object_detection& shape, unsigned first, unsigned last,
                          long height) {
    std::vector<Point> points;
    for (unsigned i = first; i <= last && i < shape.num_parts(); ++i)
        points.push_back(lowerLeft(shape.part(i), height));
    return points;
}

// dlib rectangles are inclusive; Vision-style boxes are normalised with the origin lower left.
Rect normalisedBox(const dlib::rectangle& r, double width, double height) {
    return {r.left() / width, (height - (r.bottom() + 1)) / height, r.width() / width,
            r.height() / height};
}

dlib::rectangle pixelBox(const Rect& box, double width, double height) {
    const auto left = std::lround(box.x * width);
    const auto top = std::lround(height - (box.y + box.height) * height);
    return dlib::rectangle(left, top, left + std::lround(box.width * width) - 1,
                           top + std::lround(box.height * height) - 1);
}

// The recogniser's aligned chip. dlib cannot interpolate images with an alpha channel, so the
// chip's neighbourhood is copied to RGB first; a face is a small part of the frame.
dlib::matrix<dlib::rgb_pixel> faceChip(const Frame& frame,
                                       const dlib::full_object_detection& shape) {
    auto details =
        dlib::get_face_chip_details(shape, RecognitionNet::chipSize, RecognitionNet::chipPadding);
    const auto& r = details.rect;
    const double c = std::abs(std::cos(details.angle)), s = std::abs(std::sin(details.angle));
    const double halfWidth = (r.width() * c + r.height() * s) / 2 + 2;
    const double halfHeight = (r.width() * s + r.height() * c) / 2 + 2;
    const auto centre = dlib::center(r);
    const long left = std::max(0L, static_cast<long>(std::floor(centre.x() - halfWidth)));
    const long top = std::max(0L, static_cast<long>(std::floor(centre.y() - halfHeight)));
    const long right =
        std::min<long>(frame.width - 1, static_cast<long>(std::ceil(centre.x() + halfWidth)));
    const long bottom =
        std::min<long>(frame.height - 1, static_cast<long>(std::ceil(centre.y() + halfHeight)));

    dlib::matrix<dlib::rgb_pixel> patch;
    if (right < left || bottom < top) {
        patch.set_size(1, 1);
        patch(0, 0) = dlib::rgb_pixel(0, 0, 0);
    } else {
        patch.set_size(bottom - top + 1, right - left + 1);
        for (long y = top; y <= bottom; ++y) {
            const std::uint8_t* p = frame.row(static_cast<int>(y)) + left * 4;
            for (long x = left; x <= right; ++x, p += 4)
                patch(y - top, x - left) = dlib::rgb_pixel(p[2], p[1], p[0]);
        }
    }
    details.rect = dlib::translate_rect(details.rect, dlib::dpoint(-left, -top));
    dlib::matrix<dlib::rgb_pixel> chip;
    dlib::extract_image_chip(patch, details, chip);
    return chip;
}

}  // namespace

struct DlibFaceEngine::Impl {
    // Nothing is built here: the detector alone is a second of processor time and megabytes
    // that a program waiting in the tray does not need. It is built with the models.
    Impl(const FaceModels& models, Log& log) : models(models), log(log) {}
    ~Impl() {
        if (loader.joinable()) loader.join();
    }

    const FaceModels& models;
    Log& log;
    // Every use waits here until the models are in; the first one loads them.
    std::once_flag loaded;
    std::once_flag preparing;
    std::thread loader;

    void ensureLoaded() {
        std::call_once(loaded, [this] { load(); });
    }
    void load();

    const std::uint64_t id = ++engineCount;
    std::optional<dlib::frontal_face_detector> prototype;  // set by `load`
    std::optional<dlib::shape_predictor> landmarks;
    std::unique_ptr<RecognitionNet> recognition;

    // The detector keeps scratch state while it runs; each concurrent caller takes its own.
    std::mutex mutex;  // guards `idle`
    std::vector<std::unique_ptr<dlib::frontal_face_detector>> idle;

    std::unique_ptr<dlib::frontal_face_detector> takeDetector() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                auto detector = std::move(idle.back());
                idle.pop_back();
                return detector;
            }
        }
        return std::make_unique<dlib::frontal_face_detector>(*prototype);
    }
    void give(std::unique_ptr<dlib::frontal_face_detector> detector) {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(detector));
    }
    // The detector's boxes in the shrunk picture `gray` of `frame`.
    std::vector<dlib::rectangle> findFaces(const Frame& frame,
                                           const dlib::array2d<unsigned char>& gray,
                                           int fullSearchEvery);
};

void DlibFaceEngine::Impl::load() {
    // The three parts load side by side: the first scan after a lock waits for all of them.
    auto detector =
        std::async(std::launch::async, [] { return dlib::get_frontal_face_detector(); });
    std::string error;
    auto net = std::async(std::launch::async, [this, &error] {
        return RecognitionNet::load(models.recognition, error);
    });
    try {
        dlib::shape_predictor predictor;
        dlib::deserialize(models.landmarks.string()) >> predictor;
        if (predictor.num_parts() == 68) landmarks = std::move(predictor);
    } catch (const std::exception&) {
    }
    if (!landmarks)
        log.log("análisis: no se pudo cargar el modelo de puntos " + models.landmarks.string() +
                "; no se describirá ninguna cara");

    prototype = detector.get();
    recognition = net.get();
    if (!recognition)
        log.log("análisis: sin modelo de huellas (" + error + "); las muestras irán sin huella");
}

DlibFaceEngine::DlibFaceEngine(FaceModels models, Log& log, int shrink, int fullSearchEvery)
    : models_(std::move(models)),
      shrink_(shrink < 1 ? 1 : shrink),
      fullSearchEvery_(fullSearchEvery < 1 ? 1 : fullSearchEvery),
      impl_(std::make_unique<Impl>(models_, log)) {}

DlibFaceEngine::~DlibFaceEngine() = default;

void DlibFaceEngine::prepare() {
    std::call_once(impl_->preparing, [impl = impl_.get()] {
        impl->loader = std::thread([impl] { impl->ensureLoaded(); });
    });
}

std::vector<dlib::rectangle> DlibFaceEngine::Impl::findFaces(
    const Frame& frame, const dlib::array2d<unsigned char>& gray, int fullSearchEvery) {
    auto detector = takeDetector();
    auto& track = faceTracks[id];
    const bool tracking = track.valid && track.width == frame.width &&
                          track.height == frame.height && track.sinceFull + 1 < fullSearchEvery &&
                          frame.timestamp - track.at > 0 &&
                          frame.timestamp - track.at < kTrackLifetime;
    std::vector<dlib::rectangle> found;
    if (tracking) {
        const auto region = trackRegion(track.box, gray.nc(), gray.nr());
        found = facesIn(*detector, gray, region, trackScale(track.box.width()));
        ++track.sinceFull;
        // A face found at another scale than the last is taken from a full search: the
        // cropped picture's coarser levels fall differently, and a search of the whole frame
        // may well have kept the earlier scale.
        if (!found.empty() && std::abs(widest(found).width() - double(track.box.width())) >
                                  kTrackScaleTolerance * track.box.width())
            found.clear();
    }
    // Lost, due for a full search (a wider face may have come into view), or a new stream.
    if (found.empty()) {
        found = (*detector)(gray);
        track.sinceFull = 0;
    }
    give(std::move(detector));

    if (found.empty()) {
        track = {};
        return found;
    }
    track.valid = true;
    track.width = frame.width;
    track.height = frame.height;
    track.at = frame.timestamp;
    track.box = widest(found);
    return found;
}

bool DlibFaceEngine::hasLandmarks() const {
    impl_->ensureLoaded();
    return impl_->landmarks.has_value();
}
bool DlibFaceEngine::hasRecognition() const {
    impl_->ensureLoaded();
    return impl_->recognition != nullptr;
}

std::optional<std::vector<FaceObservation>> DlibFaceEngine::detectFaces(const Frame& frame) {
    if (!frame.hasImage()) return std::nullopt;
    impl_->ensureLoaded();
    const double width = frame.width, height = frame.height;

    std::vector<dlib::rectangle> found;
    try {
        dlib::array2d<unsigned char> gray;
        shrinkToGray(frame, shrink_, gray);
        found = impl_->findFaces(frame, gray, fullSearchEvery_);
    } catch (const std::exception&) {
        return std::nullopt;
    }

    RecentShapes recent{impl_->id, frame.bytes, {}};
    std::vector<FaceObservation> faces;
    const FrameImage image(frame);
    for (const auto& small : found) {
        const dlib::rectangle r(small.left() * shrink_, small.top() * shrink_,
                                (small.right() + 1) * shrink_ - 1,
                                (small.bottom() + 1) * shrink_ - 1);
        FaceObservation face;
        face.boundingBox = normalisedBox(r, width, height);
        // Yaw and pitch belong to the face step, as with detectors that estimate them; the
        // fit needs the landmarks, which the detail step then reuses.
        if (impl_->landmarks) {
            auto shape = (*impl_->landmarks)(image, r);
            const auto at = [&](unsigned i) {
                return std::array<double, 2>{static_cast<double>(shape.part(i).x()),
                                             static_cast<double>(shape.part(i).y())};
            };
            if (auto angles = estimateHeadPose({at(30), at(8), at(36), at(45), at(48), at(54)},
                                               width, height)) {
                face.yaw = angles->yaw;
                face.pitch = angles->pitch;
            }
            recent.shapes.emplace_back(face.boundingBox, std::move(shape));
        }
        faces.push_back(face);
    }
    recentShapes = std::move(recent);
    return faces;
}

std::optional<FaceDetails> DlibFaceEngine::describeFace(const Frame& frame,
                                                        const FaceObservation& face,
                                                        bool wantPrint) {
    if (!frame.hasImage()) return std::nullopt;
    impl_->ensureLoaded();
    FaceDetails details;
    if (!impl_->landmarks) return details;

    const long height = frame.height;
    const FrameImage image(frame);
    std::optional<dlib::full_object_detection> shape;
    if (recentShapes.engine == impl_->id && recentShapes.bytes == frame.bytes) {
        for (const auto& [box, known] : recentShapes.shapes) {
            if (box == face.boundingBox) {
                shape = known;
                break;
            }
        }
    }
    if (!shape) shape = (*impl_->landmarks)(image, pixelBox(face.boundingBox, frame.width, height));
    if (shape->num_parts() != 68) return details;

    // "Left" and "right" are as seen in the camera image, which is not mirrored: points 36–41
    // outline the eye on the image's left.
    details.landmarks =
        FaceLandmarks{region(*shape, 36, 41, height), region(*shape, 42, 47, height),
                      region(*shape, 27, 35, height), region(*shape, 48, 59, height)};

    if (wantPrint && impl_->recognition) {
        auto print = impl_->recognition->compute(faceChip(frame, *shape));
        bool usable = print.size() == RecognitionNet::printLength;
        for (float v : print) usable = usable && std::isfinite(v);
        if (usable) details.print = FacePrint(print.begin(), print.end());
    }
    return details;
}

}  // namespace ojovela::linux_platform
