#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"

namespace ojovela::sim {

// Keeps every logged message in memory, in order, for tests to compare line by line.
class RecordingLog final : public Log {
  public:
    void log(std::string_view message) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(message);
    }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // The lines logged since the last call.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

    bool contains(std::string_view fragment) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_) {
            if (line.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace ojovela::sim
