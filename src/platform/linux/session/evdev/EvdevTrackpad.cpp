#include "platform/linux/session/evdev/EvdevTrackpad.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/linux/session/evdev/TouchFrames.h"

namespace ojovela::linux_platform {

namespace {

struct Device {
    int fd = -1;
    libevdev* evdev = nullptr;
    std::unique_ptr<TouchFrameAssembler> frames;
};

bool isTouchpad(libevdev* evdev) {
    return libevdev_has_property(evdev, INPUT_PROP_POINTER) &&
           !libevdev_has_property(evdev, INPUT_PROP_DIRECT) &&
           libevdev_has_event_code(evdev, EV_ABS, ABS_MT_POSITION_X) &&
           libevdev_has_event_code(evdev, EV_ABS, ABS_MT_POSITION_Y) &&
           libevdev_has_event_code(evdev, EV_ABS, ABS_MT_SLOT) &&
           libevdev_has_event_code(evdev, EV_KEY, BTN_TOOL_FINGER);
}

void close(Device& device) {
    if (device.evdev) libevdev_free(device.evdev);
    if (device.fd >= 0) ::close(device.fd);
    device = Device{};
}

TouchFrameAssembler::Range rangeOf(libevdev* evdev, unsigned int code) {
    const input_absinfo* info = libevdev_get_abs_info(evdev, code);
    if (!info) return {};
    return {info->minimum, info->maximum};
}

}  // namespace

struct EvdevTrackpad::Impl {
    std::filesystem::path folder;
    std::vector<Device> devices;
    int stopFd = -1;
    std::thread thread;
    bool started = false;

    ~Impl() { stop(); }

    void stop() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(stopFd, &one, sizeof one);
            thread.join();
        }
        if (stopFd >= 0) ::close(stopFd);
        stopFd = -1;
        for (Device& device : devices) close(device);
        devices.clear();
    }

    void run(const FrameHandler& onFrame) {
        std::vector<pollfd> fds;
        for (;;) {
            fds.clear();
            fds.push_back({stopFd, POLLIN, 0});
            for (const Device& device : devices) fds.push_back({device.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) return;
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (fds[i + 1].revents == 0 || devices[i].fd < 0) continue;
                if (!read(devices[i], onFrame)) close(devices[i]);
            }
            std::erase_if(devices, [](const Device& d) { return d.fd < 0; });
            if (devices.empty()) return;
        }
    }

    // Reads what is pending; false when the device is gone.
    static bool read(Device& device, const FrameHandler& onFrame) {
        unsigned int flags = LIBEVDEV_READ_FLAG_NORMAL;
        for (;;) {
            input_event event{};
            const int status = libevdev_next_event(device.evdev, flags, &event);
            if (status == -EAGAIN) {
                if (flags == LIBEVDEV_READ_FLAG_SYNC) {  // caught up after a dropped batch
                    flags = LIBEVDEV_READ_FLAG_NORMAL;
                    continue;
                }
                return true;
            }
            if (status < 0) return false;
            if (status == LIBEVDEV_READ_STATUS_SYNC) flags = LIBEVDEV_READ_FLAG_SYNC;
            const double time = static_cast<double>(event.input_event_sec) +
                                static_cast<double>(event.input_event_usec) / 1e6;
            if (device.frames->feed(event.type, event.code, event.value, time)) {
                onFrame(device.frames->contacts(), device.frames->time());
            }
        }
    }
};

EvdevTrackpad::EvdevTrackpad(std::filesystem::path devices) : impl_(std::make_unique<Impl>()) {
    impl_->folder = std::move(devices);
}

EvdevTrackpad::~EvdevTrackpad() = default;

TrackpadPort::StartResult EvdevTrackpad::start(FrameHandler onFrame) noexcept {
    if (impl_->started) return {StartResult::Status::unavailable, 0};
    impl_->started = true;
    std::error_code error;
    for (std::filesystem::directory_iterator it(impl_->folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().rfind("event", 0) != 0) continue;
        Device device;
        device.fd = ::open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (device.fd < 0) continue;  // not ours to read
        if (libevdev_new_from_fd(device.fd, &device.evdev) != 0 || !isTouchpad(device.evdev)) {
            close(device);
            continue;
        }
        libevdev_set_clock_id(device.evdev, CLOCK_MONOTONIC);
        const int slots = libevdev_get_num_slots(device.evdev);
        device.frames = std::make_unique<TouchFrameAssembler>(
            rangeOf(device.evdev, ABS_MT_POSITION_X), rangeOf(device.evdev, ABS_MT_POSITION_Y),
            slots > 0 ? slots : 1);
        impl_->devices.push_back(std::move(device));
    }
    if (impl_->devices.empty()) return {StartResult::Status::unavailable, 0};
    impl_->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->stopFd < 0) {
        impl_->stop();
        return {StartResult::Status::unavailable, 0};
    }
    const int count = static_cast<int>(impl_->devices.size());
    try {
        impl_->thread =
            std::thread([impl = impl_.get(), onFrame = std::move(onFrame)] { impl->run(onFrame); });
    } catch (const std::system_error&) {
        impl_->stop();  // no thread to read them: the devices go back
        return {StartResult::Status::unavailable, 0};
    }
    return {StartResult::Status::listening, count};
}

void EvdevTrackpad::stop() noexcept {
    impl_->stop();
}

}  // namespace ojovela::linux_platform
