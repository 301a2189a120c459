#include "platform/linux/face/V4l2Capture.h"

#include "platform/linux/face/V4l2Nodes.h"

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/linux/face/DeviceNodeWatcher.h"
#include "platform/linux/face/FrameOutput.h"
#include "platform/linux/face/PixelFormats.h"

namespace ojovela::linux_platform {

using namespace v4l2;

// The latest discovery and the ones waiting for it. Queue tasks reach it weakly, so it holds
// everything a discovery needs.
struct V4l2CaptureSystem::Discovery {
    Discovery(V4l2Io& io, std::filesystem::path devRoot, std::filesystem::path sysRoot)
        : io(io), devRoot(std::move(devRoot)), sysRoot(std::move(sysRoot)) {}

    V4l2Io& io;
    const std::filesystem::path devRoot;
    const std::filesystem::path sysRoot;

    std::mutex mutex;  // guards the fields below
    CameraAuthorization status = CameraAuthorization::notDetermined;
    std::uint64_t started = 0;  // discoveries begun; a later one's answer is never replaced
    std::uint64_t applied = 0;  // by an earlier one that ends after it
    std::vector<std::function<void(bool)>> waiting;
    std::vector<std::weak_ptr<std::function<void()>>> observers;

    // Scans the devices, keeps the answer and gives it to those waiting for one.
    std::vector<CaptureDevice> run() {
        std::uint64_t ticket;
        {
            std::lock_guard lock(mutex);
            ticket = ++started;
        }
        const auto nodes = scanNodes(io, devRoot, sysRoot);
        const auto links = stableLinks(devRoot);
        std::vector<CaptureDevice> list;
        std::vector<CaptureDevice> infrared;
        for (const auto& node : nodes) {
            const bool ir = isInfrared(node.name, node.formats);
            const auto type =
                ir ? CaptureDeviceType::infrared
                   : classify(node.bus, node.driver,
                              node.bus.rfind("usb-", 0) == 0 ? usbRemovable(sysRoot, node.node)
                                                             : std::string());
            std::error_code ec;
            const auto path = devRoot / node.node;
            const auto link = links.find(std::filesystem::canonical(path, ec));
            const auto id = link != links.end() ? link->second : path;
            (ir ? infrared : list).push_back({id.string(), type, node.name});
        }
        list.insert(list.end(), infrared.begin(), infrared.end());

        // Nothing to refuse without cameras; otherwise one that opens is enough.
        const bool allowed =
            nodes.empty() ||
            std::any_of(nodes.begin(), nodes.end(), [](const NodeInfo& n) { return n.accessible; });
        std::vector<std::function<void(bool)>> answered;
        {
            std::lock_guard lock(mutex);
            if (ticket > applied) {
                applied = ticket;
                status = allowed ? CameraAuthorization::authorized : CameraAuthorization::denied;
            }
            answered.swap(waiting);
        }
        for (auto& completion : answered) completion(allowed);
        return list;
    }

    void notify() {
        std::vector<std::shared_ptr<std::function<void()>>> live;
        {
            std::lock_guard lock(mutex);
            std::erase_if(observers, [](const auto& weak) { return weak.expired(); });
            for (const auto& weak : observers)
                if (auto observer = weak.lock()) live.push_back(std::move(observer));
        }
        for (const auto& observer : live) (*observer)();
    }
};

V4l2CaptureSystem::V4l2CaptureSystem(Dispatcher& dispatcher, Log& log,
                                     std::filesystem::path devices, std::filesystem::path sysfs,
                                     V4l2Io& io)
    : dispatcher_(dispatcher),
      log_(log),
      io_(io),
      discovery_(std::make_shared<Discovery>(io, devices, std::move(sysfs))),
      discoveryQueue_(
          dispatcher.serialQueue(std::string(queues::camera) + ".devices", QoS::utility)) {
    discoveryQueue_->async([weak = std::weak_ptr<Discovery>(discovery_)] {
        if (auto discovery = weak.lock()) discovery->run();
    });
    watcher_ = std::make_unique<DeviceNodeWatcher>(
        devices, std::vector<std::string>{"video", "v4l"},
        [queue = discoveryQueue_, weak = std::weak_ptr<Discovery>(discovery_)] {
            queue->async([weak] {
                if (auto discovery = weak.lock()) {
                    discovery->run();
                    discovery->notify();
                }
            });
        });
    if (!watcher_->watching())
        log_.log("cámara: no se vigila la conexión de cámaras: " + watcher_->error());
}

V4l2CaptureSystem::~V4l2CaptureSystem() = default;

CameraAuthorization V4l2CaptureSystem::authorizationStatus() const noexcept {
    std::lock_guard lock(discovery_->mutex);
    return discovery_->status;
}

void V4l2CaptureSystem::requestAccess(std::function<void(bool)> completion) {
    CameraAuthorization status;
    {
        std::lock_guard lock(discovery_->mutex);
        if (discovery_->applied == 0) {
            discovery_->waiting.push_back(std::move(completion));
            return;
        }
        status = discovery_->status;
    }
    completion(status == CameraAuthorization::authorized);
}

std::vector<CaptureDevice> V4l2CaptureSystem::devices() const {
    return discovery_->run();
}

void V4l2CaptureSystem::setEmitterControls(EmitterControlSource source) {
    emitters_ = std::make_shared<const EmitterControlSource>(std::move(source));
}

CaptureObservation V4l2CaptureSystem::observeDevices(std::function<void()> changed) {
    auto observer = std::make_shared<std::function<void()>>(std::move(changed));
    std::lock_guard lock(discovery_->mutex);
    discovery_->observers.push_back(observer);
    return observer;
}

}  // namespace ojovela::linux_platform
