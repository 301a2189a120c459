#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "face/CaptureSystem.h"

namespace ojovela::linux_platform {

// The camera layer on Linux: Video4Linux2 capture devices, streamed with memory-mapped buffers
// and converted to BGRA (YUYV directly, MJPEG through libjpeg-turbo). Only the newest picture
// is kept: older ones waiting in the driver, and pictures that arrive while the camera queue is
// still busy, are dropped.
//
// Authorisation on Linux is access to the device node (usually membership of the "video"
// group): authorized when a camera node can be opened, denied when camera nodes exist but none
// can. There is nobody to ask, so `requestAccess` answers at once with that state.
class V4l2CaptureSystem final : public CaptureSystem {
  public:
    // `devices` holds the nodes ("video0", ...) and `sysfs` their descriptions.
    V4l2CaptureSystem(Dispatcher& dispatcher, Log& log, std::filesystem::path devices = "/dev",
                      std::filesystem::path sysfs = "/sys/class/video4linux");
    ~V4l2CaptureSystem() override;

    CameraAuthorization authorizationStatus() const noexcept override;
    void requestAccess(std::function<void(bool granted)> completion) override;
    std::vector<CaptureDevice> devices() const override;
    CaptureInputResult openInput(const CaptureDevice& device) override;
    std::unique_ptr<CaptureSession> makeSession() override;
    std::shared_ptr<VideoOutput> makeVideoOutput(std::shared_ptr<Queue> queue,
                                                 FrameSink sink) override;

    // A node's kind from its driver's bus description: cameras on a platform or PCI bus, and
    // USB cameras on a port the firmware calls "fixed", are built in; other USB cameras are
    // external; anything else (virtual loopback devices, network bridges) comes last.
    static CaptureDeviceType classify(std::string_view busInfo, std::string_view driver,
                                      std::string_view usbRemovable);

    // One size a device offers in a format, with its best frame rate.
    struct Mode {
        std::uint32_t fourcc = 0;
        int width = 0;
        int height = 0;
        double framesPerSecond = 0;
    };
    // The mode to stream: 1280 × 720 when offered (if `want720p`), else the size nearest to it,
    // preferring at least 640 × 480; among equal sizes the higher frame rate (up to 30), then
    // YUYV, which needs no decoding. nullopt for an empty list.
    static std::optional<Mode> chooseMode(const std::vector<Mode>& modes, bool want720p);

  private:
    class Input;
    class Session;
    Dispatcher& dispatcher_;
    Log& log_;
    const std::filesystem::path devRoot_;
    const std::filesystem::path sysRoot_;
};

}  // namespace ojovela::linux_platform
