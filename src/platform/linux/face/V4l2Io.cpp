#include "platform/linux/face/V4l2Io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ojovela::linux_platform {

namespace {

class SystemIo final : public V4l2Io {
  public:
    int open(const std::filesystem::path& path, int flags) override {
        return ::open(path.c_str(), flags);
    }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        return ::ioctl(fd, request, arg);
    }
    void* mmap(std::size_t length, int fd, off_t offset) override {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int munmap(void* start, std::size_t length) override { return ::munmap(start, length); }
};

}  // namespace

V4l2Io& V4l2Io::system() {
    static SystemIo io;
    return io;
}

}  // namespace ojovela::linux_platform
