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

namespace v4l2 {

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

}  // namespace v4l2

using namespace v4l2;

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

}  // namespace ojovela::linux_platform
