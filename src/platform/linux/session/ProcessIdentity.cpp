#include "platform/linux/session/ProcessIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ojovela::linux_platform {

namespace {

std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool rootOnly(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> arguments(long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < all.size()) {
        const auto end = all.find('\0', start);
        args.push_back(
            all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

std::string fileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

bool isInterpreter(const std::string& path) {
    const std::string name = fileName(path);
    return name.starts_with("python") || name.starts_with("perl") || name == "gjs" ||
           name == "gjs-console";
}

// The script an interpreter runs: its first argument that is not an option, when absolute.
std::optional<std::string> scriptOf(long pid) {
    const auto args = arguments(pid);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].starts_with('-')) continue;
        if (!args[i].starts_with('/')) return std::nullopt;
        return resolved(args[i]);
    }
    return std::nullopt;
}

// The parent's process id, from /proc/PID/status, which the kernel shows even for a process
// that hides the rest; 0 when unknown.
long parentOf(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("PPid:")) return std::atol(line.c_str() + 5);
    }
    return 0;
}

}  // namespace

bool installedBySystem(const std::string& path) {
    if (!path.starts_with('/')) return false;
    std::string current = path;
    for (;;) {
        if (!rootOnly(current)) return false;
        if (current == "/") return true;
        const auto slash = current.find_last_of('/');
        current = slash == 0 ? "/" : current.substr(0, slash);
    }
}

std::optional<ExecutableFacts> executableOf(long pid, const SystemFileCheck& trusted) {
    if (pid <= 0) return std::nullopt;
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return std::nullopt;
    const std::string target(buffer, static_cast<std::size_t>(length));
    // The path as this process sees it must be the file that process runs.
    if (!target.starts_with('/') || !sameFile(link, target)) return std::nullopt;
    ExecutableFacts facts{target, trusted(target)};
    if (!isInterpreter(target)) return facts;
    const auto script = scriptOf(pid);
    if (!script) return facts;
    return ExecutableFacts{*script, facts.installedBySystem && trusted(*script)};
}

std::string programName(long pid) {
    if (pid <= 0) return {};
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream comm(folder + "/comm");
    std::string name;
    std::getline(comm, name);
    // The kernel cuts the command name to 15 bytes ("mate-screensave"): the first argument's
    // file name is taken when it agrees with it.
    const auto args = arguments(pid);
    const std::string full = args.empty() ? std::string() : fileName(args.front());
    return !name.empty() && full.starts_with(name) ? full : name;
}

LockScreenIdentifier::LockScreenIdentifier(const std::vector<std::string>& userPaths,
                                           SystemFileCheck trusted)
    : trusted_(std::move(trusted)) {
    for (const std::string& path : userPaths) {
        if (const auto real = resolved(path)) userPaths_.push_back(*real);
    }
}

LockScreenIdentifier::LockScreenIdentifier(std::function<Identity(long pid)> name)
    : name_(std::move(name)) {}

LockScreenIdentifier::Identity LockScreenIdentifier::identify(long pid) const {
    if (name_) return name_(pid);
    Identity identity;
    identity.program = programName(pid);
    if (const auto facts = executableOf(pid, trusted_)) {
        identity.lockScreen = knownLockScreen(*facts, userPaths_);
    } else if (const long parent = parentOf(pid); parent > 1) {
        // A privileged helper (xscreensaver's setuid authentication dialog) hides its
        // executable from the user; it belongs to the lock screen that started it, when that
        // one proves itself.
        if (const auto facts = executableOf(parent, trusted_)) {
            identity.lockScreen = knownLockScreen(*facts, userPaths_);
        }
    }
    return identity;
}

}  // namespace ojovela::linux_platform
