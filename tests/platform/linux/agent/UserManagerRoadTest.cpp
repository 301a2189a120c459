// The whole road against a real systemd user manager of the test's own: install from a program
// opened by hand, quit, start at login, restart after a crash, and stay quit after quitting,
// even when the quit itself fails. The manager runs in a private mount namespace that tells it
// it may run (this machine may not have booted with systemd); it is skipped where that is not
// allowed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "fixtures/Processes.h"
#include "support/TempDir.h"

extern char** environ;

namespace ojovela::linux_agent {
namespace {

using Clock = std::chrono::steady_clock;

const std::string watchUnit = "brasquel.ojovela.watch.service";

int waitMillis(Clock::time_point deadline) {
    return static_cast<int>(std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// Waits for a process that is not ours to end (the manager's children).
bool waitForExit(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return true;  // already gone
    pollfd watched{fd, POLLIN, 0};
    const bool ended = ::poll(&watched, 1, waitMillis(Clock::now() + test::patience)) > 0;
    ::close(fd);
    return ended;
}

class UserManagerRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::onPath("unshare") || !std::filesystem::exists("/usr/lib/systemd/systemd") ||
            !std::filesystem::is_directory("/run/systemd")) {
            GTEST_SKIP() << "no systemd or unshare here";
        }
        std::filesystem::create_directories(run_);
        ::chmod(run_.c_str(), 0700);
        writeSessionTargets();
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        reports_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reports_, 0);
        if (!startManager())
            GTEST_SKIP() << "a user manager could not start here: " << managerLog();
        for (const auto& [name, value] : environment()) {
            ASSERT_EQ(systemctl({"set-environment", name + "=" + value}), 0);
        }
    }

    void TearDown() override {
        for (pid_t pid : probes_) {
            if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
        }
        if (manager_ > 0) {
            ::kill(manager_, SIGTERM);
            if (!waitForExit(manager_)) ::kill(manager_, SIGKILL);
            ::waitpid(manager_, nullptr, 0);
        }
        if (reports_ >= 0) ::close(reports_);
        if (notify_ >= 0) ::close(notify_);
    }

    // A stand-in for a desktop session's own target, which brings up the graphical session, and
    // the empty target the manager starts with.
    void writeSessionTargets() {
        const auto units = dir_ / "config/systemd/user";
        std::filesystem::create_directories(units);
        test::writeFile(
            units / "prueba-sesion.target",
            "[Unit]\nBindsTo=graphical-session.target\nBefore=graphical-session.target\n");
        test::writeFile(units / "prueba-vacio.target", "[Unit]\n");
    }

    std::map<std::string, std::string> environment() const {
        return {{"XDG_RUNTIME_DIR", run_.string()},
                {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                {"XDG_STATE_HOME", (dir_ / "state").string()},
                {"XDG_DATA_HOME", (dir_ / "data").string()},
                {"OJOVELA_AGENT_PROBE_FIFO", fifo_.string()}};
    }

    std::vector<std::string> environmentWith(
        const std::map<std::string, std::string>& extra) const {
        std::vector<std::string> entries;
        for (char** entry = ::environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const auto name = text.substr(0, text.find('='));
            if (!extra.count(name) && name != "DBUS_SESSION_BUS_ADDRESS" &&
                name != "NOTIFY_SOCKET") {
                entries.push_back(text);
            }
        }
        for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
        return entries;
    }

    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::filesystem::path& output) {
        std::vector<char*> args, envp;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Starts the manager and waits for its readiness message.
    bool startManager() {
        notify_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto socketPath = (dir_ / "notify").string();
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(notify_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return false;
        auto extra = environment();
        extra["NOTIFY_SOCKET"] = socketPath;
        const std::string script =
            "mount --make-rprivate / && mount -t tmpfs none /run/systemd && "
            "mkdir /run/systemd/system && exec /usr/lib/systemd/systemd --user "
            "--unit=prueba-vacio.target";
        manager_ = spawn({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script},
                         environmentWith(extra), dir_ / "manager.log");
        if (manager_ < 0) return false;
        const int exited = static_cast<int>(::syscall(SYS_pidfd_open, manager_, 0));
        const auto deadline = Clock::now() + test::patience;
        bool ready = false;
        while (!ready) {
            pollfd watched[2] = {{notify_, POLLIN, 0}, {exited, POLLIN, 0}};
            if (::poll(watched, 2, waitMillis(deadline)) <= 0 || (watched[1].revents & POLLIN))
                break;
            char message[4096];
            const ssize_t n = ::recv(notify_, message, sizeof(message) - 1, 0);
            ready = n > 0 && std::string(message, static_cast<std::size_t>(n)).find("READY=1") !=
                                 std::string::npos;
        }
        ::close(exited);
        return ready;
    }

    std::string managerLog() const { return test::readFile(dir_ / "manager.log"); }

    // Outside the manager's namespace systemctl takes the system for one not booted with
    // systemd and reads unit files itself, so it needs the same places as the manager.
    std::vector<std::string> toolEnvironment() const {
        std::vector<std::string> entries;
        for (const auto& [name, value] : environment()) entries.push_back(name + "=" + value);
        return entries;
    }

    int systemctl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"systemctl", "--user"});
        return test::runProgram(arguments, toolEnvironment()).exitCode;
    }

    std::string property(const std::string& name) {
        auto result = test::runProgram(
            {"systemctl", "--user", "show", "--value", "-p", name, watchUnit}, toolEnvironment());
        while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
        return result.output;
    }

    // The next line a probe reported, or nothing after the fixtures' patience.
    std::optional<std::string> report() {
        const auto deadline = Clock::now() + test::patience;
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                auto line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd watched{reports_, POLLIN, 0};
            if (::poll(&watched, 1, waitMillis(deadline)) <= 0) return std::nullopt;
            char chunk[512];
            const ssize_t n = ::read(reports_, chunk, sizeof(chunk));
            if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The reports of one launch up to its "ready" line; the probe's process id.
    pid_t launchReports(std::vector<std::string>& lines) {
        while (auto line = report()) {
            if (line->starts_with("ready ")) {
                const pid_t pid = std::stoi(line->substr(6));
                probes_.push_back(pid);
                return pid;
            }
            lines.push_back(*line);
        }
        return -1;
    }

    // Opens the probe by hand, as the user or the autostart entry would: it must hand over to the
    // unit and leave. Returns the unit's copy, once it is ready.
    pid_t openByHand(const std::string& form) {
        const pid_t byHand =
            spawn({OJOVELA_AGENT_PROBE}, environmentWith(environment()), dir_ / "probe.log");
        if (byHand <= 0) return -1;
        std::vector<std::string> lines;
        std::optional<std::string> line;
        while ((line = report()) && !line->starts_with("handed off ")) lines.push_back(*line);
        int status = -1;
        ::waitpid(byHand, &status, 0);
        EXPECT_EQ(line, "handed off " + std::to_string(byHand)) << managerLog();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) {
            EXPECT_EQ(lines.front(), form);
            EXPECT_EQ(lines.back(), "log agente: Ojovela sigue abierto por el gestor de servicios");
        }
        std::vector<std::string> unitLines;
        const pid_t unitCopy = launchReports(unitLines);
        EXPECT_EQ(unitLines, (std::vector<std::string>{form}));
        return unitCopy;
    }

    // Kills the unit's copy with `signal` and waits for the manager's next copy; prints how long
    // the restart took.
    pid_t crash(pid_t copy, int signal, const std::string& desktop) {
        const auto killed = Clock::now();
        ::kill(copy, signal);
        std::vector<std::string> lines;
        const pid_t next = launchReports(lines);
        const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
        std::printf("restart after %s (%s): %.2f s\n", strsignal(signal), desktop.c_str(), seconds);
        EXPECT_EQ(lines.size(), 1u) << "that launch changes nothing";
        return next;
    }

    // Waits until the unit has settled after its process ended: dead, failed, or waiting to
    // restart. Returns "ActiveState/SubState".
    std::string settledState() {
        const auto deadline = Clock::now() + test::patience;
        std::string state;
        do {
            state = property("ActiveState") + "/" + property("SubState");
            if (state.ends_with("/dead") || state.ends_with("/failed") ||
                state.ends_with("/auto-restart")) {
                break;
            }
        } while (Clock::now() < deadline);
        return state;
    }

    test::TempDir dir_;
    const std::filesystem::path run_ = dir_ / "run";
    const std::filesystem::path fifo_ = dir_ / "reports";
    int reports_ = -1;
    int notify_ = -1;
    pid_t manager_ = -1;
    std::string buffer_;
    std::vector<pid_t> probes_;
};

TEST_F(UserManagerRoadTest, InstallQuitLoginCrashAndQuitAgain) {
    ASSERT_EQ(systemctl({"start", "prueba-sesion.target"}), 0) << managerLog();

    // Opened by hand: the unit is written, enabled and started, and the copy opened by hand
    // leaves for the unit's, which the manager watches from now on.
    const pid_t first = openByHand("form unit");
    ASSERT_GT(first, 0) << managerLog();
    EXPECT_EQ(systemctl({"is-enabled", "--quiet", watchUnit}), 0);
    EXPECT_EQ(property("MainPID"), std::to_string(first));

    // Quit from the menu: not restarted.
    ::kill(first, SIGUSR1);
    EXPECT_EQ(report(), "quit");
    ASSERT_TRUE(waitForExit(first));
    EXPECT_EQ(settledState(), "inactive/dead");
    std::vector<std::string> lines;

    // The next login starts it through the unit, which loads the job again.
    ASSERT_EQ(systemctl({"stop", "prueba-sesion.target"}), 0);
    ASSERT_EQ(systemctl({"start", "prueba-sesion.target"}), 0);
    lines.clear();
    const pid_t atLogin = launchReports(lines);
    ASSERT_GT(atLogin, 0) << managerLog();
    EXPECT_EQ(lines, (std::vector<std::string>{"form unit", "log agente: cargado (bien)"}));
    EXPECT_EQ(property("MainPID"), std::to_string(atLogin));

    // A crash: the unit opens it again, and that launch changes nothing.
    const pid_t afterCrash = crash(atLogin, SIGSEGV, "graphical-session.target");
    ASSERT_GT(afterCrash, 0) << managerLog();
    EXPECT_NE(afterCrash, atLogin);
    EXPECT_EQ(property("NRestarts"), "1");

    // Quitting from the menu stays quit.
    ::kill(afterCrash, SIGUSR1);
    EXPECT_EQ(report(), "quit");
    ASSERT_TRUE(waitForExit(afterCrash));
    EXPECT_EQ(settledState(), "inactive/dead");

    // So does a quit that fails after the bootout.
    ASSERT_EQ(systemctl({"start", watchUnit}), 0);
    lines.clear();
    const pid_t startedAgain = launchReports(lines);
    ASSERT_GT(startedAgain, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"form unit", "log agente: cargado (bien)"}));
    ::kill(startedAgain, SIGUSR2);
    EXPECT_EQ(report(), "quit");
    ASSERT_TRUE(waitForExit(startedAgain));
    EXPECT_EQ(settledState(), "failed/failed");
    EXPECT_EQ(property("NRestarts"), "0") << "a restart counter restarts with a manual start";
}

// A desktop whose session never starts graphical-session.target (Xfce, MATE, i3 and the like):
// the autostart entry opens the program at login, which hands over to the unit; a crash is
// restarted all the same, and a quit stays quit until the next login.
TEST_F(UserManagerRoadTest, WithoutTheSessionTargetTheAutostartEntryHandsOverToTheUnit) {
    const pid_t first = openByHand("form unit from autostart");
    ASSERT_GT(first, 0) << managerLog();
    EXPECT_EQ(property("MainPID"), std::to_string(first));
    const auto entry = test::readFile(dir_ / "config/autostart/brasquel.ojovela.watch.desktop");
    EXPECT_NE(entry.find(std::string("Exec=\"") + OJOVELA_AGENT_PROBE + "\"\n"), std::string::npos)
        << entry;

    const pid_t afterCrash = crash(first, SIGSEGV, "sin graphical-session.target");
    ASSERT_GT(afterCrash, 0) << managerLog();
    EXPECT_EQ(property("NRestarts"), "1");

    ::kill(afterCrash, SIGUSR1);
    EXPECT_EQ(report(), "quit");
    ASSERT_TRUE(waitForExit(afterCrash));
    EXPECT_EQ(settledState(), "inactive/dead");

    // The next login: the autostart entry opens the program again, which hands over again.
    const pid_t nextLogin = openByHand("form unit from autostart");
    ASSERT_GT(nextLogin, 0) << managerLog();
    EXPECT_EQ(property("MainPID"), std::to_string(nextLogin));
}

}  // namespace
}  // namespace ojovela::linux_agent
