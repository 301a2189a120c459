#include "base/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ojovela {

namespace {

std::filesystem::path userHome() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir) {
        return result->pw_dir;
    }
    return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdg(const Paths::Environment& environment, const char* name,
                          const std::filesystem::path& fallback) {
    if (environment) {
        if (auto value = environment(name); value && !value->empty() && (*value)[0] == '/') {
            return *value;
        }
    }
    return fallback;
}

}  // namespace

Paths Paths::fromEnvironment() {
#ifdef __APPLE__
    const Layout layout = Layout::macos;
#else
    const Layout layout = Layout::xdg;
#endif
    return withEnvironment(userHome(), layout, [](const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

Paths Paths::forHome(std::filesystem::path home, Layout layout) {
    return withEnvironment(std::move(home), layout, nullptr);
}

Paths Paths::withEnvironment(std::filesystem::path home, Layout layout,
                             const Environment& environment) {
    Paths paths;
    paths.home_ = std::move(home);
    paths.layout_ = layout;
    const auto& h = paths.home_;
    if (layout == Layout::macos) {
        paths.logDirectory_ = h / "Library/Logs";
        paths.applicationSupport_ = h / "Library/Application Support";
        paths.preferencesDirectory_ = h / "Library/Preferences";
        paths.agentDirectory_ = h / "Library/LaunchAgents";
        return paths;
    }
    paths.logDirectory_ = xdg(environment, "XDG_STATE_HOME", h / ".local/state") / "ojovela";
    paths.applicationSupport_ = xdg(environment, "XDG_DATA_HOME", h / ".local/share");
    const auto config = xdg(environment, "XDG_CONFIG_HOME", h / ".config");
    paths.preferencesDirectory_ = config / "ojovela";
    paths.agentDirectory_ = config / "systemd/user";
    return paths;
}

std::filesystem::path Paths::preferencesFile(const std::string& domain) const {
    return preferencesDirectory_ / (domain + (layout_ == Layout::macos ? ".plist" : ".json"));
}

}  // namespace ojovela
