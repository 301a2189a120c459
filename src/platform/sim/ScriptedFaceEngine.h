#pragma once

#include <mutex>
#include <optional>

#include "base/Clock.h"
#include "face/FaceEngine.h"
#include "platform/sim/HeadScript.h"

namespace ojovela::sim {

// A face engine that sees whatever its head script shows at each frame's time stamp, and
// draws landmarks whose geometry gives back the scripted turn, tilt and eye openness. Safe to
// use from several camera queues at once.
class ScriptedFaceEngine final : public FaceEngine {
  public:
    // Scripted prints are laid out for the original model's distances unless told otherwise.
    explicit ScriptedFaceEngine(const Clock& clock, MatchProfile profile = MatchProfile::original())
        : clock_(clock), profile_(profile) {}

    // Plays `script` from now (or from `start`): a frame taken t seconds later shows the
    // script's scene at t.
    void play(HeadScript script);
    void play(HeadScript script, Date start);
    // Shows one scene, or one face, until told otherwise.
    void show(Scene scene);
    void show(FacePose pose) { show(Scene{{std::move(pose)}}); }
    void showNobody() { show(Scene{}); }

    // Without the print model every print stays absent while the rest still works.
    void setPrintModelAvailable(bool available);

    struct Stats {
        int detections = 0;
        int descriptions = 0;
        int printRequests = 0;  // descriptions asked for a print
    };
    Stats stats() const;

    std::optional<std::vector<FaceObservation>> detectFaces(const Frame& frame) override;
    std::optional<FaceDetails> describeFace(const Frame& frame, const FaceObservation& face,
                                            bool wantPrint) override;
    MatchProfile matchProfile() const override { return profile_; }

  private:
    Scene sceneFor(const Frame& frame) const;  // with mutex_ held

    const Clock& clock_;
    const MatchProfile profile_;
    mutable std::mutex mutex_;
    HeadScript script_;
    Date start_;
    bool printModel_ = true;
    Stats stats_;
};

}  // namespace ojovela::sim
