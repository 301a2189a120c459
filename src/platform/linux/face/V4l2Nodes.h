#pragma once

// What the V4L2 capture's parts share: asking a device node what it is and offers, and the
// texts for what went wrong. Private to the capture.

#include <linux/videodev2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/face/PixelFormats.h"
#include "platform/linux/face/V4l2Capture.h"

namespace ojovela::linux_platform::v4l2 {

inline constexpr int kBufferCount = 4;

struct NodeInfo {
    std::string node;  // "video0"
    std::string name;
    std::string bus;
    std::string driver;
    std::vector<std::uint32_t> formats;
    bool capture = false;
    bool accessible = false;
};

// An opened capture node and what the rest needs to know of it.
struct OpenedNode {
    int fd = -1;
    std::string card;
    std::string bus;
    std::vector<V4l2CaptureSystem::Mode> modes;
    std::string error;  // when fd < 0
};

// ioctl, retried when a signal interrupts it.
int xioctl(V4l2Io& io, int fd, unsigned long request, void* arg);
// The first line of a small sysfs file; empty when unreadable.
std::string readLine(const std::filesystem::path& path);
// Why an emitter control was refused, for the log.
std::string emitterProblem(int error);
// Texts for the log, in the words of someone who has to fix it.
std::string describeErrno(int error, const std::string& node);
bool isCaptureCapable(const v4l2_capability& cap);
std::vector<std::uint32_t> listFormats(V4l2Io& io, int fd);
// Infrared nodes give grey pictures; some drivers name 8-bit grey "Y8".
std::optional<GreyDepth> greyDepth(std::uint32_t fourcc);
bool streamable(std::uint32_t fourcc);
std::vector<V4l2CaptureSystem::Mode> listModes(V4l2Io& io, int fd);
// Opens `path` and checks it is a camera that gives pictures we can read, now.
OpenedNode openNode(V4l2Io& io, const std::string& path);
bool isGreyOrDepth(std::uint32_t fourcc);

// Every video node under `devRoot`, with what its driver tells of it.
std::vector<NodeInfo> scanNodes(V4l2Io& io, const std::filesystem::path& devRoot,
                                const std::filesystem::path& sysRoot);
// Whether the USB port of `node` is "fixed" or "removable", as the firmware says; empty when
// not known.
std::string usbRemovable(const std::filesystem::path& sysRoot, const std::string& node);
// The stable links of the device manager ("v4l/by-id/usb-…-video-index0"), by the node they
// point to.
std::map<std::filesystem::path, std::filesystem::path> stableLinks(
    const std::filesystem::path& devRoot);

}  // namespace ojovela::linux_platform::v4l2
