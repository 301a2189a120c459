#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "unlock/lockstate/LockScreen.h"

namespace ojovela::linux_platform {

// The executable a process runs, as this machine's files say: the path it was started from,
// resolved, and only when that path is still the very file the process runs (not deleted,
// replaced or seen through another mount namespace). For a script, the interpreter's own
// file is checked and the script stands for the program.
// `trusted` judges whether a resolved path is installed by the system.
using SystemFileCheck = std::function<bool(const std::string& path)>;
std::optional<ExecutableFacts> executableOf(long pid, const SystemFileCheck& trusted);

// Whether only the administrator can change `path` (absolute, resolved): the file and every
// folder above it belong to root and nobody else may write to them.
bool installedBySystem(const std::string& path);

// The process's own short name ("i3lock", "remmina"), for messages; empty when it is gone.
std::string programName(long pid);

// Tells which known lock screen a process is, from its executable.
class LockScreenIdentifier {
  public:
    // `userPaths`: the executables the user added in the preferences; resolved here, and
    // dropped when they cannot be.
    // `trusted` replaces the check that the system installed a file, for tests only.
    explicit LockScreenIdentifier(const std::vector<std::string>& userPaths = {},
                                  SystemFileCheck trusted = installedBySystem);

    struct Identity {
        std::optional<std::string> lockScreen;  // the known lock screen's name
        std::string program;                    // the process's own name, for messages
    };
    // Names processes as `name` says instead; for tests of the adapters around it.
    explicit LockScreenIdentifier(std::function<Identity(long pid)> name);

    Identity identify(long pid) const;
    const std::vector<std::string>& userPaths() const { return userPaths_; }

  private:
    std::vector<std::string> userPaths_;
    SystemFileCheck trusted_;
    std::function<Identity(long pid)> name_;
};

}  // namespace ojovela::linux_platform
