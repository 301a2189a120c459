/*
 * Stands in for the kernel's V4L2 interface so that camera code can be tested without a camera. A
 * test scripts the nodes with plug, picture and unplug, while the code under test goes through
 * open, ioctl, mmap and close. A picture travels as one byte: picture writes it into the pipe, the
 * reader's poll wakes, and VIDIOC_DQBUF consumes it and hands back the oldest queued buffer. One
 * mutex guards the maps both sides share; it is not recursive, so the private helpers never take
 * it themselves.
 */
#pragma once

#include <fcntl.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/face/V4l2Io.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {

// Simulated camera nodes behind the camera layer's device calls. A node is a file in the test's
// device folder with a description in its sysfs folder and, when it has one, a stable link
// under v4l/by-id; opening resolves links as the kernel does, so a camera found again under
// another node number is reached through the same link. Every handle is a real pipe, so the
// capture thread's poll works: a picture is a byte in the pipe, and unplugging closes the
// other end (POLLHUP) and fails every later request on the handle with ENODEV. Calls are
// counted per thread.
class FakeV4l2 final : public V4l2Io {
  public:
    struct Node {
        std::string card = "Cámara USB";
        std::string bus = "usb-0000:00:14.0-2";
        // The first entry is the format the node streams; the others are only listed by
        // VIDIOC_ENUM_FMT. An empty list enumerates nothing, but the node still streams YUYV.
        std::vector<std::uint32_t> formats = {V4L2_PIX_FMT_YUYV};
        std::string byId;  // the stable link's name, if any
        // When false, open fails with EACCES although the node is present in both folders.
        bool accessible = true;
        int width = 64;
        int height = 48;
        int controlError = 0;  // errno of every extension-unit control; 0 accepts them
    };

    // An extension-unit control as the camera received it.
    struct UnitControl {
        std::string node;
        unsigned unit, selector, query;
        std::vector<std::uint8_t> data;
        bool operator==(const UnitControl&) const = default;
    };

    FakeV4l2(std::filesystem::path dev, std::filesystem::path sys)
        : dev_(std::move(dev)), sys_(std::move(sys)) {}
    ~FakeV4l2() override {
        for (auto& [fd, handle] : handles_) closeEnds(fd, handle);
    }

    // --- Script -----------------------------------------------------------------------------
    void plug(const std::string& node, Node desc) {
        ojovela::test::writeFile(sys_ / node / "name", desc.card + "\n");
        if (!desc.byId.empty()) {
            std::filesystem::create_directories(dev_ / "v4l/by-id");
            // The target is relative to the link's own folder: from v4l/by-id, ../../video0 leads
            // back to video0 in the device folder. create_symlink throws if the link exists, so a
            // node has to be unplugged before another is plugged with the same byId.
            std::filesystem::create_symlink("../../" + node, dev_ / "v4l/by-id" / desc.byId);
        }
        {
            std::lock_guard lock(mutex_);
            nodes_[node] = desc;
        }
        ojovela::test::writeFile(dev_ / node, "");  // last: the node appearing is the event
    }

    // Does nothing for a node that is not plugged. Its open handles stay in handles_ as dead ones,
    // because the camera still owns the descriptors and has to close them; until it does,
    // waitAllClosed keeps waiting.
    void unplug(const std::string& node) {
        {
            std::lock_guard lock(mutex_);
            const auto desc = nodes_.find(node);
            if (desc == nodes_.end()) return;
            if (!desc->second.byId.empty())
                std::filesystem::remove(dev_ / "v4l/by-id" / desc->second.byId);
            nodes_.erase(desc);
            for (auto& [fd, handle] : handles_) {
                // After a replug under the same name, a dead handle of the earlier plug can still
                // be here; its write end is already closed.
                if (handle.node != node || handle.dead) continue;
                handle.dead = true;
                ::close(handle.writeEnd);
                // closeEnds skips -1. Without this the number would be closed a second time,
                // perhaps after an unrelated descriptor had reused it.
                handle.writeEnd = -1;
            }
        }
        // The files go after the node has left nodes_, so an open that comes in between gets
        // ENOENT even though the file is still there.
        std::filesystem::remove(dev_ / node);
        std::filesystem::remove_all(sys_ / node);
    }

    // One picture on every streaming handle.
    void picture() {
        std::lock_guard lock(mutex_);
        // The pipe is non-blocking, so a full one drops the byte instead of blocking here with the
        // mutex held.
        const char byte = 1;
        for (auto& [fd, handle] : handles_)
            if (handle.streaming && !handle.dead) [[maybe_unused]]
                auto written = ::write(handle.writeEnd, &byte, 1);
    }

    // --- Observe ----------------------------------------------------------------------------
    int callsOn(std::thread::id thread) const {
        std::lock_guard lock(mutex_);
        const auto found = calls_.find(thread);
        return found == calls_.end() ? 0 : found->second;
    }
    std::vector<UnitControl> unitControls() const {
        std::lock_guard lock(mutex_);
        return unitControls_;
    }
    // Whether every node opened is closed again, waiting up to 10 s: a camera releases its
    // stream on its own queue after it is gone, and this fake must outlive that.
    bool waitAllClosed() {
        std::unique_lock lock(mutex_);
        return closed_.wait_for(lock, std::chrono::seconds(10), [&] { return handles_.empty(); });
    }
    // Counts successful opens only, under the real node name even when the path was a by-id link.
    // The count outlives unplug, so it adds up over replugs under the same name.
    int opensOf(const std::string& node) const {
        std::lock_guard lock(mutex_);
        const auto found = opens_.find(node);
        return found == opens_.end() ? 0 : found->second;
    }

    // --- V4l2Io -----------------------------------------------------------------------------
    int open(const std::filesystem::path& path, int) override {
        std::lock_guard lock(mutex_);
        // Counted before the checks, so refused calls show up in callsOn too.
        count();
        std::error_code ec;
        const auto real = std::filesystem::canonical(path, ec);
        const auto node = nodes_.find(real.filename().string());
        // The folder has to match as well as the name: a file called video0 somewhere else is not
        // a node. A dangling link sets ec and ends here too.
        if (ec || node == nodes_.end() || real.parent_path() != std::filesystem::canonical(dev_))
            return fail(ENOENT);
        if (!node->second.accessible) return fail(EACCES);
        int ends[2];
        // Non-blocking, so VIDIOC_DQBUF can answer EAGAIN at once when no picture is waiting.
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
        Handle handle;
        handle.node = node->first;
        // A copy, so the handle keeps the description it was opened with after unplug erases the
        // node.
        handle.desc = node->second;
        handle.writeEnd = ends[1];
        // The read end is both the descriptor the caller polls and the key of the handle.
        handles_.emplace(ends[0], std::move(handle));
        ++opens_[node->first];
        return ends[0];
    }

    // Works on dead handles too, since the descriptor must still be released after an unplug.
    // Erasing the handle frees its buffers, so pointers handed out by mmap end here.
    int close(int fd) override {
        std::lock_guard lock(mutex_);
        count();
        const auto handle = handles_.find(fd);
        if (handle == handles_.end()) return fail(EBADF);
        closeEnds(fd, handle->second);
        handles_.erase(handle);
        closed_.notify_all();
        return 0;
    }

    int ioctl(int fd, unsigned long request, void* arg) override {
        std::lock_guard lock(mutex_);
        count();
        const auto found = handles_.find(fd);
        if (found == handles_.end()) return fail(EBADF);
        auto& h = found->second;
        if (h.dead) return fail(ENODEV);
        return control(h, fd, request, arg);
    }

    void* mmap(std::size_t length, int fd, off_t offset) override {
        std::lock_guard lock(mutex_);
        count();
        const auto found = handles_.find(fd);
        // Undoes the offset made by VIDIOC_QUERYBUF: buffer 2 was given 2 × 1048576 = 2097152, and
        // dividing by kPage gives 2 again.
        const auto index = static_cast<std::size_t>(offset / kPage);
        if (found == handles_.end() || index >= found->second.buffers.size() ||
            found->second.buffers[index].size() < length) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        // Points into the handle's own storage, valid until the next VIDIOC_REQBUFS or the close
        // of the handle.
        return found->second.buffers[index].data();
    }

    // Nothing to unmap: the memory belongs to the handle's vectors.
    int munmap(void*, std::size_t) override {
        std::lock_guard lock(mutex_);
        count();
        return 0;
    }

  private:
    // Spacing of the made-up buffer offsets. They only carry an index and address no memory, so a
    // buffer may be larger than this.
    static constexpr off_t kPage = 1 << 20;

    struct Handle {
        std::string node;
        Node desc;
        int writeEnd = -1;
        bool dead = false;
        bool streaming = false;
        std::vector<std::vector<std::uint8_t>> buffers;
        std::deque<std::uint32_t> queued;
    };

    // Ends a call the way a system call does: -1, with the reason in errno, which is separate for
    // each thread.
    int fail(int error) {
        errno = error;
        return -1;
    }
    void count() { ++calls_[std::this_thread::get_id()]; }
    static void closeEnds(int fd, Handle& handle) {
        ::close(fd);
        if (handle.writeEnd >= 0) ::close(handle.writeEnd);
        handle.writeEnd = -1;
    }

    int control(Handle& h, int fd, unsigned long request, void* arg) {
        const auto& desc = h.desc;
        // The node streams its first format; 8-bit grey takes one byte a pixel.
        const std::uint32_t format = desc.formats.empty() ? V4L2_PIX_FMT_YUYV : desc.formats[0];
        const int pixelBytes = format == V4L2_PIX_FMT_GREY ? 1 : 2;
        // With the default 64 × 48 this is 6144 bytes for a two-byte format and 3072 for grey.
        const std::uint32_t frameBytes =
            static_cast<std::uint32_t>(desc.width * desc.height * pixelBytes);
        switch (request) {
            case VIDIOC_QUERYCAP: {
                auto& cap = *static_cast<v4l2_capability*>(arg);
                cap = {};
                // The struct was just zeroed and the last byte is left alone, so a long name is
                // cut but still terminated.
                std::strncpy(reinterpret_cast<char*>(cap.card), desc.card.c_str(),
                             sizeof cap.card - 1);
                std::strncpy(reinterpret_cast<char*>(cap.bus_info), desc.bus.c_str(),
                             sizeof cap.bus_info - 1);
                std::strncpy(reinterpret_cast<char*>(cap.driver), "uvcvideo", sizeof cap.driver);
                cap.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
                // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in.
                cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
                return 0;
            }
            case VIDIOC_ENUM_FMT: {
                auto& format = *static_cast<v4l2_fmtdesc*>(arg);
                // EINVAL past the last entry is how V4L2 ends an enumeration. With one format,
                // index 0 is answered and index 1 stops the caller's loop.
                if (format.index >= desc.formats.size()) return fail(EINVAL);
                format.pixelformat = desc.formats[format.index];
                return 0;
            }
            case VIDIOC_ENUM_FRAMESIZES: {
                auto& size = *static_cast<v4l2_frmsizeenum*>(arg);
                if (size.index > 0) return fail(EINVAL);
                size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size.discrete = {static_cast<std::uint32_t>(desc.width),
                                 static_cast<std::uint32_t>(desc.height)};
                return 0;
            }
            case VIDIOC_ENUM_FRAMEINTERVALS: {
                auto& interval = *static_cast<v4l2_frmivalenum*>(arg);
                if (interval.index > 0) return fail(EINVAL);
                interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                // Seconds per frame as a fraction: 1/30 means 30 frames per second.
                interval.discrete = {1, 30};
                return 0;
            }
            case VIDIOC_G_FMT:
            case VIDIOC_S_FMT: {
                // Whatever the caller asked for is overwritten with what the node gives, as a
                // driver may adjust a format, so the caller has to read the result back.
                auto& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
                pix.width = static_cast<std::uint32_t>(desc.width);
                pix.height = static_cast<std::uint32_t>(desc.height);
                pix.pixelformat = format;
                pix.bytesperline = static_cast<std::uint32_t>(desc.width * pixelBytes);
                pix.sizeimage = frameBytes;
                return 0;
            }
            case VIDIOC_S_PARM:
                return 0;
            case VIDIOC_REQBUFS: {
                auto& request = *static_cast<v4l2_requestbuffers*>(arg);
                // A new request frees the earlier buffers, so no mapping of them may be used any
                // more. A count of 0 just releases them; a count of 8 is lowered to 4 and reported
                // back.
                h.buffers.clear();
                h.queued.clear();
                request.count = std::min<std::uint32_t>(request.count, 4);
                h.buffers.assign(request.count, std::vector<std::uint8_t>(frameBytes, 128));
                return 0;
            }
            case VIDIOC_QUERYBUF: {
                auto& buffer = *static_cast<v4l2_buffer*>(arg);
                if (buffer.index >= h.buffers.size()) return fail(EINVAL);
                buffer.length = frameBytes;
                buffer.m.offset = static_cast<std::uint32_t>(buffer.index * kPage);
                return 0;
            }
            case VIDIOC_QBUF:
                h.queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
                return 0;
            case VIDIOC_DQBUF: {
                char byte;
                // The order matters: the byte is read only when the handle is streaming and has a
                // buffer queued. A picture that finds no free buffer therefore stays in the pipe
                // until VIDIOC_QBUF supplies one.
                if (!h.streaming || h.queued.empty() || ::read(fd, &byte, 1) != 1)
                    return fail(EAGAIN);
                auto& buffer = *static_cast<v4l2_buffer*>(arg);
                buffer.index = h.queued.front();
                buffer.bytesused = frameBytes;
                buffer.flags = 0;
                h.queued.pop_front();
                return 0;
            }
            case VIDIOC_STREAMON:
                h.streaming = true;
                return 0;
            case UVCIOC_CTRL_QUERY: {
                const auto& query = *static_cast<uvc_xu_control_query*>(arg);
                // Recorded before the verdict, so a test also sees the controls that controlError
                // rejects. The bytes are copied because query.data is the caller's memory.
                unitControls_.push_back({h.node,
                                         query.unit,
                                         query.selector,
                                         query.query,
                                         {query.data, query.data + query.size}});
                return desc.controlError ? fail(desc.controlError) : 0;
            }
            case VIDIOC_STREAMOFF:
                h.streaming = false;
                // As in V4L2, stopping takes every buffer off the queue; the caller must queue
                // them again to get pictures after the next start.
                h.queued.clear();
                return 0;
            default:
                return fail(ENOTTY);
        }
    }

    const std::filesystem::path dev_;
    const std::filesystem::path sys_;
    mutable std::mutex mutex_;
    std::condition_variable closed_;
    std::map<std::string, Node> nodes_;
    // Holds live and dead handles alike, until the caller closes them.
    std::map<int, Handle> handles_;
    std::map<std::thread::id, int> calls_;
    std::map<std::string, int> opens_;
    std::vector<UnitControl> unitControls_;
};

}  // namespace ojovela::linux_platform
