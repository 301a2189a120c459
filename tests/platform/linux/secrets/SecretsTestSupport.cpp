#include "SecretsTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

extern char** environ;

namespace ojovela::test {

namespace {

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(result, [&](const std::string& entry) {
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Reads `fd` until end of file or `deadline`; false when the deadline came first.
bool readUntilEnd(int fd, std::string& out, std::chrono::steady_clock::time_point deadline,
                  bool stopAtNewline = false) {
    char buffer[4096];
    for (;;) {
        if (stopAtNewline && out.find('\n') != std::string::npos) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string uniqueName() {
    static std::atomic<int> counter{0};
    return "ojovela-prueba-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

OutputCapture::OutputCapture() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    char path[] = "/tmp/ojovela-salida.XXXXXX";
    file_ = mkstemp(path);
    if (file_ < 0) return;
    unlink(path);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    dup2(file_, STDOUT_FILENO);
    dup2(file_, STDERR_FILENO);
}

OutputCapture::~OutputCapture() {
    if (file_ >= 0) finish({});
}

std::string OutputCapture::finish(const std::vector<std::string>& secrets) {
    if (file_ < 0) return {};
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);

    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t got; (got = pread(file_, buffer, sizeof buffer, offset)) > 0; offset += got) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(file_);
    file_ = -1;

    if (findSecret(text, secrets).empty()) {
        std::cout << text << std::flush;
    } else {
        std::cout << "[salida retenida: contenía un secreto]\n" << std::flush;
    }
    return text;
}

std::string findSecret(const std::string& text, const std::vector<std::string>& secrets) {
    constexpr std::size_t window = 6;
    for (std::size_t n = 0; n < secrets.size(); ++n) {
        const std::string& secret = secrets[n];
        if (secret.empty()) continue;
        if (text.find(secret) != std::string::npos) {
            return "secret #" + std::to_string(n) + " in full";
        }
        for (std::size_t i = 0; i + window <= secret.size(); ++i) {
            if (text.find(secret.substr(i, window)) != std::string::npos) {
                return "secret #" + std::to_string(n) + ", bytes " + std::to_string(i) + " to " +
                       std::to_string(i + window);
            }
        }
    }
    return {};
}

ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, const std::string& input,
                         std::chrono::seconds limit) {
    ProgramResult result;
    int output[2];
    int feed[2];
    if (pipe2(output, O_CLOEXEC) != 0) return result;
    // A socket rather than a pipe, so that writing to a program that has already gone away
    // cannot raise SIGPIPE here.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, feed) != 0) {
        close(output[0]);
        close(output[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, feed[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);

    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = environmentWith(environment);
    std::vector<char*> argumentPointers = pointers(arguments);
    std::vector<char*> variablePointers = pointers(variables);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argumentPointers[0], &actions, nullptr,
                                     argumentPointers.data(), variablePointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(feed[1]);
    if (spawned != 0) {
        close(output[0]);
        close(feed[0]);
        result.output = "could not start " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }

    if (!input.empty()) send(feed[0], input.data(), input.size(), MSG_NOSIGNAL);
    close(feed[0]);

    result.finished =
        readUntilEnd(output[0], result.output, std::chrono::steady_clock::now() + limit);
    close(output[0]);
    if (!result.finished) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (result.finished && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

PrivateBus::PrivateBus() {
    char pattern[] = "/tmp/ojovela-bus.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        problem_ = "mkdtemp failed";
        return;
    }
    directory_ = pattern;
    const std::string config = directory_ + "/bus.conf";
    {
        std::ofstream file(config);
        file << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <type>session</type>\n"
                "  <listen>unix:dir="
             << directory_
             << "</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n";
    }

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        problem_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {"dbus-daemon", "--config-file=" + config, "--nofork",
                                          "--print-address=1"};
    std::vector<char*> argumentPointers = pointers(arguments);
    const int spawned =
        posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argumentPointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        pid_ = -1;
        close(output[0]);
        problem_ = std::string("could not start dbus-daemon: ") + std::strerror(spawned);
        return;
    }
    std::string line;
    readUntilEnd(output[0], line, std::chrono::steady_clock::now() + std::chrono::seconds(20),
                 true);
    close(output[0]);
    const std::size_t end = line.find('\n');
    if (end == std::string::npos) {
        problem_ = "dbus-daemon printed no address";
        return;
    }
    address_ = line.substr(0, end);
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

}  // namespace ojovela::test
