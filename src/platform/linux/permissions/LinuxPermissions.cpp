#include "platform/linux/permissions/LinuxPermissions.h"

// Before Xlib, whose macros clash with the core's names.
#include "platform/linux/session/LinuxDesktopSession.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace ojovela::linux_platform {

namespace {

bool isVideoNode(const std::filesystem::directory_entry& entry) {
    return entry.path().filename().string().starts_with("video");
}

// Opening is the only honest test: access() ignores ACLs granted by logind to the seat's user
// and answers yes to root for nodes a driver would refuse. Non-blocking, so that a busy or
// slow device does not hold the window.
bool canOpen(const std::filesystem::path& node) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool xtestPresent(const std::string& name) {
    if (name.empty()) return false;
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool present = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    XCloseDisplay(display);
    return present;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

LinuxPermissions::LinuxPermissions(Options options) : options_(std::move(options)) {}

bool LinuxPermissions::cameraAllowed() {
    std::error_code error;
    for (std::filesystem::directory_iterator it(options_.devices, error), end; !error && it != end;
         it.increment(error)) {
        if (isVideoNode(*it) && canOpen(it->path())) return true;
    }
    return false;
}

KeyPosting LinuxPermissions::keyPosting() {
    if (options_.waylandSession) {
        return options_.waylandTyping ? KeyPosting::allowed : KeyPosting::wayland;
    }
    return xtestPresent(options_.display) ? KeyPosting::allowed : KeyPosting::noXTest;
}

std::string LinuxPermissions::typingPath() {
    return LinuxDesktopSession::describeTyping(options_.waylandSession, options_.waylandTyping,
                                               !options_.display.empty(),
                                               xtestPresent(options_.display));
}

LinuxPermissions::Options LinuxPermissions::fromEnvironment() {
    Options options;
    options.display = environment("DISPLAY");
    options.waylandSession =
        environment("XDG_SESSION_TYPE") == "wayland" || !environment("WAYLAND_DISPLAY").empty();
    if (options.waylandSession) {
        const auto compositor = WaylandConnection::open();
        options.waylandTyping = compositor &&
                                compositor->offers("zwp_virtual_keyboard_manager_v1") &&
                                compositor->offers("zwlr_input_inhibit_manager_v1");
    }
    return options;
}

std::string LinuxPermissions::distributionName(const std::filesystem::path& osRelease) {
    std::ifstream file(osRelease);
    std::string line, name;
    while (std::getline(file, line)) {
        if (line.starts_with("PRETTY_NAME=")) return unquoted(line.substr(12));
        if (line.starts_with("NAME=")) name = unquoted(line.substr(5));
    }
    return name.empty() ? "Linux" : name;
}

}  // namespace ojovela::linux_platform
