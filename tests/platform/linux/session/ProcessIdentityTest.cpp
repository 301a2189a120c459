#include "platform/linux/session/ProcessIdentity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cerrno>

#include <filesystem>
#include <fstream>

#include "RootOnlyDir.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

namespace fs = std::filesystem;

// A child process of the test, stopped by its own process id. The constructor returns once the
// child runs its program: the pipe's write end closes at the exec.
class Child {
  public:
    explicit Child(std::vector<std::string> argv) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(ready[1]);
        char byte = 0;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    long pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

TEST(ProcessIdentity, OnlyRootCanChangeWhatTheSystemInstalled) {
    EXPECT_TRUE(installedBySystem(fs::canonical("/bin/sh").string()));
    EXPECT_FALSE(installedBySystem("/tmp"));  // anyone writes there
    EXPECT_FALSE(installedBySystem("relative/path"));
    test::RootOnlyDir dir;
    if (!dir.usable()) GTEST_SKIP() << "the ownership cases need root";
    const fs::path folder = dir.path() / "bin";
    fs::create_directory(folder);
    const fs::path program = folder / "milock";
    std::ofstream(program) << "#!/bin/sh\n";
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        uid_t owner;
        bool expected;
    };
    const Case cases[] = {
        {"root's, written by root alone", 0755, 0755, 0, true},
        {"its folder writable by the group", 0775, 0755, 0, false},
        {"its folder writable by anyone, even with the sticky bit", 01777, 0755, 0, false},
        {"writable by others", 0755, 0757, 0, false},
        {"a user's file", 0755, 0755, 65534, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chmod(program.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chown(program.c_str(), c.owner, 0), 0);
        EXPECT_EQ(installedBySystem(program.string()), c.expected) << c.what;
    }
}

TEST(ProcessIdentity, TheExecutableIsTheFileTheProcessRunsNow) {
    const SystemFileCheck all = [](const std::string&) { return true; };
    const auto own = executableOf(::getpid(), all);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->path, fs::canonical("/proc/self/exe").string());
    EXPECT_TRUE(own->installedBySystem);
    EXPECT_FALSE(executableOf(0, all));
    EXPECT_FALSE(executableOf(999'999'999, all));

    // A program deleted (or replaced) after it started proves nothing any more.
    ojovela::test::TempDir dir;
    const fs::path copy = dir / "i3lock";
    fs::copy_file("/bin/sleep", copy);
    fs::permissions(copy, fs::perms::owner_all);
    Child child({copy.string(), "30"});
    EXPECT_EQ(knownLockScreen(*executableOf(child.pid(), all)), "i3lock");
    fs::remove(copy);
    EXPECT_FALSE(executableOf(child.pid(), all));
}

// An interpreted lock screen is named by its script; the interpreter must be the system's too.
TEST(ProcessIdentity, AScriptStandsForTheProgramOfItsInterpreter) {
    const std::string python = "/usr/bin/python3";
    if (!fs::exists(python)) GTEST_SKIP() << "no python3";
    ojovela::test::TempDir dir;
    fs::create_directory(dir / "cinnamon-screensaver");
    const fs::path script = dir / "cinnamon-screensaver" / "main.py";
    std::ofstream(script) << "import time\ntime.sleep(30)\n";
    Child child({python, "-u", script.string()});
    const SystemFileCheck trusting = [&](const std::string& path) {
        return path.starts_with(dir.path().string()) || installedBySystem(path);
    };
    const auto facts = executableOf(child.pid(), trusting);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->path, fs::canonical(script).string());
    EXPECT_EQ(knownLockScreen(*facts), "cinnamon-screensaver");
    // The same script, not installed by the system: nothing.
    EXPECT_EQ(knownLockScreen(*executableOf(child.pid(), installedBySystem)), std::nullopt);
}

}  // namespace
}  // namespace ojovela::linux_platform
