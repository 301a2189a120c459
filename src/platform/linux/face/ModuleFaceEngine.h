#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/Log.h"
#include "face/FaceEngine.h"
#include "platform/linux/face/EngineModule.h"

namespace ojovela::linux_platform {

// The dlib engine of the engine module, which it opens at the first use or in the background
// from `prepare` (at a lock, or when a camera window opens), never before. When the module
// cannot be opened, one log line says why and the engine sees no face.
class ModuleFaceEngine final : public FaceEngine {
  public:
    // Opens the module; the tests give one that fails.
    using Opener = std::function<EngineModule*(std::string& error)>;
    static EngineModule* openInstalled(std::string& error);

    ModuleFaceEngine(FaceModels models, Log& log, Opener open = openInstalled);
    ~ModuleFaceEngine() override;
    ModuleFaceEngine(const ModuleFaceEngine&) = delete;
    ModuleFaceEngine& operator=(const ModuleFaceEngine&) = delete;

    void prepare() override;
    std::optional<std::vector<FaceObservation>> detectFaces(const Frame& frame) override;
    std::optional<FaceDetails> describeFace(const Frame& frame, const FaceObservation& face,
                                            bool wantPrint) override;
    // The module's engine is dlib's ResNet recogniser: known without opening it, so that the
    // prints on file are judged at start.
    MatchProfile matchProfile() const override { return MatchProfile::resnet128(); }

  private:
    FaceEngine* engine();

    FaceModels models_;
    Log& log_;
    Opener open_;
    std::once_flag opened_;
    std::once_flag preparing_;
    std::thread opener_;
    std::unique_ptr<FaceEngine> engine_;  // null until opened, and when the module failed
};

// The file player from the engine module; when the module cannot be opened, one log line says
// why and the camera layer has no device.
std::unique_ptr<CaptureSystem> makeFileCaptureSystem(Dispatcher& dispatcher, Log& log,
                                                     std::filesystem::path source,
                                                     double framesPerSecond);

}  // namespace ojovela::linux_platform
