#include "platform/sim/ScriptedFaceEngine.h"

namespace ojovela::sim {

void ScriptedFaceEngine::play(HeadScript script) {
    play(std::move(script), clock_.now());
}

void ScriptedFaceEngine::play(HeadScript script, Date start) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
    start_ = start;
}

void ScriptedFaceEngine::show(Scene scene) {
    play(HeadScript().shot(0, [scene = std::move(scene)](double) { return scene; }));
}

void ScriptedFaceEngine::setPrintModelAvailable(bool available) {
    std::lock_guard lock(mutex_);
    printModel_ = available;
}

ScriptedFaceEngine::Stats ScriptedFaceEngine::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

Scene ScriptedFaceEngine::sceneFor(const Frame& frame) const {
    return script_.sceneAt(frame.timestamp - start_);
}

std::optional<std::vector<FaceObservation>> ScriptedFaceEngine::detectFaces(const Frame& frame) {
    std::lock_guard lock(mutex_);
    ++stats_.detections;
    const Scene scene = sceneFor(frame);
    if (scene.detectionFails) return std::nullopt;
    std::vector<FaceObservation> faces;
    for (const auto& pose : scene.faces) faces.push_back({pose.box, pose.yaw, pose.pitch});
    return faces;
}

std::optional<FaceDetails> ScriptedFaceEngine::describeFace(const Frame& frame,
                                                            const FaceObservation& face,
                                                            bool wantPrint) {
    std::lock_guard lock(mutex_);
    ++stats_.descriptions;
    if (wantPrint) ++stats_.printRequests;
    const Scene scene = sceneFor(frame);
    if (scene.detailFails) return std::nullopt;
    for (const auto& pose : scene.faces) {
        if (pose.box != face.boundingBox) continue;
        FaceDetails details;
        if (pose.landmarksFound) details.landmarks = landmarksFor(pose, frame.width, frame.height);
        if (wantPrint && printModel_) details.print = pose.print;
        return details;
    }
    return FaceDetails{};  // a face the script does not know: no landmarks
}

}  // namespace ojovela::sim
