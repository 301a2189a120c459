#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace ojovela::test {

// A folder only root may change, as the system's own folders are: made under /var/lib (root's,
// 0755 on Debian) and removed with everything in it. Empty when the test does not run as root.
class RootOnlyDir {
  public:
    RootOnlyDir() {
        if (::geteuid() != 0) return;
        std::string pattern = "/var/lib/ojovela-prueba-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        ::chmod(pattern.c_str(), 0755);
        path_ = pattern;
    }
    ~RootOnlyDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    RootOnlyDir(const RootOnlyDir&) = delete;
    RootOnlyDir& operator=(const RootOnlyDir&) = delete;

    bool usable() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace ojovela::test
