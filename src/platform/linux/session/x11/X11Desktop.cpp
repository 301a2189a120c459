#include "platform/linux/session/x11/X11Desktop.h"

#include <fstream>
#include <iterator>
#include <string_view>

namespace ojovela::linux_platform {

namespace {

// The value of `key` in a NUL-separated environment block.
std::string environmentValue(std::string_view block, std::string_view key) {
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find('\0', pos);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view entry = block.substr(pos, end - pos);
        if (entry.size() > key.size() && entry.substr(0, key.size()) == key &&
            entry[key.size()] == '=') {
            return std::string(entry.substr(key.size() + 1));
        }
        pos = end + 1;
    }
    return {};
}

std::string desktopFileId(std::string path) {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos) path.erase(0, slash + 1);
    constexpr std::string_view suffix = ".desktop";
    if (path.size() > suffix.size() && path.ends_with(suffix)) {
        path.erase(path.size() - suffix.size());
    }
    return path;
}

}  // namespace

std::optional<Point> X11Desktop::pointerLocation() noexcept {
    return session_ ? session_->pointerLocation() : std::nullopt;
}

std::optional<std::vector<WindowInfo>> X11Desktop::onScreenWindows() noexcept {
    return session_ ? session_->onScreenWindows() : std::nullopt;
}

std::optional<double> X11Desktop::mainScreenArea() noexcept {
    return session_ ? session_->screenArea() : std::nullopt;
}

std::optional<RunningApplication> X11Desktop::runningApplication(std::int32_t pid) noexcept {
    if (pid <= 0) return std::nullopt;
    const auto folder = processes_ / std::to_string(pid);
    std::ifstream comm(folder / "comm");
    if (!comm) return std::nullopt;
    RunningApplication application;
    std::getline(comm, application.localizedName);

    std::ifstream environ(folder / "environ", std::ios::binary);
    const std::string block((std::istreambuf_iterator<char>(environ)),
                            std::istreambuf_iterator<char>());
    application.bundleIdentifier = environmentValue(block, "FLATPAK_ID");
    for (const char* key : {"GIO_LAUNCHED_DESKTOP_FILE", "BAMF_DESKTOP_FILE_HINT"}) {
        if (!application.bundleIdentifier.empty()) break;
        application.bundleIdentifier = desktopFileId(environmentValue(block, key));
    }
    return application;
}

}  // namespace ojovela::linux_platform
