#include "platform/linux/face/V4l2Capture.h"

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

namespace {

constexpr int kBufferCount = 4;

int xioctl(V4l2Io& io, int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = io.ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

std::string readLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Why an emitter control was refused, for the log.
std::string emitterProblem(int error) {
    switch (error) {
        case ENOENT:
            return "la cámara no tiene esa unidad o ese selector";
        case ENOTTY:
            return "el controlador no es uvcvideo y no admite controles de extensión";
        case EINVAL:
        case ENOBUFS:
            return "la cámara no acepta ese tamaño de datos";
        case EPIPE:
        case EIO:
            return "la cámara rechazó el valor";
        case EACCES:
        case EPERM:
            return "sin permiso para escribir el control";
        case ENODEV:
            return "la cámara ya no está conectada";
        default:
            return std::strerror(error);
    }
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
    std::vector<std::uint32_t> formats;
    bool capture = false;
    bool accessible = false;
};

bool isCaptureCapable(const v4l2_capability& cap) {
    const std::uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

std::vector<std::uint32_t> listFormats(V4l2Io& io, int fd) {
    std::vector<std::uint32_t> formats;
    for (std::uint32_t i = 0; i < 64; ++i) {
        v4l2_fmtdesc format{};
        format.index = i;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(io, fd, VIDIOC_ENUM_FMT, &format) != 0) break;
        formats.push_back(format.pixelformat);
    }
    return formats;
}

// Infrared nodes give grey pictures; some drivers name 8-bit grey "Y8".
std::optional<GreyDepth> greyDepth(std::uint32_t fourcc) {
    switch (fourcc) {
        case V4L2_PIX_FMT_GREY:
        case v4l2_fourcc('Y', '8', ' ', ' '):
            return GreyDepth::bits8;
        case V4L2_PIX_FMT_Y10:
            return GreyDepth::bits10;
        case V4L2_PIX_FMT_Y16:
            return GreyDepth::bits16;
        default:
            return std::nullopt;
    }
}

bool streamable(std::uint32_t fourcc) {
    return fourcc == V4L2_PIX_FMT_YUYV || fourcc == V4L2_PIX_FMT_MJPEG || greyDepth(fourcc);
}

std::vector<V4l2CaptureSystem::Mode> listModes(V4l2Io& io, int fd) {
    std::vector<V4l2CaptureSystem::Mode> modes;
    for (std::uint32_t i = 0;; ++i) {
        v4l2_fmtdesc format{};
        format.index = i;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(io, fd, VIDIOC_ENUM_FMT, &format) != 0) break;
        if (!streamable(format.pixelformat)) continue;
        auto add = [&](int width, int height) {
            double best = 0;
            for (std::uint32_t k = 0;; ++k) {
                v4l2_frmivalenum interval{};
                interval.index = k;
                interval.pixel_format = format.pixelformat;
                interval.width = static_cast<std::uint32_t>(width);
                interval.height = static_cast<std::uint32_t>(height);
                if (xioctl(io, fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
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
            if (xioctl(io, fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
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

// An opened capture node and what the rest needs to know of it.
struct OpenedNode {
    int fd = -1;
    std::string card;
    std::string bus;
    std::vector<V4l2CaptureSystem::Mode> modes;
    std::string error;  // when fd < 0
};

OpenedNode openNode(V4l2Io& io, const std::string& path) {
    OpenedNode opened;
    const int fd = io.open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        opened.error = describeErrno(errno, path);
        return opened;
    }
    auto fail = [&](std::string error) {
        io.close(fd);
        opened.error = std::move(error);
        return opened;
    };
    v4l2_capability cap{};
    errno = 0;
    if (xioctl(io, fd, VIDIOC_QUERYCAP, &cap) != 0 || !isCaptureCapable(cap)) {
        const int error = errno;
        return fail(error == 0 || error == ENOTTY ? "no es una cámara que dé vídeo"
                                                  : describeErrno(error, path));
    }
    opened.card = reinterpret_cast<const char*>(cap.card);
    opened.bus = reinterpret_cast<const char*>(cap.bus_info);
    opened.modes = listModes(io, fd);
    if (opened.modes.empty()) return fail("no ofrece imagen en YUYV, MJPEG ni gris");
    // Another program streaming from the camera makes format changes fail with EBUSY; find out
    // now, when the reason can still be told.
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(io, fd, VIDIOC_G_FMT, &format) == 0 && xioctl(io, fd, VIDIOC_S_FMT, &format) != 0 &&
        errno == EBUSY)
        return fail(describeErrno(EBUSY, path));
    opened.fd = fd;
    return opened;
}

bool isGreyOrDepth(std::uint32_t fourcc) {
    switch (fourcc) {
        case V4L2_PIX_FMT_GREY:
        case V4L2_PIX_FMT_Y4:
        case V4L2_PIX_FMT_Y6:
        case V4L2_PIX_FMT_Y10:
        case V4L2_PIX_FMT_Y12:
        case V4L2_PIX_FMT_Y14:
        case V4L2_PIX_FMT_Y16:
        case V4L2_PIX_FMT_Y16_BE:
        case V4L2_PIX_FMT_Y10BPACK:
        case V4L2_PIX_FMT_Y10P:
        case V4L2_PIX_FMT_Y8I:
        case V4L2_PIX_FMT_Y12I:
        case V4L2_PIX_FMT_Z16:
        case V4L2_PIX_FMT_INZI:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CaptureDeviceType V4l2CaptureSystem::classify(std::string_view busInfo, std::string_view driver,
                                              std::string_view usbRemovable) {
    auto startsWith = [](std::string_view s, std::string_view prefix) {
        return s.substr(0, prefix.size()) == prefix;
    };
    // Drivers that make pictures up or pass on what a program feeds them.
    for (std::string_view name : {"loopback", "vivid", "akvcam", "vim2m", "vicodec"}) {
        if (driver.find(name) != std::string_view::npos ||
            busInfo.find(name) != std::string_view::npos)
            return CaptureDeviceType::virtualCamera;
    }
    if (startsWith(busInfo, "usb-"))
        return usbRemovable == "fixed" ? CaptureDeviceType::builtInWideAngle
                                       : CaptureDeviceType::external;
    if (startsWith(busInfo, "platform:") || startsWith(busInfo, "PCI:") ||
        startsWith(busInfo, "PCIe:") || startsWith(busInfo, "pci"))
        return CaptureDeviceType::builtInWideAngle;
    return CaptureDeviceType::continuity;
}

bool V4l2CaptureSystem::isInfrared(std::string_view name,
                                   const std::vector<std::uint32_t>& formats) {
    if (!formats.empty() && std::all_of(formats.begin(), formats.end(), isGreyOrDepth)) return true;
    // Whole words only: "IR Camera", "Integrated IR", but not "MIRROR" or "Irwin".
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < name.size();) {
        if (!letter(name[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < name.size() && letter(name[end])) ++end;
        std::string word(name.substr(i, end - i));
        if (word == "IR") return true;
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (word == "infrared" || word == "infrarrojo" || word == "infrarroja") return true;
        i = end;
    }
    return false;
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

// An opened device node.
class V4l2CaptureSystem::Input final {
  public:
    Input(V4l2Io& io, CaptureDevice device, OpenedNode opened)
        : io_(io), device_(std::move(device)), opened_(std::move(opened)) {}
    ~Input() { closeFd(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    const CaptureDevice& device() const { return device_; }
    int fd() const { return opened_.fd; }
    const std::vector<Mode>& modes() const { return opened_.modes; }

    // Whether the handle still reaches a device: a camera unplugged or re-enumerated since
    // leaves a handle that fails every request.
    bool alive() const {
        v4l2_capability cap{};
        return opened_.fd >= 0 && xioctl(io_, opened_.fd, VIDIOC_QUERYCAP, &cap) == 0;
    }

    // Opens the device again by its name (a stable link when it has one) and takes the new
    // handle if it is the same camera. On failure the old handle is gone all the same.
    bool reopen(std::string& error) {
        closeFd();
        auto opened = openNode(io_, device_.uniqueID);
        if (opened.fd < 0) {
            error = opened.error;
            return false;
        }
        // Node numbers are reused; a stable link names one camera.
        const bool byId = device_.uniqueID.find("/by-id/") != std::string::npos;
        if (opened.card != opened_.card || (!byId && opened.bus != opened_.bus)) {
            io_.close(opened.fd);
            error = describeErrno(ENODEV, device_.uniqueID);
            return false;
        }
        opened_ = std::move(opened);
        return true;
    }

  private:
    void closeFd() {
        if (opened_.fd >= 0) io_.close(opened_.fd);
        opened_.fd = -1;
    }

    V4l2Io& io_;
    CaptureDevice device_;
    OpenedNode opened_;
};

// The device's sizes are known only once it is open; the stream gets 1280 × 720 when the
// preset asks for it and the device offers it, else the nearest high size. Never mirrored.
class V4l2CaptureSystem::Session final : public CameraStream {
  public:
    Session(Dispatcher& dispatcher, Log& log, V4l2Io& io, std::shared_ptr<CaptureThreads> threads,
            std::unique_ptr<Input> input, SessionPreset preset, std::shared_ptr<FrameOutput> output,
            std::shared_ptr<const EmitterControlSource> emitters)
        : dispatcher_(dispatcher),
          log_(log),
          io_(io),
          preset_(preset),
          input_(std::move(input)),
          output_(std::move(output)),
          threads_(std::move(threads)),
          emitters_(std::move(emitters)) {}
    ~Session() override { stop(); }

    bool isRunning() const override { return lease_ && !failed_.load(); }

    void start() override {
        bool broken = false;
        if (lease_) {
            if (!failed_.load()) return;
            stop();  // the stream died; clean up and try again on a fresh handle
            broken = true;
        }
        std::string error;
        if (broken || !input_->alive()) {
            if (!input_->reopen(error)) {
                log_.log("cámara: no se pudo encender " + input_->device().localizedName + ": " +
                         error);
                return;
            }
            log_.log("cámara: se volvió a abrir " + input_->device().localizedName);
        }
        if (!beginStreaming(error)) {
            log_.log("cámara: no se pudo encender " + input_->device().localizedName + ": " +
                     error);
            endStreaming();
            return;
        }
        lightEmitter();
        failed_ = false;
        lease_ = threads_->run([this] { run(); });
    }

    void setInterruptionHandler(std::function<void()> handler) override {
        onInterruption_ = std::move(handler);
    }

    void stop() override {
        if (!lease_) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        lease_.reset();  // returns once the loop has
        endStreaming();
    }

  private:
    // The device's stored emitter control, written on every start: the camera may have lost
    // it while it slept or was stopped. Never fatal.
    void lightEmitter() {
        if (!emitters_ || !*emitters_) return;
        const CaptureDevice& device = input_->device();
        for (const EmitterControl& control : (*emitters_)()) {
            if (control.camera != device.localizedName && control.camera != device.uniqueID) {
                continue;
            }
            std::vector<std::uint8_t> data = control.data;
            uvc_xu_control_query query{};
            query.unit = static_cast<std::uint8_t>(control.unit);
            query.selector = static_cast<std::uint8_t>(control.selector);
            query.query = UVC_SET_CUR;
            query.size = static_cast<std::uint16_t>(data.size());
            query.data = data.data();
            const std::string what = "emisor infrarrojo de " + device.localizedName + " (unidad " +
                                     std::to_string(control.unit) + ", selector " +
                                     std::to_string(control.selector) + ", " +
                                     std::to_string(data.size()) + " bytes)";
            if (xioctl(io_, input_->fd(), UVCIOC_CTRL_QUERY, &query) == 0) {
                log_.log("cámara: " + what + " encendido");
            } else {
                log_.log("cámara: no se pudo encender el " + what + ": " + emitterProblem(errno) +
                         "; la cámara funciona sin él");
            }
            return;
        }
    }

    struct Buffer {
        void* start = MAP_FAILED;
        std::size_t length = 0;
    };

    bool beginStreaming(std::string& error) {
        const int fd = input_->fd();
        const auto mode = chooseMode(input_->modes(), preset_ == SessionPreset::hd1280x720);
        if (!mode) {
            error = "no ofrece imagen en YUYV, MJPEG ni gris";
            return false;
        }
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<std::uint32_t>(mode->width);
        format.fmt.pix.height = static_cast<std::uint32_t>(mode->height);
        format.fmt.pix.pixelformat = mode->fourcc;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        if (xioctl(io_, fd, VIDIOC_S_FMT, &format) != 0) {
            error = describeErrno(errno, input_->device().uniqueID);
            return false;
        }
        fourcc_ = format.fmt.pix.pixelformat;
        width_ = static_cast<int>(format.fmt.pix.width);
        height_ = static_cast<int>(format.fmt.pix.height);
        const auto grey = greyDepth(fourcc_);
        const std::size_t pixelBytes = grey == GreyDepth::bits8 ? 1 : 2;
        bytesPerLine_ = format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline
                                                    : static_cast<std::size_t>(width_) * pixelBytes;
        if (!streamable(fourcc_) || width_ <= 0 || height_ <= 0) {
            error = "el controlador cambió el formato pedido";
            return false;
        }
        if (mode->framesPerSecond > 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parm.parm.capture.timeperframe.numerator = 1;
            parm.parm.capture.timeperframe.denominator =
                static_cast<std::uint32_t>(std::min(30.0, mode->framesPerSecond));
            xioctl(io_, fd, VIDIOC_S_PARM, &parm);  // a hint; drivers may keep their own rate
        }

        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (xioctl(io_, fd, VIDIOC_REQBUFS, &request) != 0 || request.count < 2) {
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
            if (xioctl(io_, fd, VIDIOC_QUERYBUF, &buffer) != 0) {
                error = describeErrno(errno, input_->device().uniqueID);
                return false;
            }
            buffers_[i].length = buffer.length;
            buffers_[i].start = io_.mmap(buffer.length, fd, buffer.m.offset);
            if (buffers_[i].start == MAP_FAILED) {
                error = describeErrno(errno, input_->device().uniqueID);
                return false;
            }
            if (xioctl(io_, fd, VIDIOC_QBUF, &buffer) != 0) {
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
        if (xioctl(io_, fd, VIDIOC_STREAMON, &type) != 0) {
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
            xioctl(io_, fd, VIDIOC_STREAMOFF, &type);
            streaming_ = false;
        }
        for (auto& b : buffers_)
            if (b.start != MAP_FAILED) io_.munmap(b.start, b.length);
        if (!buffers_.empty()) {
            v4l2_requestbuffers request{};
            request.count = 0;
            request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            request.memory = V4L2_MEMORY_MMAP;
            xioctl(io_, fd, VIDIOC_REQBUFS, &request);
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
                if (xioctl(io_, fd, VIDIOC_DQBUF, &buffer) != 0) break;
                if (newest) xioctl(io_, fd, VIDIOC_QBUF, &*newest);  // an older picture: drop it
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
                auto bytes = frames_.take(frame.stride * height_);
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
                } else if (const auto grey = greyDepth(fourcc_)) {
                    ok = convertGrey(*grey, data, used, bytesPerLine_, width_, height_,
                                     bytes->data(), frame.stride);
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
                    if (input_->device().type == CaptureDeviceType::infrared) {
                        frame.kind = CameraKind::infrared;
                    }
                    output_->offer(std::move(frame));
                }
            }
            ++sequence;
            xioctl(io_, fd, VIDIOC_QBUF, &*newest);
        }
    }

    void lost(int error) {
        failed_ = true;
        log_.log("cámara: se perdió la imagen de " + input_->device().localizedName + ": " +
                 describeErrno(error, input_->device().uniqueID));
        if (onInterruption_) onInterruption_();
    }

    Dispatcher& dispatcher_;
    Log& log_;
    V4l2Io& io_;
    // Set on the camera queue before the thread starts.
    std::function<void()> onInterruption_;
    const SessionPreset preset_;
    const std::unique_ptr<Input> input_;
    const std::shared_ptr<FrameOutput> output_;

    // Set on the camera queue before the thread starts and read by it; torn down after join.
    std::uint32_t fourcc_ = 0;
    int width_ = 0, height_ = 0;
    std::size_t bytesPerLine_ = 0;
    std::vector<Buffer> buffers_;
    int wake_ = -1;
    bool streaming_ = false;
    std::atomic<bool> failed_{false};
    const std::shared_ptr<CaptureThreads> threads_;
    const std::shared_ptr<const EmitterControlSource> emitters_;
    std::unique_ptr<CaptureThreads::Lease> lease_;
    FrameBuffers frames_;
};

// ---------------------------------------------------------------------------------------------

namespace {

std::vector<NodeInfo> scanNodes(V4l2Io& io, const std::filesystem::path& devRoot,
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
        const int fd = io.open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            v4l2_capability cap{};
            if (xioctl(io, fd, VIDIOC_QUERYCAP, &cap) == 0) {
                info.capture = isCaptureCapable(cap);
                info.name = reinterpret_cast<const char*>(cap.card);
                info.bus = reinterpret_cast<const char*>(cap.bus_info);
                info.driver = reinterpret_cast<const char*>(cap.driver);
                info.accessible = true;
                if (info.capture) info.formats = listFormats(io, fd);
            }
            io.close(fd);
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

// The stable links of the device manager ("v4l/by-id/usb-…-video-index0"), by the node they
// point to.
std::map<std::filesystem::path, std::filesystem::path> stableLinks(
    const std::filesystem::path& devRoot) {
    std::map<std::filesystem::path, std::filesystem::path> links;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(devRoot / "v4l" / "by-id", ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code resolved;
        const auto target = std::filesystem::canonical(it->path(), resolved);
        if (!resolved) links.emplace(target, it->path());
    }
    return links;
}

}  // namespace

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

CameraOpening V4l2CaptureSystem::open(const CaptureDevice& device, StreamSettings settings) {
    auto opened = openNode(io_, device.uniqueID);
    if (opened.fd < 0) return {nullptr, opened.error};
    auto output =
        std::make_shared<FrameOutput>(std::move(settings.queue), std::move(settings.sink));
    return {std::make_unique<Session>(dispatcher_, log_, io_, threads_,
                                      std::make_unique<Input>(io_, device, std::move(opened)),
                                      settings.preset, std::move(output), emitters_),
            {}};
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
