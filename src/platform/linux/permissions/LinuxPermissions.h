#pragma once

#include <filesystem>
#include <string>

#include "windows/Permissions.h"

namespace ojovela::linux_platform {

// Camera access is the right to open a video device node for reading and writing (usually
// membership of the "video" group); typing needs an X server that offers XTest, in a session
// that is not Wayland.
class LinuxPermissions final : public SystemPermissions {
  public:
    struct Options {
        std::filesystem::path devices = "/dev";  // where the "video*" nodes are
        std::string display;                     // the X display; empty: none
        bool waylandSession = false;
    };

    explicit LinuxPermissions(Options options);

    bool cameraAllowed() override;
    KeyPosting keyPosting() override;

    // The session as the environment describes it (DISPLAY, XDG_SESSION_TYPE, WAYLAND_DISPLAY).
    static Options fromEnvironment();
    // The distribution's name for the texts, from os-release; "Linux" when it has none.
    static std::string distributionName(const std::filesystem::path& osRelease = "/etc/os-release");

  private:
    Options options_;
};

}  // namespace ojovela::linux_platform
