#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "face/CaptureSystem.h"
#include "platform/linux/face/CameraChoice.h"
#include "platform/linux/face/CaptureThreads.h"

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
    CameraOpening open(const CaptureDevice& device, StreamSettings settings) override;

  private:
    class Input;
    class Session;
    // The source's pictures, or why they cannot be played.
    struct Opened {
        std::unique_ptr<Input> input;
        std::string error;
    };
    static Opened openSource(const CaptureDevice& device);
    Dispatcher& dispatcher_;
    Log& log_;
    const std::filesystem::path source_;
    const double framesPerSecond_;
    const std::shared_ptr<CaptureThreads> threads_;
};

}  // namespace ojovela::linux_platform
