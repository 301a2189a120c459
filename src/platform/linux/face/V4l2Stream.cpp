/*
 * Streams pictures from one camera through V4L2 memory-mapped buffers. open() checks the node and
 * wraps its handle in an Input owned by a Session; start() negotiates a format, maps and queues
 * the buffers, and hands run() to a capture thread. That thread polls the device and an eventfd,
 * converts the newest picture and offers it to the FrameOutput. stop() signals the eventfd, waits
 * for the thread and then tears down what it was reading. A failure in the thread goes through
 * lost(), which marks the stream failed so that the next start() reopens the device.
 */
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

// An opened device node.
class V4l2CaptureSystem::Input final {
  public:
    // Takes over the handle in `opened`: OpenedNode has no destructor of its own, so from here on
    // the Input closes it. `io` is kept by reference and must outlive this object.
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
        // The old handle is closed first, so the two are not open together. If opening then fails,
        // fd stays -1, alive() says false and the next start() comes back here.
        closeFd();
        auto opened = openNode(io_, device_.uniqueID);
        if (opened.fd < 0) {
            error = opened.error;
            return false;
        }
        // Node numbers are reused; a stable link names one camera.
        const bool byId = device_.uniqueID.find("/by-id/") != std::string::npos;
        // The card name must match in either case. The bus is compared only without a by-id link,
        // because a camera moved to another port keeps that link but changes its bus. On a
        // mismatch opened_ keeps the old card and bus, so a later attempt still looks for the
        // original camera.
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

    // A lease alone is not enough: after lost() the thread has ended but the lease stays until
    // stop() or the next start().
    bool isRunning() const override { return lease_ && !failed_.load(); }

    void start() override {
        bool broken = false;
        if (lease_) {
            // Starting a healthy stream again does nothing.
            if (!failed_.load()) return;
            stop();  // the stream died; clean up and try again on a fresh handle
            broken = true;
        }
        std::string error;
        // After a failure the device is reopened without asking alive(), since a handle that
        // answers a query may still belong to the stream that died.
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
            // beginStreaming() can fail halfway, and stop() would do nothing without a lease, so
            // the partial set-up is released here.
            endStreaming();
            return;
        }
        lightEmitter();
        // Cleared before the thread exists; afterwards it could wipe out a failure the new thread
        // had just reported.
        failed_ = false;
        lease_ = threads_->run([this] { run(); });
    }

    // The handler is called on the capture thread. It must not call stop() directly, because
    // stop() waits for that same thread to end.
    void setInterruptionHandler(std::function<void()> handler) override {
        onInterruption_ = std::move(handler);
    }

    // The order matters: wake the loop, wait for it to end, then unmap. Unmapping earlier would
    // pull the buffers from under a conversion in progress. The device handle stays open, so a
    // later start() can reuse it.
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
        // Both the pointer and the function it points to may be empty.
        if (!emitters_ || !*emitters_) return;
        const CaptureDevice& device = input_->device();
        for (const EmitterControl& control : (*emitters_)()) {
            if (control.camera != device.localizedName && control.camera != device.uniqueID) {
                continue;
            }
            // The query needs a pointer to writable bytes and `control` is const, so it gets a
            // copy that lives until the ioctl returns.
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
            // The first control that matches the camera's name or ID is the one written, whether
            // or not the device took it.
            return;
        }
    }

    struct Buffer {
        // MAP_FAILED marks a buffer not mapped yet, which endStreaming() skips.
        void* start = MAP_FAILED;
        std::size_t length = 0;
    };

    // Sets the device up in the order V4L2 needs: format, rate, buffers, mapping and queueing,
    // then stream on. On false, `error` holds the reason and the caller must run endStreaming() to
    // release whatever was already set up.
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
        // VIDIOC_S_FMT may succeed with other values than those asked for. The conversions in
        // run() must go by what the driver wrote back, not by `mode`.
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
            // The rate is capped at 30: a 60 fps mode asks for 1/30 s per picture, a 15 fps mode
            // for 1/15 s.
            parm.parm.capture.timeperframe.denominator =
                static_cast<std::uint32_t>(std::min(30.0, mode->framesPerSecond));
            xioctl(io_, fd, VIDIOC_S_PARM, &parm);  // a hint; drivers may keep their own rate
        }

        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver may grant another count than asked and writes it back. Two is the least
        // accepted, since run() holds one buffer while it converts and the driver needs another to
        // fill.
        if (xioctl(io_, fd, VIDIOC_REQBUFS, &request) != 0 || request.count < 2) {
            error = request.count < 2 && errno == 0
                        ? "el controlador no da búferes"
                        : describeErrno(errno, input_->device().uniqueID);
            return false;
        }
        // The buffers start out as MAP_FAILED. If mapping fails at index 2, endStreaming() unmaps
        // 0 and 1 and leaves the rest alone.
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
            // An empty buffer has to be queued before the driver can fill it, so all are handed
            // over before the stream goes on.
            if (xioctl(io_, fd, VIDIOC_QBUF, &buffer) != 0) {
                error = describeErrno(errno, input_->device().uniqueID);
                return false;
            }
        }
        // Made anew for each start: run() never reads the counter back, so a used eventfd would
        // stay readable and end the next loop at once. Being non-blocking, it cannot hold up
        // stop().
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

    // Undoes beginStreaming() from any point it reached, and a second call finds nothing left to
    // release. The capture thread must have ended. The stream goes off first, then the mappings,
    // and then a request for zero buffers frees the driver's memory, which some drivers refuse
    // while it is still mapped.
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
            // Checked before the device's own events, so a camera that vanishes while stop() is
            // under way is not reported as lost.
            if (fds[1].revents & POLLIN) return;
            if (ready < 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
                lost(ready < 0 ? errno : ENODEV);
                return;
            }
            // Two seconds without a picture is no failure; the loop just waits again.
            if (ready == 0) continue;

            std::optional<v4l2_buffer> newest;
            // Takes out everything that is ready until a dequeue fails. With three pictures
            // waiting, the first two go straight back to the driver and the third is kept.
            for (;;) {
                v4l2_buffer buffer{};
                buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buffer.memory = V4L2_MEMORY_MMAP;
                if (xioctl(io_, fd, VIDIOC_DQBUF, &buffer) != 0) break;
                if (newest) xioctl(io_, fd, VIDIOC_QBUF, &*newest);  // an older picture: drop it
                newest = buffer;
            }
            // EAGAIN only means that the queue is empty. With a picture in hand another error is
            // left for the next round, and the picture is still used.
            if (errno != EAGAIN && !newest) {
                lost(errno);
                return;
            }
            if (!newest) continue;

            // Pictures the driver flags as damaged, or that the output has no room for, skip the
            // conversion but are still counted and requeued below.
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
                    // One log line per run is enough; a camera sending bad JPEG data would
                    // otherwise fill the log at frame rate.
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
            // Counts skipped pictures too, so the receiver sees a gap: if the second of three is
            // skipped, the frames carry 0 and 2. Those dropped while draining the queue are not
            // counted, and each start begins again at 0.
            ++sequence;
            // Only now may the driver have the buffer back: `data` points into it, and requeued
            // earlier it could be overwritten during the conversion.
            xioctl(io_, fd, VIDIOC_QBUF, &*newest);
        }
    }

    void lost(int error) {
        // Set before the handler is called, so whoever it notifies finds isRunning() false and can
        // call start() to recover. Buffers and handle stay as they are until then, or until
        // stop().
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
    // Written by the capture thread and read by callers of isRunning() and start(), hence atomic.
    std::atomic<bool> failed_{false};
    const std::shared_ptr<CaptureThreads> threads_;
    const std::shared_ptr<const EmitterControlSource> emitters_;
    std::unique_ptr<CaptureThreads::Lease> lease_;
    FrameBuffers frames_;
};

// Opens the device without starting the stream. On failure the stream is null and the text says
// why; on success the text is empty and the Session owns the handle.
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

}  // namespace ojovela::linux_platform
