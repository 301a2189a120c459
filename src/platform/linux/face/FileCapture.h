#pragma once

#include <filesystem>
#include <memory>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "face/CaptureSystem.h"
#include "store/PreferencesDomain.h"

namespace ojovela::linux_platform {

// A camera layer that plays files instead of a device: a folder of images (taken in name
// order) or a short video, looped, at a set rate. For demonstrations and tests. It has one
// built-in device when the source exists, access is always granted, and like a real camera it
// drops frames while the camera queue is busy. With the 1280 × 720 preset the pictures are
// scaled to cover that size; otherwise they keep their own.
class FileCaptureSystem final : public CaptureSystem {
  public:
    FileCaptureSystem(Dispatcher& dispatcher, Log& log, std::filesystem::path source,
                      double framesPerSecond = 15);
    ~FileCaptureSystem() override;

    CameraAuthorization authorizationStatus() const noexcept override;
    void requestAccess(std::function<void(bool granted)> completion) override;
    std::vector<CaptureDevice> devices() const override;
    CaptureInputResult openInput(const CaptureDevice& device) override;
    std::unique_ptr<CaptureSession> makeSession() override;
    std::shared_ptr<VideoOutput> makeVideoOutput(std::shared_ptr<Queue> queue,
                                                 FrameSink sink) override;

  private:
    class Input;
    class Session;
    Dispatcher& dispatcher_;
    Log& log_;
    const std::filesystem::path source_;
    const double framesPerSecond_;
};

// The preference keys that make the application play files instead of using the camera: a
// folder or video path, and the frames per second (15 when absent).
inline constexpr const char* cameraFileKey = "cameraFile";
inline constexpr const char* cameraFileRateKey = "cameraFileRate";

// The application's camera layer: the file player when "cameraFile" names a source, else the
// V4L2 devices.
std::unique_ptr<CaptureSystem> makeCaptureSystem(const PreferencesDomain& preferences,
                                                 Dispatcher& dispatcher, Log& log);

}  // namespace ojovela::linux_platform
