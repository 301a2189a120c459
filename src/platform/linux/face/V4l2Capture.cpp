#include "platform/linux/face/V4l2Capture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/linux/face/FrameOutput.h"
#include "platform/linux/face/PixelFormats.h"

namespace ojovela::linux_platform {

namespace {

constexpr int kBufferCount = 4;

int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

std::string readLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Texts for the log, in the words of someone who has to fix it.
std::string describeErrno(int error, const std::string& node) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "sin permiso para abrir " + node +
                   " (el usuario debe pertenecer al grupo video)";
        case EBUSY:
            return "la cámara está ocupada por otro programa";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "la cámara ya no está conectada";
        default:
            return std::strerror(error);
    }
}

struct NodeInfo {
    std::string node;  // "video0"
    std::string name;
    std::string bus;
    std::string driver;
    bool capture = false;
    bool accessible = false;
};

bool isCaptureCapable(const v4l2_capability& cap) {
    const std::uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

std::vector<V4l2CaptureSystem::Mode> listModes(int fd) {
    std::vector<V4l2CaptureSystem::Mode> modes;
    for (std::uint32_t i = 0;; ++i) {
        v4l2_fmtdesc format{};
        format.index = i;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_ENUM_FMT, &format) != 0) break;
        if (format.pixelformat != V4L2_PIX_FMT_YUYV && format.pixelformat != V4L2_PIX_FMT_MJPEG)
            continue;
        auto add = [&](int width, int height) {
            double best = 0;
            for (std::uint32_t k = 0;; ++k) {
                v4l2_frmivalenum interval{};
                interval.index = k;
                interval.pixel_format = format.pixelformat;
                interval.width = static_cast<std::uint32_t>(width);
                interval.height = static_cast<std::uint32_t>(height);
                if (xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
                const auto& f = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete
                                                                            : interval.stepwise.min;
                if (f.numerator > 0) best = std::max(best, double(f.denominator) / f.numerator);
                if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
            }
            modes.push_back({format.pixelformat, width, height, best});
        };
        for (std::uint32_t k = 0;; ++k) {
            v4l2_frmsizeenum size{};
            size.index = k;
            size.pixel_format = format.pixelformat;
            if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                add(static_cast<int>(size.discrete.width), static_cast<int>(size.discrete.height));
            } else {
                // A range: offer 1280 × 720 when it fits, and the largest size.
                const auto& s = size.stepwise;
                if (s.min_width <= 1280 && s.max_width >= 1280 && s.min_height <= 720 &&
                    s.max_height >= 720)
                    add(1280, 720);
                add(static_cast<int>(s.max_width), static_cast<int>(s.max_height));
                break;
            }
        }
    }
    return modes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CaptureDeviceType V4l2CaptureSystem::classify(std::string_view busInfo, std::string_view driver,
                                              std::string_view usbRemovable) {
    auto startsWith = [](std::string_view s, std::string_view prefix) {
        return s.substr(0, prefix.size()) == prefix;
    };
    if (driver.find("loopback") != std::string_view::npos ||
        busInfo.find("loopback") != std::string_view::npos)
        return CaptureDeviceType::continuity;
    if (startsWith(busInfo, "usb-"))
        return usbRemovable == "fixed" ? CaptureDeviceType::builtInWideAngle
                                       : CaptureDeviceType::external;
    if (startsWith(busInfo, "platform:") || startsWith(busInfo, "PCI:") ||
        startsWith(busInfo, "PCIe:") || startsWith(busInfo, "pci"))
        return CaptureDeviceType::builtInWideAngle;
    return CaptureDeviceType::continuity;
}

std::optional<V4l2CaptureSystem::Mode> V4l2CaptureSystem::chooseMode(const std::vector<Mode>& modes,
                                                                     bool want720p) {
    if (modes.empty()) return std::nullopt;
    constexpr double target = 1280.0 * 720.0;
    auto key = [&](const Mode& m) {
        const bool exact = want720p && m.width == 1280 && m.height == 720;
        const bool small = m.width < 640 || m.height < 480;
        const double distance = std::abs(std::log(double(m.width) * m.height / target));
        const double rate = std::min(m.framesPerSecond, 30.0);
        return std::make_tuple(!exact, small, distance, -rate, m.fourcc != V4L2_PIX_FMT_YUYV);
    };
    return *std::min_element(modes.begin(), modes.end(),
                             [&](const Mode& a, const Mode& b) { return key(a) < key(b); });
}

// ---------------------------------------------------------------------------------------------

class V4l2CaptureSystem::Input final : public CaptureInput {
  public:
    Input(CaptureDevice device, int fd, std::vector<Mode> modes)
        : device_(std::move(device)), fd_(fd), modes_(std::move(modes)) {}
    ~Input() override {
        if (fd_ >= 0) ::close(fd_);
    }
    const CaptureDevice& device() const override { return device_; }
    int fd() const { return fd_; }
    const std::vector<Mode>& modes() const { return modes_; }

  private:
    CaptureDevice device_;
    int fd_;
    std::vector<Mode> modes_;
};

class V4l2CaptureSystem::Session final : public CaptureSession {
  public:
    Session(Dispatcher& dispatcher, Log& log) : dispatcher_(dispatcher), log_(log) {}
    ~Session() override { stopRunning(); }

    void beginConfiguration() override {}
    void commitConfiguration() override {}
    // The device's sizes are known only once an input is added; the stream then gets 1280 ×
    // 720 when the device offers it, else the nearest high size.
    bool canSetPreset(SessionPreset) const override { return true; }
    void setPreset(SessionPreset preset) override { preset_ = preset; }
    bool canAddInput(const CaptureInput& input) const override {
        return !input_ && dynamic_cast<const Input*>(&input) != nullptr;
    }
    void addInput(std::shared_ptr<CaptureInput> input) override {
        if (!canAddInput(*input)) return;
        input_ = std::static_pointer_cast<Input>(input);
    }
    bool canAddOutput(const VideoOutput& output) const override {
        return !output_ && dynamic_cast<const FrameOutput*>(&output) != nullptr;
    }
    void addOutput(std::shared_ptr<VideoOutput> output) override {
        if (!canAddOutput(*output)) return;
        output_ = std::static_pointer_cast<FrameOutput>(output);
    }

    bool isRunning() const override { return thread_.joinable() && !failed_.load(); }

    void startRunning() override {
        if (thread_.joinable()) {
            if (!failed_.load()) return;
            stopRunning();  // the stream died; clean up and try again
        }
        if (!input_) return;
        std::string error;
        if (!beginStreaming(error)) {
            log_.log("cámara: no se pudo encender " + input_->device().localizedName + ": " +
                     error);
            endStreaming();
            return;
        }
        failed_ = false;
        thread_ = std::thread([this] { run(); });
    }

    void stopRunning() override {
        if (!thread_.joinable()) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
        endStreaming();
    }

  private:
    struct Buffer {
        void* start = MAP_FAILED;
        std::size_t length = 0;
    };

    bool beginStreaming(std::string& error) {
        const int fd = input_->fd();
        const auto mode = chooseMode(input_->modes(), preset_ == SessionPreset::hd1280x720);
        if (!mode) {
            error = "no ofrece imagen en YUYV ni en MJPEG";
            return false;
        }
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<std::uint32_t>(mode->width);
        format.fmt.pix.height = static_cast<std::uint32_t>(mode->height);
        format.fmt.pix.pixelformat = mode->fourcc;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        if (xioctl(fd, VIDIOC_S_FMT, &format) != 0) {
            error = describeErrno(errno, input_->device().uniqueID);
            return false;
        }
        fourcc_ = format.fmt.pix.pixelformat;
        width_ = static_cast<int>(format.fmt.pix.width);
        height_ = static_cast<int>(format.fmt.pix.height);
        bytesPerLine_ = format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline
                                                    : static_cast<std::size_t>(width_) * 2;
        if ((fourcc_ != V4L2_PIX_FMT_YUYV && fourcc_ != V4L2_PIX_FMT_MJPEG) || width_ <= 0 ||
            height_ <= 0) {
            error = "el controlador cambió el formato pedido";
            return false;
        }
        if (mode->framesPerSecond > 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parm.parm.capture.timeperframe.numerator = 1;
            parm.parm.capture.timeperframe.denominator =
                static_cast<std::uint32_t>(std::min(30.0, mode->framesPerSecond));
            xioctl(fd, VIDIOC_S_PARM, &parm);  // a hint; drivers may keep their own rate
        }

        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count < 2) {
            error = request.count < 2 && errno == 0
                        ? "el controlador no da búferes"
                        : describeErrno(errno, input_->device().uniqueID);
            return false;
        }
        buffers_.assign(request.count, {});
        for (std::uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (xioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0) {
                error = describeErrno(errno, input_->device().uniqueID);
                return false;
            }
            buffers_[i].length = buffer.length;
            buffers_[i].start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                                     buffer.m.offset);
            if (buffers_[i].start == MAP_FAILED) {
                error = describeErrno(errno, input_->device().uniqueID);
                return false;
            }
            if (xioctl(fd, VIDIOC_QBUF, &buffer) != 0) {
                error = describeErrno(errno, input_->device().uniqueID);
                return false;
            }
        }
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
            error = std::strerror(errno);
            return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_STREAMON, &type) != 0) {
            error = describeErrno(errno, input_->device().uniqueID);
            return false;
        }
        streaming_ = true;
        return true;
    }

    void endStreaming() {
        if (!input_) return;
        const int fd = input_->fd();
        if (streaming_) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd, VIDIOC_STREAMOFF, &type);
            streaming_ = false;
        }
        for (auto& b : buffers_)
            if (b.start != MAP_FAILED) munmap(b.start, b.length);
        if (!buffers_.empty()) {
            v4l2_requestbuffers request{};
            request.count = 0;
            request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            request.memory = V4L2_MEMORY_MMAP;
            xioctl(fd, VIDIOC_REQBUFS, &request);
        }
        buffers_.clear();
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
    }

    // The capture thread: waits for pictures, keeps only the newest, converts it when the
    // camera queue can take it.
    void run() {
        const int fd = input_->fd();
        JpegDecoder jpeg;
        std::uint64_t sequence = 0;
        bool jpegErrorLogged = false;
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, 2000);
            if (ready < 0 && errno == EINTR) continue;
            if (fds[1].revents & POLLIN) return;
            if (ready < 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
                lost(ready < 0 ? errno : ENODEV);
                return;
            }
            if (ready == 0) continue;

            std::optional<v4l2_buffer> newest;
            for (;;) {
                v4l2_buffer buffer{};
                buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buffer.memory = V4L2_MEMORY_MMAP;
                if (xioctl(fd, VIDIOC_DQBUF, &buffer) != 0) break;
                if (newest) xioctl(fd, VIDIOC_QBUF, &*newest);  // an older picture: drop it
                newest = buffer;
            }
            if (errno != EAGAIN && !newest) {
                lost(errno);
                return;
            }
            if (!newest) continue;

            if (output_ && output_->ready() && !(newest->flags & V4L2_BUF_FLAG_ERROR)) {
                Frame frame;
                frame.width = width_;
                frame.height = height_;
                frame.stride = static_cast<std::size_t>(width_) * Frame::bytesPerPixel;
                auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.stride * height_);
                const Buffer& mapped = buffers_[newest->index];
                const auto* data = static_cast<const std::uint8_t*>(mapped.start);
                // A driver's byte count is believed only within the mapped buffer.
                const std::size_t used =
                    newest->bytesused == 0
                        ? mapped.length
                        : std::min<std::size_t>(newest->bytesused, mapped.length);
                bool ok = true;
                if (fourcc_ == V4L2_PIX_FMT_YUYV) {
                    ok = convertYuyv(data, used, bytesPerLine_, width_, height_, bytes->data(),
                                     frame.stride);
                } else {
                    std::string error;
                    ok = jpeg.decode(data, used, width_, height_, bytes->data(), frame.stride,
                                     error);
                    if (!ok && !jpegErrorLogged) {
                        log_.log("cámara: " + error);
                        jpegErrorLogged = true;
                    }
                }
                if (ok) {
                    frame.bytes = std::move(bytes);
                    frame.sequence = sequence;
                    frame.timestamp = dispatcher_.now();
                    output_->offer(std::move(frame));
                }
            }
            ++sequence;
            xioctl(fd, VIDIOC_QBUF, &*newest);
        }
    }

    void lost(int error) {
        failed_ = true;
        log_.log("cámara: se perdió la imagen de " + input_->device().localizedName + ": " +
                 describeErrno(error, input_->device().uniqueID));
    }

    Dispatcher& dispatcher_;
    Log& log_;
    SessionPreset preset_ = SessionPreset::high;
    std::shared_ptr<Input> input_;
    std::shared_ptr<FrameOutput> output_;

    // Set on the camera queue before the thread starts and read by it; torn down after join.
    std::uint32_t fourcc_ = 0;
    int width_ = 0, height_ = 0;
    std::size_t bytesPerLine_ = 0;
    std::vector<Buffer> buffers_;
    int wake_ = -1;
    bool streaming_ = false;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

// ---------------------------------------------------------------------------------------------

V4l2CaptureSystem::V4l2CaptureSystem(Dispatcher& dispatcher, Log& log,
                                     std::filesystem::path devices, std::filesystem::path sysfs)
    : dispatcher_(dispatcher),
      log_(log),
      devRoot_(std::move(devices)),
      sysRoot_(std::move(sysfs)) {}

V4l2CaptureSystem::~V4l2CaptureSystem() = default;

namespace {

std::vector<NodeInfo> scanNodes(const std::filesystem::path& devRoot,
                                const std::filesystem::path& sysRoot) {
    std::vector<std::pair<int, std::string>> names;
    // Iterated with error codes throughout: the camera's answers never throw.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sysRoot, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.rfind("video", 0) != 0) continue;
        int number = 0;
        const char* digits = name.data() + 5;
        if (std::from_chars(digits, name.data() + name.size(), number).ec == std::errc()) {
            names.emplace_back(number, name);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<NodeInfo> nodes;
    for (const auto& [number, name] : names) {
        NodeInfo info;
        info.node = name;
        const auto path = devRoot / name;
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            v4l2_capability cap{};
            if (xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
                info.capture = isCaptureCapable(cap);
                info.name = reinterpret_cast<const char*>(cap.card);
                info.bus = reinterpret_cast<const char*>(cap.bus_info);
                info.driver = reinterpret_cast<const char*>(cap.driver);
                info.accessible = true;
            }
            ::close(fd);
        } else if (errno == EACCES || errno == EPERM) {
            // Without access the node cannot be asked; list its first interface so that
            // opening it explains the missing permission.
            const auto index = readLine(sysRoot / name / "index");
            info.capture = index.empty() || index == "0";
            info.name = readLine(sysRoot / name / "name");
            const auto device = std::filesystem::canonical(sysRoot / name / "device", ec).string();
            info.bus = device.find("/usb") != std::string::npos ? "usb-" : "";
        } else {
            continue;  // gone, or not a device node
        }
        if (info.name.empty()) info.name = name;
        if (info.capture) nodes.push_back(info);
    }
    return nodes;
}

std::string usbRemovable(const std::filesystem::path& sysRoot, const std::string& node) {
    // videoN/device is the USB interface; its parent is the USB device, which knows whether
    // its port is fixed (inside the machine) or removable.
    std::error_code ec;
    const auto interface = std::filesystem::canonical(sysRoot / node / "device", ec);
    if (ec) return {};
    return readLine(interface.parent_path() / "removable");
}

}  // namespace

CameraAuthorization V4l2CaptureSystem::authorizationStatus() const noexcept {
    const auto nodes = scanNodes(devRoot_, sysRoot_);
    if (nodes.empty()) return CameraAuthorization::authorized;  // nothing to refuse
    for (const auto& node : nodes)
        if (node.accessible) return CameraAuthorization::authorized;
    return CameraAuthorization::denied;
}

void V4l2CaptureSystem::requestAccess(std::function<void(bool)> completion) {
    completion(authorizationStatus() == CameraAuthorization::authorized);
}

std::vector<CaptureDevice> V4l2CaptureSystem::devices() const {
    std::vector<CaptureDevice> list;
    for (const auto& node : scanNodes(devRoot_, sysRoot_)) {
        const auto type = classify(
            node.bus, node.driver,
            node.bus.rfind("usb-", 0) == 0 ? usbRemovable(sysRoot_, node.node) : std::string());
        list.push_back({(devRoot_ / node.node).string(), type, node.name});
    }
    return list;
}

CaptureInputResult V4l2CaptureSystem::openInput(const CaptureDevice& device) {
    const int fd = ::open(device.uniqueID.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, describeErrno(errno, device.uniqueID)};
    v4l2_capability cap{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0 || !isCaptureCapable(cap)) {
        const int error = errno;
        ::close(fd);
        return {nullptr, error == 0 || error == ENOTTY ? "no es una cámara que dé vídeo"
                                                       : describeErrno(error, device.uniqueID)};
    }
    auto modes = listModes(fd);
    if (modes.empty()) {
        ::close(fd);
        return {nullptr, "no ofrece imagen en YUYV ni en MJPEG"};
    }
    // Another program streaming from the camera makes format changes fail with EBUSY; find out
    // now, when the reason can still be told.
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_G_FMT, &format) == 0 && xioctl(fd, VIDIOC_S_FMT, &format) != 0 &&
        errno == EBUSY) {
        ::close(fd);
        return {nullptr, describeErrno(EBUSY, device.uniqueID)};
    }
    return {std::make_shared<Input>(device, fd, std::move(modes)), {}};
}

std::unique_ptr<CaptureSession> V4l2CaptureSystem::makeSession() {
    return std::make_unique<Session>(dispatcher_, log_);
}

std::shared_ptr<VideoOutput> V4l2CaptureSystem::makeVideoOutput(std::shared_ptr<Queue> queue,
                                                                FrameSink sink) {
    return std::make_shared<FrameOutput>(std::move(queue), std::move(sink));
}

}  // namespace ojovela::linux_platform
