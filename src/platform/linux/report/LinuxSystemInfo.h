#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report/ReportPorts.h"

namespace ojovela::linux_platform {

// The report's automatic fields on Linux: the program's version and build, the distribution
// from os-release, and the machine's vendor and product from the firmware tables.
class LinuxSystemInfo final : public SystemInfo {
  public:
    struct Sources {
        std::string version;  // empty: "?"
        std::string build;    // empty: "?"
        // The first of these that can be read is the os-release file.
        std::vector<std::filesystem::path> osRelease{"/etc/os-release", "/usr/lib/os-release"};
        std::filesystem::path dmi = "/sys/class/dmi/id";
    };
    explicit LinuxSystemInfo(Sources sources);

    std::vector<ReportField> systemFields() override;
    std::string systemName() override;

    // os-release's variables, with shell quoting and escapes undone.
    static std::map<std::string, std::string> parseOsRelease(std::string_view text);

  private:
    std::map<std::string, std::string> osRelease() const;
    std::string model() const;

    Sources sources_;
};

}  // namespace ojovela::linux_platform
