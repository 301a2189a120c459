#pragma once

// Programs that look like lock screens, started by a test and stopped by their own process id,
// and what they count. See standin/LockScreenStandIn.cpp.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/Processes.h"
#include "platform/linux/session/ProcessIdentity.h"
#include "support/TempDir.h"

namespace ojovela::test {

// This test program's own file, which the tests add to the user's lock screens.
inline std::string ownExecutable() {
    return std::filesystem::canonical("/proc/self/exe").string();
}

inline const std::string standInProgram = OJOVELA_STANDIN;

// Polls `condition` until it holds or `limit` passes: for what other processes bring about.
template <class Condition>
bool eventually(Condition condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class StandIn {
  public:
    // `program`: the stand-in or a copy of it under another name.
    StandIn(const std::string& display, std::vector<std::string> options,
            const std::string& program = standInProgram)
        : countFile_((dir_ / "count").string()) {
        std::vector<std::string> args = {program,    "--display",  display, "--count",
                                         countFile_, "--ready-fd", "{fd}"};
        args.insert(args.end(), options.begin(), options.end());
        process_ = std::make_unique<ServerProcess>(args);
    }

    bool ready() const { return !process_->line().empty(); }
    unsigned long window() const { return std::stoul(process_->line()); }
    // Key presses counted so far, and the last marker read.
    std::pair<long, long> counts() const {
        std::ifstream file(countFile_);
        long keys = -1, marker = -1;
        file >> keys >> marker;
        return {keys, marker};
    }

  private:
    TempDir dir_;
    std::string countFile_;
    std::unique_ptr<ServerProcess> process_;
};

// A copy of the stand-in under the name of a program, in a folder of its own.
class NamedCopy {
  public:
    explicit NamedCopy(const std::string& name, const std::filesystem::path& folder = {})
        : path_((folder.empty() ? dir_.path() : folder) / name) {
        std::filesystem::copy_file(standInProgram, path_,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                       std::filesystem::perms::others_exec);
    }
    std::string path() const { return path_.string(); }
    std::string folder() const { return path_.parent_path().string(); }

  private:
    TempDir dir_;
    std::filesystem::path path_;
};

// Trusts what the system installed and, as if it had, everything in `folders`: the copies a
// test made stand for installed programs.
inline std::shared_ptr<linux_platform::LockScreenIdentifier> identifierTrusting(
    std::vector<std::string> folders, const std::vector<std::string>& userPaths = {}) {
    return std::make_shared<linux_platform::LockScreenIdentifier>(
        userPaths, [folders = std::move(folders)](const std::string& path) {
            for (const std::string& folder : folders) {
                if (path.starts_with(folder + "/")) return true;
            }
            return linux_platform::installedBySystem(path);
        });
}

}  // namespace ojovela::test
