#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "face/FaceEngine.h"
#include "platform/linux/face/FaceModels.h"

namespace ojovela::linux_platform {

// The face engine on Linux: dlib's HOG face detector on a shrunk grey copy of the frame, its
// 68-point landmarks, a head-pose fit for yaw and pitch, and dlib's ResNet face recogniser for
// the print. One engine serves every analyzer of the process; calls may overlap.
class DlibFaceEngine final : public FaceEngine {
  public:
    // The detector runs on the frame shrunk by this factor: 640 × 360 for a 720p frame, where
    // it takes a quarter of the full frame's time. It finds faces from about 80 pixels there,
    // so from about an eighth of a 720p frame's width.
    static constexpr int defaultShrink = 2;
    // Between full searches, a frame of the same stream is searched only around the face the
    // previous one showed (a third of the time); every this many frames, and whenever the
    // face is not found there, the whole frame is searched. 1 searches every frame in full.
    static constexpr int defaultFullSearchEvery = 5;

    // The models (about 100 MB) load at the first use, or in the background from `prepare`,
    // so that a program that only waits for the screen to lock does not hold them. Without the
    // landmark model no face is described; without the recognition model prints stay absent
    // (one log line says so) and the rest still works.
    DlibFaceEngine(FaceModels models, Log& log, int shrink = defaultShrink,
                   int fullSearchEvery = defaultFullSearchEvery);
    ~DlibFaceEngine() override;

    bool hasLandmarks() const;
    bool hasRecognition() const;
    const FaceModels& models() const { return models_; }
    int shrink() const { return shrink_; }

    void prepare() override;
    std::optional<std::vector<FaceObservation>> detectFaces(const Frame& frame) override;
    std::optional<FaceDetails> describeFace(const Frame& frame, const FaceObservation& face,
                                            bool wantPrint) override;
    // The ResNet recogniser's distances, whether or not its weights loaded.
    MatchProfile matchProfile() const override { return MatchProfile::resnet128(); }

  private:
    struct Impl;
    const FaceModels models_;
    const int shrink_;
    const int fullSearchEvery_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
