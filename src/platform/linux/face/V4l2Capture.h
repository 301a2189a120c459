#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "face/CaptureSystem.h"
#include "platform/linux/face/CaptureThreads.h"
#include "platform/linux/face/V4l2Io.h"
#include "store/EmitterControls.h"

namespace ojovela::linux_platform {

class DeviceNodeWatcher;

// The camera layer on Linux: Video4Linux2 capture devices, streamed with memory-mapped buffers
// and converted to BGRA (YUYV directly, MJPEG through libjpeg-turbo). Only the newest picture
// is kept: older ones waiting in the driver, and pictures that arrive while the camera queue is
// still busy, are dropped.
//
// Authorisation on Linux is access to the device node (usually membership of the "video"
// group): authorized when a camera node can be opened, denied when camera nodes exist but none
// can. There is nobody to ask. Both answers come from the latest discovery, which runs on its
// own queue at creation and whenever nodes come, go or change access (watched with inotify on
// the device directory), and on the camera queue whenever a camera lists the devices; the
// caller's thread never waits on a device. Until the first discovery ends the status is not
// determined, and `requestAccess` answers once it has.
//
// Devices are named by their stable link under v4l/by-id when there is one, so that a camera
// that comes back under another node number is found again. A stream that broke, or whose
// device vanished while it was stopped, opens its device afresh when started again.
class V4l2CaptureSystem final : public CaptureSystem {
  public:
    // `devices` holds the nodes ("video0", ...) and `sysfs` their descriptions.
    V4l2CaptureSystem(Dispatcher& dispatcher, Log& log, std::filesystem::path devices = "/dev",
                      std::filesystem::path sysfs = "/sys/class/video4linux",
                      V4l2Io& io = V4l2Io::system());
    ~V4l2CaptureSystem() override;

    CameraAuthorization authorizationStatus() const noexcept override;
    void requestAccess(std::function<void(bool granted)> completion) override;
    std::vector<CaptureDevice> devices() const override;
    CameraOpening open(const CaptureDevice& device, StreamSettings settings) override;
    CaptureObservation observeDevices(std::function<void()> changed) override;

    // Where the emitter controls come from; read on the camera queue at every start of a
    // session, which then sets the control of its device, if any (UVCIOC_CTRL_QUERY, SET_CUR)
    // and logs the outcome. A control that fails leaves the camera streaming without it. Set
    // before the first session is made.
    using EmitterControlSource = std::function<std::vector<EmitterControl>()>;
    void setEmitterControls(EmitterControlSource source);

    // A node's kind from its driver's bus description: cameras on a platform or PCI bus, and
    // USB cameras on a port the firmware calls "fixed", are built in; other USB cameras are
    // external; virtual devices (loopback, test pattern and codec drivers) are virtual, never
    // picked unless chosen by name; anything else (network bridges) comes after the cameras.
    static CaptureDeviceType classify(std::string_view busInfo, std::string_view driver,
                                      std::string_view usbRemovable);
    // An infrared node (of a face-login camera): every format it offers is a grey or depth
    // one, or its name has the word "IR" or "infrared". Such nodes are listed last, as the
    // least preferred kind, so a colour camera wins even when the infrared node comes first.
    static bool isInfrared(std::string_view name, const std::vector<std::uint32_t>& formats);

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
    struct Discovery;

    Dispatcher& dispatcher_;
    Log& log_;
    V4l2Io& io_;
    const std::shared_ptr<CaptureThreads> threads_ = CaptureThreads::make();
    // Declared in this order so that the watcher stops posting before the queue and the state
    // its tasks use go away.
    std::shared_ptr<const EmitterControlSource> emitters_;
    std::shared_ptr<Discovery> discovery_;
    std::shared_ptr<Queue> discoveryQueue_;
    std::unique_ptr<DeviceNodeWatcher> watcher_;
};

}  // namespace ojovela::linux_platform
