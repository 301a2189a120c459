#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ojovela::linux_platform {

// Watches a device directory (/dev) with inotify for nodes whose names start with one of
// `prefixes` appearing, going away or changing owner, mode or access list, and calls `changed`
// on its own thread once such a burst has settled: the device manager creates a node first
// and gives it its group, access list and links shortly after.
class DeviceNodeWatcher {
  public:
    DeviceNodeWatcher(const std::filesystem::path& directory, std::vector<std::string> prefixes,
                      std::function<void()> changed);
    ~DeviceNodeWatcher();
    DeviceNodeWatcher(const DeviceNodeWatcher&) = delete;
    DeviceNodeWatcher& operator=(const DeviceNodeWatcher&) = delete;

    // False when the directory could not be watched; `error` then says why.
    bool watching() const { return thread_.joinable(); }
    const std::string& error() const { return error_; }

  private:
    void run();
    bool drain();  // reads pending events; true when one concerns a watched node

    std::vector<std::string> prefixes_;
    std::function<void()> changed_;
    int inotify_ = -1;
    int wake_ = -1;
    std::string error_;
    std::thread thread_;
};

}  // namespace ojovela::linux_platform
