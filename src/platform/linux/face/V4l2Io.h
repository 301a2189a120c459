#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace ojovela::linux_platform {

// The calls the camera layer makes on video device nodes, so that tests can put a simulated
// device behind them. Each behaves like the system call of the same name: -1 (or MAP_FAILED)
// with errno set on failure. A descriptor it returns must work with poll(2): a device reports
// a picture as readable, and its disappearance as POLLHUP or POLLERR.
class V4l2Io {
  public:
    virtual ~V4l2Io() = default;
    virtual int open(const std::filesystem::path& path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(std::size_t length, int fd, off_t offset) = 0;
    virtual int munmap(void* start, std::size_t length) = 0;

    // The kernel's devices.
    static V4l2Io& system();
};

}  // namespace ojovela::linux_platform
