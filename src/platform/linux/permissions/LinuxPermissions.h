#pragma once

#include <filesystem>
#include <string>

#include "windows/Permissions.h"

namespace ojovela::linux_platform {

// Camera access is the right to open a video device node for reading and writing (usually
// membership of the "video" group); typing needs an X server that offers XTest, or in a Wayland
// session a compositor that offers a virtual keyboard and the input inhibitor.
class LinuxPermissions final : public SystemPermissions {
  public:
    struct Options {
        std::filesystem::path devices = "/dev";  // where the "video*" nodes are
        std::string display;                     // the X display; empty: none
        bool waylandSession = false;
        // The Wayland compositor offers what typing into its lock screen needs (a virtual
        // keyboard and the input inhibitor).
        bool waylandTyping = false;
    };

    explicit LinuxPermissions(Options options);

    bool cameraAllowed() override;
    KeyPosting keyPosting() override;
    std::string typingPath() override;

    // The session as the environment describes it (DISPLAY, XDG_SESSION_TYPE, WAYLAND_DISPLAY),
    // and what its Wayland compositor offers.
    static Options fromEnvironment();
    // The distribution's name for the texts, from os-release; "Linux" when it has none.
    static std::string distributionName(const std::filesystem::path& osRelease = "/etc/os-release");

  private:
    Options options_;
};

}  // namespace ojovela::linux_platform
