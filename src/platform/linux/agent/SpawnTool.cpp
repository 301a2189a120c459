#include "platform/linux/agent/SpawnTool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace ojovela::linux_agent {

namespace {

int statusOf(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

int reap(pid_t pid, int options) {
    int raw = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &raw, options);
    } while (done < 0 && errno == EINTR);
    if (done == pid) return statusOf(raw);
    return done == 0 ? -2 : -1;  // -2: still running
}

// Waits for the child's end up to `limit`; a tool stuck on a manager that no longer answers
// (the session is ending) must not hold the program's quit.
int waitWithLimit(pid_t pid, std::chrono::milliseconds limit) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return reap(pid, 0);
    pollfd watched{pidfd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watched, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready > 0) return reap(pid, 0);
    ::kill(pid, SIGKILL);
    reap(pid, 0);
    return -1;
}

}  // namespace

int spawnTool(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return -1;
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The tool starts with default signal handling whatever the program blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return -1;
    return waitWithLimit(pid, limit);
}

}  // namespace ojovela::linux_agent
